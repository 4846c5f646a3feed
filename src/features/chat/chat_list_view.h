#pragma once
// The message list: our own virtual view over ChatListModel, never one widget per message. Row 0
// (the newest) sits at the bottom; the scroll position is kept as an offset from the newest end,
// and row places come from a prefix-sum height index. Rows are measured (laid out by the row
// painter) only within the viewport plus kPrebuildPx on each side; the others keep an estimate.
// Every change of the list or of a measured height holds the row nearest to the scroll offset and
// shifts the offset by exactly as far as that row moved, so prepends, arrivals while scrolled away
// and late height fixes leave the rows on screen where they are. A row placed with showAtTop is
// held at the viewport's top instead, through resizes as well, until the list is scrolled.
//
// Selection is a layer of its own: two end points in message terms (id, part, character offset),
// hit-tested in the painter's cached layouts, so they survive scrolling and paging. Ctrl+C copies
// the transcript, Ctrl+A selects every loaded message, the context menu offers both; dragging a
// selection needs a window at least kWideWindowPx wide.
#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

#include "core/chat/row_heights.h"
#include "features/chat/chat_row.h"

class ChatListModel;
class QMenu;
class QVariantAnimation;
class JumpToNewestButton;

class ChatListView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr double kPrebuildPx = 600;
    static constexpr int kWideWindowPx = 992;
    static constexpr std::chrono::milliseconds kRevealDuration{300};
    static constexpr std::chrono::milliseconds kToNewestDuration{500};

    explicit ChatListView(ChatListModel &model, QWidget *parent = nullptr);
    ~ChatListView() override;

    // Replaces the row painter (the richer bubble); the list measures everything again.
    void setRowPainter(std::unique_ptr<ChatRowPainter> painter);
    ChatRowPainter &rowPainter() const { return *m_painter; }

    // Distance of the viewport's bottom edge from the newest end; 0 shows the newest message.
    double offset() const { return m_offset; }
    double maxOffset() const;
    void setOffset(double offset);
    // Room kept free below the newest message (the pet's perch), px.
    void setEndReserve(int px) { setViewportMargins(0, 0, 0, px); }
    // Scrolls to `offset`, animated over `duration` when it is above zero.
    void scrollToOffset(double offset, std::chrono::milliseconds duration);
    void scrollToNewest(bool animate);
    // Centres the row of `id` (animated over kRevealDuration); false when it is not listed.
    bool reveal(const QString &id, bool animate = true);
    // Scrolls so the top of the row of `id` meets the top of the viewport, and keeps it there
    // while rows change height or the viewport its size, until the list is scrolled another way.
    bool showAtTop(const QString &id, bool animate = true);
    void finishAnimation();

    // The row's rectangle in viewport coordinates (measured first); null when not listed.
    QRectF rowRect(const QString &id);
    // The ids of the rows that show in the viewport, top to bottom.
    QStringList visibleIds();
    const RowHeights &heights() const { return m_heights; }
    // Measures the row of `id` again (what its painter draws changed without a new revision).
    void remeasure(const QString &id);
    // Repaints only the row of `id` (a picture of it arrived), when it shows.
    void updateRow(const QString &id);
    // The id of the row being painted, while its painter runs; empty otherwise.
    const QString &paintingRowId() const { return m_paintingRowId; }

    // Selection.
    bool hasSelection() const;
    QString selectedText() const;
    void selectAll();
    void clearSelection();
    void copySelection() const;

    JumpToNewestButton *jumpButton() const { return m_jump; }
    // Fades: the rows fade in over kFadeIn once the skeleton goes, and a highlighted row's wash
    // fades in and out over kHighlightFade; both are painted with opacity, not a graphics effect,
    // and are immediate with animations switched off.
    static constexpr std::chrono::milliseconds kFadeIn{300};
    static constexpr std::chrono::milliseconds kHighlightFade{500};
    double rowsOpacity() const { return m_rowsOpacity; }
    double highlightLevel() const { return m_highlightLevel; }
    const QString &highlightedId() const { return m_highlightId; }
    QVariantAnimation *fadeAnimation() const { return m_fade; }
    QVariantAnimation *highlightAnimation() const { return m_highlightFade; }

