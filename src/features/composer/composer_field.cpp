#include "features/composer/composer_field.h"

#include <QDateTime>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>

#include <algorithm>
#include <cmath>

#include "core/composer/emoji_objects.h"
#include "core/context/ui_services.h"

namespace {

// Colour emoji advance about 1.25 times their pixel size.
constexpr qreal kEmojiAdvance = 1.25;

int emojiPixelSize(const QFont &font)
{
    return std::max(1, QFontInfo(font).pixelSize());
}

} // namespace

const ComposerEmojiObjects::Metrics &ComposerEmojiObjects::metricsFor(const QFont &font)
{
    if (!m_metrics || m_metrics->font != font) {
        const QFontMetricsF metrics(font);
        m_metrics = Metrics{font, emojiPixelSize(font), metrics.ascent(), metrics.descent()};
    }
    return *m_metrics;
}

QSizeF ComposerEmojiObjects::intrinsicSize(QTextDocument *document, int, const QTextFormat &)
{
    const Metrics &m = metricsFor(document->defaultFont());
    return {std::round(m.pixelSize * kEmojiAdvance), m.ascent};
}

void ComposerEmojiObjects::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int,
                                      const QTextFormat &format)
{
    const QString emoji = composer::emojiOf(format);
    if (emoji.isEmpty())
        return;
    const QFont font = document->defaultFont();
    const Metrics &m = metricsFor(font);
    // The object stands on the baseline; the glyph is centred on the whole line.
    const QRectF box(rect.left(), rect.top(), rect.width(), m.ascent + m.descent);
    if (m_glyphs) {
        if (!m_glyphs->paint(painter, box, emoji, m.pixelSize))
            waiting = true;
        return;
    }
    painter->save();
    painter->setFont(font);
    painter->drawText(box, Qt::AlignCenter, emoji);
    painter->restore();
}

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
    // Every key lays the edited paragraph out again. Latin and other simple scripts then skip the
    // shaper (no ligatures), which is most of that work; scripts that need shaping still get it.
    // Only the strategy is set, so the field keeps following the app's font.
    QFont plain;
    plain.setStyleStrategy(QFont::PreferNoShaping);
    setFont(plain);
    m_emojiObjects = new ComposerEmojiObjects(this);
    document()->documentLayout()->registerHandler(composer::kEmojiObjectType, m_emojiObjects);
    connect(document(), &QTextDocument::contentsChange, this, &ComposerField::noteChange);
    connect(document(), &QTextDocument::contentsChanged, this, &ComposerField::turnEmojiToObjects);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ComposerField::fitLines);
    fitLines();
}

void ComposerField::noteChange(int from, int, int added)
{
    ++m_revision;
    // A block's layout forgets its shaped glyphs once laid out unless asked to keep them, and
    // every paint and caret would shape its lines again.
    const QTextBlock last = document()->findBlock(from + added);
    for (QTextBlock block = document()->findBlock(from); block.isValid(); block = block.next()) {
        block.layout()->setCacheEnabled(true);
        if (block == last)
            break;
    }
}

QString ComposerField::text() const
{
    return composer::documentText(*document());
}

int ComposerField::textPosition(int documentPosition) const
{
    return composer::textPosition(*document(), documentPosition);
}

int ComposerField::documentPosition(int textPosition) const
{
    return composer::documentPosition(*document(), textPosition);
}

void ComposerField::setGlyphs(std::shared_ptr<EmojiGlyphs> glyphs)
{
    disconnect(m_glyphsReady);
    if (glyphs)
        m_glyphsReady = connect(glyphs.get(), &EmojiGlyphs::glyphsReady, this, [this] {
            if (!m_emojiObjects->waiting)
                return;
            m_emojiObjects->waiting = false;
            viewport()->update();
        });
    m_emojiObjects->setGlyphs(std::move(glyphs));
    viewport()->update();
}

void ComposerField::turnEmojiToObjects()
{
    // Undo and redo leave things as they were: a step undone that brings emoji text back is
    // followed by its turning on redo. A new edit empties the redo list; undo and redo leave
    // something in it, except a redo of the last step, which has been turned already.
    if (m_turning || document()->availableRedoSteps() > 0 || !composer::mayHoldEmoji(document()->toRawText()))
        return;
    m_turning = true;
    // The caret stays where it was in the message text, also when it stood before a new emoji.
    const QTextCursor caret = textCursor();
    const int anchor = textPosition(caret.anchor());
    const int position = textPosition(caret.position());
    if (composer::replaceEmojiText(*document()) > 0) {
        QTextCursor moved = textCursor();
        const int newAnchor = documentPosition(anchor);
        const int newPosition = documentPosition(position);
        if (moved.anchor() != newAnchor || moved.position() != newPosition) {
            moved.setPosition(newAnchor);
            moved.setPosition(newPosition, QTextCursor::KeepAnchor);
            setTextCursor(moved);
        }
    }
    m_turning = false;
}

QMimeData *ComposerField::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto *mime = new QMimeData;
    mime->setText(composer::documentText(*document(), cursor.selectionStart(), cursor.selectionEnd()));
    return mime;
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
    if (source->hasText()) {
        // One edit block, so that the emoji turned into objects join it as one step to undo.
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        cursor.insertText(source->text());
        cursor.endEditBlock();
        setTextCursor(cursor);
    }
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
