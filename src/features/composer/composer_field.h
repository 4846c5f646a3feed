#pragma once
// The composer's text field: one to eight lines high, then it scrolls. Images that a keyboard or
// input method inserts go to the host instead of into the text. Emoji are held as inline objects
// drawn from the session's glyph pictures; text(), copies and drags spell them out, and positions
// given to or taken from the host are positions in text().
#include <QByteArray>
#include <QFont>
#include <QString>
#include <QTextObjectInterface>

#include <functional>
#include <memory>
#include <optional>

#include "features/composer/spell_field.h"

class EmojiGlyphs;

// Draws the field's emoji objects from ready glyph pictures (see core/composer/emoji_objects.h):
// an object as wide as a colour emoji, as high as the font's ascent so lines keep their height.
class ComposerEmojiObjects : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    void setGlyphs(std::shared_ptr<EmojiGlyphs> glyphs) { m_glyphs = std::move(glyphs); }
    const std::shared_ptr<EmojiGlyphs> &glyphs() const { return m_glyphs; }
    // Set when a glyph was not ready to draw; cleared by the field once it repaints for it.
    bool waiting = false;
    QSizeF intrinsicSize(QTextDocument *document, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int posInDocument,
                    const QTextFormat &format) override;

private:
    // The document font's metrics, asked for every object on every layout and paint; kept until
    // the font changes.
    struct Metrics
    {
        QFont font;
        int pixelSize = 0;
        qreal ascent = 0;
        qreal descent = 0;
    };
    const Metrics &metricsFor(const QFont &font);

    std::shared_ptr<EmojiGlyphs> m_glyphs;
    std::optional<Metrics> m_metrics;
};

class ComposerField : public SpellField
{
    Q_OBJECT
public:
    static constexpr int kMinLines = 1;
    static constexpr int kMaxLines = 8;

    explicit ComposerField(QWidget *parent = nullptr);

    // The message: the document's text with its emoji spelled out.
    QString text() const;
    // Replaces the whole text and puts the caret at its end.
    void setText(const QString &text);
    // A document position (of a QTextCursor) as a position in text(), and back.
    int textPosition(int documentPosition) const;
    int documentPosition(int textPosition) const;

    // Counts the document's changes, so that the caret and text signals of one edit can be told
    // from a new edit.
    int revision() const { return m_revision; }

    // The pictures emoji are drawn from (none: drawn with the emoji font).
    void setGlyphs(std::shared_ptr<EmojiGlyphs> glyphs);
    const std::shared_ptr<EmojiGlyphs> &glyphs() const { return m_emojiObjects->glyphs(); }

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
    QMimeData *createMimeDataFromSelection() const override;

private:
    void turnEmojiToObjects();
    void noteChange(int from, int removed, int added);

    bool takesContent() const { return onInsertContent && (!acceptsContent || acceptsContent()); }
    void fitLines();
    int heightForLines(int lines) const;

    ComposerEmojiObjects *m_emojiObjects;
    QMetaObject::Connection m_glyphsReady;
    bool m_turning = false;
    int m_revision = 0;
};