Q_SIGNALS:
    void offsetChanged(double offset);
    // The context menu of the row of `messageId` (empty outside rows) is about to show: the
    // owner adds its message actions to `menu`.
    void messageMenuRequested(QMenu *menu, const QString &messageId);
    // A row's reply command (the bubbles' action bar or sheet): the owner starts the reply.
    void replyRequested(const QString &messageId);
    // A row's create-thread command: the owner asks for the name and starts the thread there.
    void threadRequested(const QString &messageId, const QString &content);
    // An invite card's join button: the window joins the server of `inviteUrl` (`slug` when the
    // card knows it) and opens it.
    void joinRequested(const QString &inviteUrl, const QString &slug);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct EndPoint
    {
        QString id;
        chat_selection::Part part = chat_selection::Part::body;
        int offset = 0;
    };

    void onModelAboutToReset();
    void onModelReset();
    void onRowsChanged();
    void onRowsInserted(const QModelIndex &parent, int first, int last);
    void onRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void onRowsRemoved(const QModelIndex &parent, int first, int last);
    void onRowIdChanged(const QString &from, const QString &to);
    void holdAnchor();
    // Moves the offset by as far as the held rows moved, and paints the viewport again.
    void applyAnchor();
    void placeByAnchor(); // the same without the paint
    // The rows in the viewport, bottom to top, with their rectangles.
    QList<std::pair<QString, QRectF>> shownRows() const;
    static bool sameRows(const QList<std::pair<QString, QRectF>> &a, const QList<std::pair<QString, QRectF>> &b);
    double estimateHeight(int row) const;
    // Moves to `offset` without ending the top pin (the pin's own moves, a running scroll).
    void moveTo(double offset);
    void startScroll(double offset, std::chrono::milliseconds duration);
    // The offset that puts the pinned row's top at the viewport's top; none without a pin.
    std::optional<double> pinnedOffset();
    double measure(int row);
    // Measures the rows within the viewport plus kPrebuildPx whose painter's revision moved on,
    // keeping the anchor, and repaints them (the whole viewport when that moved rows on screen).
    void measureAround();
    // Repaints the part of `row` that shows, with as much around it as it draws beyond its
    // rectangle (now, or as `drawnBefore` when it was painted last).
    void updateRowAt(int row, const QMarginsF &drawnBefore = {});
    QRectF drawnRect(int row) const;
    double rowTopY(int row) const;
    int rowAtY(double y) const;
    void syncScrollBar();
    void notifyScroll();
    std::optional<EndPoint> endPointAt(QPointF pos, bool nearest);
    std::optional<chat_selection::Point> pointOf(const EndPoint &end) const;
    ChatRowSelection selectionOf(int row) const;
    bool dragSelectionAllowed() const;
    void placeJumpButton();
    void syncJumpButton();
    void syncFades();

    QVariantAnimation *m_fade = nullptr;
    QVariantAnimation *m_highlightFade = nullptr;
    double m_rowsOpacity = 1;
    bool m_skeletonShown = false;
    QString m_highlightId; // the highlighted row, kept while its wash fades out
    QString m_paintingRowId;
    double m_highlightLevel = 0;
    double m_highlightTarget = 0;
    ChatListModel &m_model;
    std::unique_ptr<ChatRowPainter> m_painter;
    RowHeights m_heights;
    struct Measured
    {
        quint64 revision = 0;
        double height = 0;
        QMarginsF overhang;
    };
    QHash<QString, Measured> m_measured; // message id -> its height at m_measuredWidth
    int m_measuredWidth = 0;
    double m_offset = 0;
    QString m_topPin; // the row showAtTop placed, while nothing else scrolled
    bool m_syncing = false;
    QVariantAnimation *m_animation;
    std::optional<EndPoint> m_selFrom;
    std::optional<EndPoint> m_selTo;
    bool m_dragging = false;
    JumpToNewestButton *m_jump;
};

// The round button that brings the list back to the newest message, with the count of messages
// that arrived meanwhile ("99+" from 100 on).
class JumpToNewestButton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 46;
    static constexpr int kMargin = 16;

    explicit JumpToNewestButton(QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return m_count; }
    // "99+" from 100 on, else the count; empty for 0.
    static QString badgeText(int count);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_count = 0;
};
