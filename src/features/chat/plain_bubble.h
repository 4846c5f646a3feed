#pragma once
// The plain message row: an optional date or unread separator, the author line (name in bold,
// then the time) when the row starts an author block, and the body as plain text. A pending
// message is drawn faded, a failed one with a mark and a retry link. Layouts are cached per
// message id, revision, width and theme in a bounded LRU, so scrolling lays out nothing twice.
#include <QTextLayout>

#include <memory>

#include "core/cache/lru_cache.h"
#include "features/chat/chat_row.h"

class PlainBubble final : public ChatRowPainter
{
public:
    static constexpr qint64 kMaxCachedLayouts = 600;
    static constexpr int kPendingAlpha = 138;
    static constexpr double kSideMargin = 16;
    static constexpr double kBlockGap = 8;   // above a row that starts an author block
    static constexpr double kRowPadding = 2; // above and below every row
    static constexpr double kSeparatorHeight = 36;

    double heightFor(const ChatRowContent &row, int width) override;
    void paint(QPainter &painter, const ChatRowContent &row, const QRectF &rect,
               const ChatRowSelection &selection) override;
    ChatRowHit hitTest(const ChatRowContent &row, int width, QPointF point, bool nearest) override;
    std::optional<QPointF> pointOf(const ChatRowContent &row, int width, chat_selection::Part part,
                                   int offset) override;
    void invalidate() override { m_cache.clear(); }
    // The date or unread separator at the top of a row (painted from the painter's origin).
    static void paintSeparator(QPainter &p, const ChatRowContent &row, double width);

    qint64 cachedLayouts() const { return m_cache.length(); }

private:
    struct Layout
    {
        QTextLayout author;
        QTextLayout body;
        QTextLayout failed;
        double separatorHeight = 0;
        double authorTop = 0;
        double bodyTop = 0;
        double failedTop = 0;
        QRectF retryRect;
        double height = 0;
    };
    std::shared_ptr<Layout> layoutFor(const ChatRowContent &row, int width);

    LruCache<QString, std::shared_ptr<Layout>> m_cache{kMaxCachedLayouts};
};
