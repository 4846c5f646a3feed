#pragma once
// The composer's text field: one to eight lines high, then it scrolls. Images that a keyboard or
// input method inserts go to the host instead of into the text.
#include <QByteArray>
#include <QString>

#include <functional>

#include "features/composer/spell_field.h"

class ComposerField : public SpellField
{
    Q_OBJECT
public:
    static constexpr int kMinLines = 1;
    static constexpr int kMaxLines = 8;

    explicit ComposerField(QWidget *parent = nullptr);

    QString text() const { return toPlainText(); }
    // Replaces the whole text and puts the caret at its end.
    void setText(const QString &text);

    // Bytes, file name ("keyboard_<ms>.<ext>") and MIME type of inserted image content; without a
    // handler such content is refused.
    std::function<void(const QByteArray &, const QString &, const QString &)> onInsertContent;
    // Whether inserted content is taken at the moment (unset: whenever onInsertContent is set).
    std::function<bool()> acceptsContent;

    // The file name given to inserted content of a MIME type at `msecs` since the epoch.
    static QString insertedFileName(const QString &mimeType, qint64 msecs);
    static QStringList insertableTypes();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    bool takesContent() const { return onInsertContent && (!acceptsContent || acceptsContent()); }
    void fitLines();
    int heightForLines(int lines) const;
};
