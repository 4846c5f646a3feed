#include "features/composer/composer_field.h"

#include <QDateTime>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>

ComposerField::ComposerField(QWidget *parent) : SpellField(parent)
{
    setObjectName(QStringLiteral("composer_field"));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setCursorWidth(2);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(6);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ComposerField::fitLines);
    fitLines();
}

void ComposerField::setText(const QString &text)
{
    setPlainText(text);
    QTextCursor cursor = textCursor();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
}

QStringList ComposerField::insertableTypes()
{
    static const QStringList types{QStringLiteral("image/gif"), QStringLiteral("image/png"),
                                   QStringLiteral("image/jpeg"), QStringLiteral("image/webp")};
    return types;
}

QString ComposerField::insertedFileName(const QString &mimeType, qint64 msecs)
{
    QString ext = QStringLiteral("bin");
    if (mimeType == QLatin1String("image/gif"))
        ext = QStringLiteral("gif");
    else if (mimeType == QLatin1String("image/png"))
        ext = QStringLiteral("png");
    else if (mimeType == QLatin1String("image/jpeg"))
        ext = QStringLiteral("jpg");
    else if (mimeType == QLatin1String("image/webp"))
        ext = QStringLiteral("webp");
    return QStringLiteral("keyboard_%1.%2").arg(msecs).arg(ext);
}

bool ComposerField::canInsertFromMimeData(const QMimeData *source) const
{
    if (takesContent())
        for (const QString &type : insertableTypes())
            if (source->hasFormat(type))
                return true;
    return source->hasText();
}

void ComposerField::insertFromMimeData(const QMimeData *source)
{
    if (takesContent()) {
        for (const QString &type : insertableTypes()) {
            if (!source->hasFormat(type))
                continue;
            const QByteArray bytes = source->data(type);
            if (bytes.isEmpty())
                return;
            onInsertContent(bytes, insertedFileName(type, QDateTime::currentMSecsSinceEpoch()), type);
            return;
        }
    }
    if (source->hasText())
        insertPlainText(source->text());
}

int ComposerField::heightForLines(int lines) const
{
    const int line = fontMetrics().lineSpacing();
    const int margins = int(2 * document()->documentMargin()) + contentsMargins().top() + contentsMargins().bottom();
    return lines * line + margins;
}

void ComposerField::fitLines()
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    const int shown = std::clamp(lines, kMinLines, kMaxLines);
    const int h = heightForLines(shown);
    if (height() != h)
        setFixedHeight(h);
    setVerticalScrollBarPolicy(lines > kMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

QSize ComposerField::sizeHint() const
{
    return {240, height() > 0 ? height() : heightForLines(kMinLines)};
}

QSize ComposerField::minimumSizeHint() const
{
    return {48, heightForLines(kMinLines)};
}
