#pragma once
// The message list's rows drawn as full bubbles: a ChatRowPainter over layoutBubble and
// paintBubble. A row is the list's separator (date or unread, as the plain row draws it) above
// the bubble; layouts are kept in one BubbleLayoutCache shared by every row of the list, keyed by
// the row's revision, the parse key, the width and the style generation (palette, font).
//
// Selection: the row's author line maps onto the bubble's name and time labels ("name time"),
// its body onto the bubble's text paragraph, offset for offset; a blocked author's collapsed row
// has only a body, its notice.
#include <QSize>

#include <functional>
#include <memory>
#include <optional>

#include "core/bubbles/bubble_layout.h"
#include "features/bubbles/bubble_painter.h"
#include "features/chat/chat_row.h"

namespace bubbles {

class BubbleRowPainter final : public ChatRowPainter
{
public:
    // The bubble's input for a row; none for a row the list does not hold any more.
    using InputSource = std::function<std::optional<BubbleInput>(const ChatRowContent &row)>;
    // The revision of what the input adds to the row's own (a loaded poll, attachments asked
    // for), without building the input: asked on every paint, the input only when the layout is
    // not cached.
    using RevisionSource = std::function<quint64(const ChatRowContent &row)>;

    BubbleRowPainter(InputSource inputs, RevisionSource revisions, std::shared_ptr<BubbleLayoutCache> cache,
                     std::function<QSize()> windowSize = {});

    // What a row that stands in for its message copies (none: the message's own texts).
    using TextsSource = std::function<std::optional<chat_selection::RowTexts>(const ChatRowContent &row)>;

    void setPictures(PaintSources sources) { m_sources = std::move(sources); }
    void setTexts(TextsSource source) { m_texts = std::move(source); }
    // The paint state of one message (hover, hovered chip) while the list paints it.
    void setHover(const QString &messageId, const QString &chip);
    // The choice of a message the keyboard stepped to (empty id: none); it carries a focus ring.
    void setFocusedChoice(const QString &messageId, HitKind kind, int index, const QString &key);
    // The message whose text an editor `editorHeight` high replaces (empty: none). The row makes
    // room for it; editorRect() tells where it goes.
    void setEditing(const QString &messageId, double editorHeight);
    const QString &editingId() const { return m_editingId; }
    // Where the editor of the row goes, relative to the row's top-left corner.
    QRectF editorRect(const ChatRowContent &row, int width);

    quint64 revision(const ChatRowContent &row) override;
    double heightFor(const ChatRowContent &row, int width) override;
    QMarginsF overhang(const ChatRowContent &row, int width) override;
    void paint(QPainter &painter, const ChatRowContent &row, const QRectF &rect,
               const ChatRowSelection &selection) override;
    ChatRowHit hitTest(const ChatRowContent &row, int width, QPointF point, bool nearest) override;
    std::optional<QPointF> pointOf(const ChatRowContent &row, int width, chat_selection::Part part,
                                   int offset) override;
    void invalidate() override;
    chat_selection::RowTexts texts(const ChatRowContent &row) const override;

    // The bubble of a row at a width and how far below the row's top it starts (the separator).
    struct Placed
    {
        std::shared_ptr<const BubbleLayout> layout;
        double top = 0;
    };
    Placed place(const ChatRowContent &row, int width);
    const BubbleLayoutCache &cache() const { return *m_cache; }

private:
    struct Blocks
    {
        int name = -1;
        int time = -1;
        int body = -1;
    };
    static Blocks blocksOf(const BubbleLayout &layout);

    InputSource m_inputs;
    RevisionSource m_revisions;
    std::shared_ptr<BubbleLayoutCache> m_cache;
    std::function<QSize()> m_windowSize;
    PaintSources m_sources;
    TextsSource m_texts;
    QString m_hoveredId;
    QString m_hoveredChip;
    QString m_editingId;
    double m_editorHeight = 0;
    QString m_focusId;
    HitKind m_focusKind = HitKind::pollOption;
    int m_focusIndex = -1;
    QString m_focusKey;
    quint64 m_fontGeneration = 0;
};

} // namespace bubbles
