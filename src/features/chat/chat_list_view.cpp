/*
 * Lays out and paints the message list from its newest end: m_offset is how far the viewport's
 * bottom edge stands above that end, and m_heights holds one height per model row, estimated until
 * the row comes near the viewport and is measured. Every change of heights follows the same order:
 * holdAnchor notes the rows on screen, the heights change, and placeByAnchor corrects m_offset so
 * those rows stay put. The scroll bar, the animation and the calls that jump all change the
 * offset, measure around it and then tell the source. Selection ends and the highlight are kept by
 * message id, so they survive rows moving.
 */
#include "features/chat/chat_list_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "core/chat/channel_chat_state.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/bubbles/bubble_list.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/plain_bubble.h"
#include "kit/controls/toasts/motion.h"
#include "kit/theme/app_theme.h"

namespace {

constexpr double kEstimatedLine = 20;   // px per estimated line of a row not measured yet
constexpr double kEstimatedChrome = 28; // px of a row's author line and padding, estimated
constexpr double kAverageCharWidth = 7.5;

} // namespace

ChatListView::ChatListView(ChatListModel &model, QWidget *parent)
    : QAbstractScrollArea(parent), m_model(model), m_painter(std::make_unique<PlainBubble>()),
      m_animation(new QVariantAnimation(this)), m_jump(new JumpToNewestButton(this))
{
    setObjectName(QStringLiteral("chat-list"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(false);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Each step goes through moveTo and not setOffset, which would drop the top pin that showAtTop
    // has just set.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { moveTo(value.toDouble()); });
    // The "about to" signals arrive while m_heights still fits what is on screen, which is the
    // moment to hold the anchor; the later ones bring m_heights in line with the changed model.
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, &ChatListView::onModelAboutToReset);
    connect(&model, &QAbstractItemModel::modelReset, this, &ChatListView::onModelReset);
    connect(&model, &QAbstractItemModel::dataChanged, this, &ChatListView::onRowsChanged);
    connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this, &ChatListView::holdAnchor);
    connect(&model, &QAbstractItemModel::rowsInserted, this, &ChatListView::onRowsInserted);
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ChatListView::onRowsAboutToBeRemoved);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &ChatListView::onRowsRemoved);
    connect(&model, &ChatListModel::rowIdChanged, this, &ChatListView::onRowIdChanged);
    ChatListSource &source = model.source();
    connect(&source, &ChatListSource::scrollToNewestRequested, this, [this] { scrollToNewest(true); });
    connect(&source, &ChatListSource::revealRequested, this, [this](const QString &id) { reveal(id); });
    connect(m_jump, &JumpToNewestButton::clicked, this, [this] { scrollToNewest(true); });
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(int(kFadeIn.count()));
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_rowsOpacity = value.toDouble();
        viewport()->update();
    });
    m_highlightFade = new QVariantAnimation(this);
    m_highlightFade->setDuration(int(kHighlightFade.count()));
    connect(m_highlightFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_highlightLevel = value.toDouble();
        viewport()->update();
    });
    // The id has to last until the wash has faded out, since paintEvent finds the row by it. After
    // a fade in the level is 1 and the id stays.
    connect(m_highlightFade, &QVariantAnimation::finished, this, [this] {
        if (m_highlightLevel <= 0)
            m_highlightId.clear();
    });
    // Starting from the source's present state means a list that opens with its messages loaded
    // shows them at once, with no fade.
    m_skeletonShown = source.channelState() && source.channelState()->showSkeleton();
    m_rowsOpacity = m_skeletonShown ? 0 : 1;
    connect(&source, &ChatListSource::changed, this, &ChatListView::syncFades);
    connect(&source, &ChatListSource::chromeChanged, this, &ChatListView::syncFades);
    connect(&source, &ChatListSource::listReset, this, &ChatListView::syncFades);
    // The model may already hold rows, and no signal will come for those, so the heights are set
    // up by hand.
    onModelReset();
    // Rows are drawn as full bubbles when the state belongs to a session.
    bubbles::BubbleList::install(*this, model);
}

ChatListView::~ChatListView()
{
    // The bubble list filters the viewport's events: it goes while this view is still whole, so
    // nothing the viewport sends while the base classes tear down reaches it.
    qDeleteAll(findChildren<bubbles::BubbleList *>(Qt::FindDirectChildrenOnly));
}

void ChatListView::setRowPainter(std::unique_ptr<ChatRowPainter> painter)
{
    // The old painter's heights say nothing about the new one's, so they are dropped and the rows
    // start from estimates again. The anchor is held first, while the old heights still match the
    // screen.
    holdAnchor();
    m_painter = std::move(painter);
    m_measured.clear();
    onModelReset();
}

// ---- geometry -----------------------------------------------------------------------------------

double ChatListView::maxOffset() const
{
    // Zero when the rows do not fill the viewport; rows of 1500 px in a viewport of 600 give 900.
    return std::max(0.0, m_heights.total() - viewport()->height());
}

double ChatListView::estimateHeight(int row) const
{
    const int k = m_model.messageIndex(row);
    // The floor of 40 keeps the division below sound while the viewport has next to no width.
    const double textWidth = std::max(viewport()->width() - 2 * PlainBubble::kSideMargin, 40.0);
    const double chars = k >= 0 ? double(m_model.source().messages().at(k).content().size()) : 0;
    // With 200 characters and a text width of 500, 200 * 7.5 / 500 makes 3 lines and a height of
    // 28 + 3 * 20 = 88. An empty message counts as one line, 48.
    return kEstimatedChrome + kEstimatedLine * std::max(1.0, std::ceil(chars * kAverageCharWidth / textWidth));
}

// Stores the height with the revision it was measured for, which measureAround compares later. It
// does not touch m_offset: a caller that must keep the rows on screen in place holds the anchor
// before and applies it after.
double ChatListView::measure(int row)
{
    const ChatRowContent &content = m_model.content(row);
    const double h = m_painter->heightFor(content, viewport()->width());
    m_measured.insert(m_model.idAt(row),
                      Measured{m_painter->revision(content), h, m_painter->overhang(content, viewport()->width())});
    m_heights.set(row, h);
    return h;
}

double ChatListView::rowTopY(int row) const
{
    // Offsets count upwards from the newest end while y counts downwards, hence the subtraction.
    // In a viewport of 600, row 0 with a height of 50 has its top at 550 at offset 0, and at 650,
    // out of sight, at offset 100.
    return viewport()->height() - (m_heights.offsetOf(row) + m_heights.height(row) - m_offset);
}

int ChatListView::rowAtY(double y) const
{
    // The reverse of rowTopY: at offset 0 in a viewport of 600, y = 590 is 10 px from the newest
    // end. Below the newest row or above the oldest there is no row, and the answer is -1.
    const double fromNewest = m_offset + (viewport()->height() - y);
    if (fromNewest < 0 || fromNewest >= m_heights.total())
        return -1;
    return int(m_heights.rowAt(fromNewest));
}

// Measures the rows in and near the viewport whose revision differs from the one last measured,
// and repaints no more than that calls for. It may move m_offset, so callers read the offset and
// the row places after it.
void ChatListView::measureAround()
{
    const int n = int(m_heights.count());
    if (n == 0 || viewport()->width() <= 0)
        return;
    // Text wraps differently at another width, so no measurement holds any longer. The old heights
    // stay in m_heights as estimates until their rows are measured.
    if (viewport()->width() != m_measuredWidth) {
        m_measuredWidth = viewport()->width();
        m_measured.clear();
    }
    const double lo = std::max(0.0, m_offset - kPrebuildPx);
    const double hi = m_offset + viewport()->height() + kPrebuildPx;
    bool held = false;
    bool resized = false;
    QList<std::pair<QString, QRectF>> shownBefore;
    QList<std::pair<int, QMarginsF>> redrawn; // with how far each drew beyond its rectangle before
    // The end is checked against the heights as they now stand: when rows turn out shorter than
    // estimated, more of them come within reach and are measured in the same pass.
    for (int row = int(m_heights.rowAt(lo)); row < n && m_heights.offsetOf(row) < hi; ++row) {
        const auto it = m_measured.constFind(m_model.idAt(row));
        if (it != m_measured.constEnd() && it->revision == m_painter->revision(m_model.content(row)))
            continue;
        // Held once, before the first height changes; after that the offsets would no longer be
        // those on screen. When every row is up to date nothing is held at all.
        if (!held) {
            holdAnchor();
            shownBefore = shownRows();
            held = true;
        }
        // Copied out first, because measure inserts into m_measured and the iterator may not be
        // used after that.
        const QMarginsF drawnBefore = it != m_measured.constEnd() ? it->overhang : QMarginsF();
        const double before = m_heights.height(row);
        if (measure(row) != before)
            resized = true;
        redrawn.append({row, drawnBefore});
    }
    if (!held)
        return;
    if (resized) {
        // The anchor puts the rows on screen back; unless that left them where they were (only
        // rows beyond the viewport changed height), the whole viewport is painted.
        placeByAnchor();
        if (!sameRows(shownBefore, shownRows())) {
            viewport()->update();
            return;
        }
    } else {
        // No height changed, so there is nothing to correct and the anchor is not left for a later
        // change to take.
        m_model.source().anchor().clear();
    }
    // Nothing on screen moved: only the rows measured again are painted anew where they show.
    for (const auto &[row, drawnBefore] : std::as_const(redrawn))
        updateRowAt(row, drawnBefore);
}

// The rows that reach into the viewport, newest first, with their places; measureAround takes this
// before and after to see whether anything on screen moved.
QList<std::pair<QString, QRectF>> ChatListView::shownRows() const
{
    QList<std::pair<QString, QRectF>> out;
    const int n = int(m_heights.count());
    for (int row = n > 0 ? int(m_heights.rowAt(m_offset)) : 0;
         row < n && m_heights.offsetOf(row) < m_offset + viewport()->height(); ++row)
        out.append({m_model.idAt(row), QRectF(0, rowTopY(row), viewport()->width(), m_heights.height(row))});
    return out;
}

bool ChatListView::sameRows(const QList<std::pair<QString, QRectF>> &a, const QList<std::pair<QString, QRectF>> &b)
{
    // Places are sums of heights: the same place may come back with a rounding difference.
    constexpr double kSamePx = 1e-3;
    const auto near = [](double x, double y) { return std::abs(x - y) < kSamePx; };
    // Lists of different lengths are unequal too, so a row that came into view or left it counts
    // as a move.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const auto &x, const auto &y) {
        return x.first == y.first && near(x.second.top(), y.second.top()) && near(x.second.height(), y.second.height());
    });
}

// The row's rectangle widened by what its painter draws beyond it. A row without a measurement has
// no known overhang and gets the plain rectangle.
QRectF ChatListView::drawnRect(int row) const
{
    const QRectF rect(0, rowTopY(row), viewport()->width(), m_heights.height(row));
    const auto it = m_measured.constFind(m_model.idAt(row));
    return it != m_measured.constEnd() ? rect.marginsAdded(it->overhang) : rect;
}

void ChatListView::updateRowAt(int row, const QMarginsF &drawnBefore)
{
    // Joins what the row covered before with what it covers now; otherwise something that stuck
    // out and has since shrunk would leave its old pixels behind. Rounding outwards takes in
    // partly covered pixels at the edges.
    const QRectF before = QRectF(0, rowTopY(row), viewport()->width(), m_heights.height(row)).marginsAdded(drawnBefore);
    const QRectF rect = (drawnRect(row) | before) & QRectF(viewport()->rect());
    if (!rect.isEmpty())
        viewport()->update(rect.toAlignedRect());
}

QRectF ChatListView::rowRect(const QString &id)
{
    const int row = m_model.rowOfId(id);
    if (row < 0)
        return {};
    // A place worked out from an estimate would be wrong by the difference, so the row is measured
    // first. The rectangle is in viewport coordinates and may lie outside the viewport.
    if (!m_measured.contains(id))
        measure(row);
    return QRectF(0, rowTopY(row), viewport()->width(), m_heights.height(row));
}

// For a row whose height may change while its revision does not: measureAround would pass over
// such a row, so its measurement is dropped and taken again here.
void ChatListView::remeasure(const QString &id)
{
    const int row = m_model.rowOfId(id);
    if (row < 0)
        return;
    holdAnchor();
    m_measured.remove(id);
    measure(row);
    applyAnchor();
}

// Repaints the row where it stands and keeps its height. Ids that are not listed or not measured
// are ignored.
void ChatListView::updateRow(const QString &id)
{
    const int row = m_model.rowOfId(id);
    if (row < 0 || !m_measured.contains(id))
        return;
    updateRowAt(row);
}

QStringList ChatListView::visibleIds()
{
    // Measuring comes first, so that real heights and not estimates decide which rows are in view.
    measureAround();
    QStringList ids;
    const int n = int(m_heights.count());
    if (n == 0)
        return ids;
    // The walk goes from the newest row upwards; prepending turns the result into oldest first.
    for (int row = int(m_heights.rowAt(m_offset)); row < n && m_heights.offsetOf(row) < m_offset + viewport()->height();
         ++row)
        ids.prepend(m_model.idAt(row));
    return ids;
}

// ---- the list changing under the view -----------------------------------------------------------

void ChatListView::holdAnchor()
{
    // At the newest end nothing is held: a new message shows at the bottom.
    if (m_offset <= 0 || m_heights.count() == 0)
        return;
    // Each row on screen is noted with its distance from the newest end. This has to run before
    // the model or the heights change, since placeByAnchor works out the shift from these
    // distances.
    QList<scroll_anchor::RowPlace> rows;
    const int n = int(m_heights.count());
    const int first = int(m_heights.rowAt(m_offset));
    for (int row = first; row < n && m_heights.offsetOf(row) < m_offset + viewport()->height(); ++row)
        rows.append({m_model.idAt(row), m_heights.offsetOf(row)});
    m_model.source().anchor().hold(m_offset, rows);
}

// Corrects the offset and repaints everything; measureAround calls placeByAnchor by itself so that
// it can get by with less.
void ChatListView::applyAnchor()
{
    placeByAnchor();
    viewport()->update();
}

// Moves m_offset by as much as the held rows moved. If 60 px of new rows come in at the newest
// end, a row 300 px from it is then at 360, and an offset of 400 becomes 460, which leaves the row
// where it was on screen.
void ChatListView::placeByAnchor()
{
    const auto correction =
        m_model.source().anchor().takeCorrection([this](const QString &id) -> std::optional<double> {
            const int row = m_model.rowOfId(id);
            // The model may already list a row that has no height here yet; such a row cannot
            // serve as an anchor.
            if (row < 0 || row >= m_heights.count())
                return std::nullopt;
            return m_heights.offsetOf(row);
        });
    if (correction) {
        m_offset += *correction;
        if (m_animation->state() == QAbstractAnimation::Running && m_topPin.isEmpty()) {
            // A running scroll keeps its aim on the same rows.
            m_animation->setStartValue(m_animation->startValue().toDouble() + *correction);
            m_animation->setEndValue(m_animation->endValue().toDouble() + *correction);
        }
    }
    // Comes after the correction and overrides it. While the scroll to the pinned row still runs,
    // only its aim is changed, so the movement goes on without a jump.
    if (const std::optional<double> pinned = pinnedOffset()) {
        // The row placed at the top stays there, whichever rows changed height or however the
        // viewport changed size (a bar appearing above the list).
        if (m_animation->state() == QAbstractAnimation::Running)
            m_animation->setEndValue(*pinned);
        else
            m_offset = *pinned;
    }
    // Rows that went or shrank can leave the offset beyond the new maximum; the clamp then wins
    // over the anchor and the pin.
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
    syncScrollBar();
}

// The offset that puts the top edge of the pinned row at the top of the viewport, not yet clamped.
// A pin whose row is gone is dropped here.
std::optional<double> ChatListView::pinnedOffset()
{
    if (m_topPin.isEmpty())
        return std::nullopt;
    const int row = m_model.rowOfId(m_topPin);
    if (row < 0 || row >= m_heights.count()) {
        m_topPin.clear();
        return std::nullopt;
    }
    // A row 1000 px from the newest end and 80 high needs 1000 + 80 - 600 = 480 in a viewport of
    // 600; rowTopY then gives 0.
    return m_heights.offsetOf(row) + m_heights.height(row) - viewport()->height();
}

void ChatListView::onModelAboutToReset()
{
    holdAnchor();
}

// Builds all heights anew: rows measured before keep their height by id, the others get an
// estimate. The constructor and setRowPainter call it too, without a reset of the model.
void ChatListView::onModelReset()
{
    const int n = m_model.rowCount();
    QList<double> heights;
    heights.reserve(n);
    // What was measured of messages no longer listed goes.
    QHash<QString, Measured> kept;
    for (int row = 0; row < n; ++row) {
        const auto it = m_measured.constFind(m_model.idAt(row));
        if (it != m_measured.constEnd())
            kept.insert(it.key(), *it);
        heights.append(it != m_measured.constEnd() ? it->height : estimateHeight(row));
    }
    m_measured = std::move(kept);
    m_heights.assign(std::move(heights));
    // The offset has to be right before measureAround runs, since it decides which rows count as
    // near the viewport.
    applyAnchor();
    // Rows near the viewport whose content changed are measured again (their revision moved on).
    measureAround();
    syncJumpButton();
}

void ChatListView::onRowsInserted(const QModelIndex &, int first, int last)
{
    // Only the new rows get a height: an estimate now, measured when they are next painted near
    // the viewport (the anchor keeps the rows on screen where they are meanwhile).
    QList<double> heights;
    heights.reserve(last - first + 1);
    for (int row = first; row <= last; ++row)
        heights.append(estimateHeight(row));
    // Puts the new heights at the model's own row numbers, so that the two agree again before
    // applyAnchor looks up rows.
    m_heights.insert(first, heights);
    applyAnchor();
    syncJumpButton();
}

void ChatListView::onRowsAboutToBeRemoved(const QModelIndex &, int first, int last)
{
    holdAnchor();
    // The ids can only be asked for now; after the removal these row numbers belong to other
    // messages or to none.
    for (int row = first; row <= last; ++row)
        m_measured.remove(m_model.idAt(row));
}

void ChatListView::onRowsRemoved(const QModelIndex &, int first, int last)
{
    // The heights go only after the model's rows, so holdAnchor above still saw the complete
    // layout.
    m_heights.remove(first, last - first + 1);
    applyAnchor();
    measureAround();
    syncJumpButton();
}

void ChatListView::onRowIdChanged(const QString &from, const QString &to)
{
    // The row keeps its measured height and the selection, so the change that follows moves nothing.
    if (const auto it = m_measured.constFind(from); it != m_measured.constEnd()) {
        // Copied before the erase, which ends the life of the entry the iterator points to.
        const Measured kept = *it;
        m_measured.erase(it);
        m_measured.insert(to, kept);
    }
    for (std::optional<EndPoint> *end : {&m_selFrom, &m_selTo})
        if (*end && (*end)->id == from)
            (*end)->id = to;
    if (m_highlightId == from)
        m_highlightId = to;
    // An anchor held under the old id would otherwise no longer find its row.
    m_model.source().anchor().rename(from, to);
}

void ChatListView::onRowsChanged()
{
    // Only rows whose look moved on are measured and painted again; a change that none of the rows
    // around the viewport draws (typers, mention tables, the composer's cooldown) paints nothing.
    measureAround();
    syncJumpButton();
}

// ---- scrolling ----------------------------------------------------------------------------------

void ChatListView::syncScrollBar()
{
    // Setting the range or the value makes the scroll area call scrollContentsBy. Without the flag
    // that would stop a running animation, drop the pin and replace m_offset by the bar's rounded
    // value.
    m_syncing = true;
    const int max = int(std::ceil(maxOffset()));
    verticalScrollBar()->setRange(0, max);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    // The bar runs the other way: its maximum is the newest end. With a maximum of 900 and an
    // offset of 300 it stands at 600.
    verticalScrollBar()->setValue(int(std::lround(max - m_offset)));
    m_syncing = false;
}

// A plain jump gives up the pinned row; moveTo alone keeps it.
void ChatListView::setOffset(double offset)
{
    m_topPin.clear();
    moveTo(offset);
}

void ChatListView::moveTo(double offset)
{
    offset = std::clamp(offset, 0.0, maxOffset());
    if (offset == m_offset)
        return;
    m_offset = offset;
    // Measuring may correct m_offset once more, so the bar is set only afterwards.
    measureAround();
    syncScrollBar();
    viewport()->update();
    notifyScroll();
}

void ChatListView::notifyScroll()
{
    // The source hears of the offset first, because the jump button then reads its unseen count
    // and whether the list is scrolled away.
    m_model.source().onScroll(m_offset, maxOffset());
    syncJumpButton();
    Q_EMIT offsetChanged(m_offset);
}

void ChatListView::scrollContentsBy(int, int)
{
    // Only moves of the bar that syncScrollBar did not make count as scrolling by the user.
    if (m_syncing)
        return;
    m_animation->stop();
    m_topPin.clear(); // the user scrolled
    // The bar's maximum is rounded up, so the difference can fall just below zero: with a largest
    // offset of 900.4 the bar ends at 901, which gives -0.6 and is clamped to the newest end.
    const double offset = std::clamp(maxOffset() - verticalScrollBar()->value(), 0.0, maxOffset());
    if (offset == m_offset)
        return;
    m_offset = offset;
    measureAround();
    viewport()->update();
    notifyScroll();
}

// Any aim other than a pinned row goes through here and drops the pin; showAtTop calls startScroll
// directly to keep it.
void ChatListView::scrollToOffset(double offset, std::chrono::milliseconds duration)
{
    m_topPin.clear();
    startScroll(offset, duration);
}

void ChatListView::startScroll(double offset, std::chrono::milliseconds duration)
{
    m_animation->stop();
    offset = std::clamp(offset, 0.0, maxOffset());
    // Without a duration the move happens before the call returns.
    if (duration.count() <= 0) {
        moveTo(offset);
        return;
    }
    m_animation->setDuration(int(duration.count()));
    // Starts from where the list is now, so a scroll that interrupts another goes on from there.
    m_animation->setStartValue(m_offset);
    m_animation->setEndValue(offset);
    m_animation->start();
}

// Jumps to the end of a running scroll. The end value is read at this point because placeByAnchor
// may have moved it since the start; stop() alone would leave the list halfway.
void ChatListView::finishAnimation()
{
    if (m_animation->state() != QAbstractAnimation::Running)
        return;
    const double end = m_animation->endValue().toDouble();
    m_animation->stop();
    moveTo(end);
}

void ChatListView::scrollToNewest(bool animate)
{
    scrollToOffset(0, animate ? kToNewestDuration : std::chrono::milliseconds(0));
}

bool ChatListView::reveal(const QString &id, bool animate)
{
    const int row = m_model.rowOfId(id);
    if (row < 0)
        return false;
    // The centre is worked out from the row's real height. Rows passed on the way may still be
    // estimates; as they are measured, placeByAnchor shifts the aim with them.
    if (!m_measured.contains(id))
        measure(row);
    // A row 1000 px from the newest end and 80 high is centred in a viewport of 600 at 1000 + 40 -
    // 300 = 740. Near either end of the list the clamp in startScroll keeps it off centre.
    const double centre = m_heights.offsetOf(row) + m_heights.height(row) / 2 - viewport()->height() / 2.0;
    scrollToOffset(centre, animate ? kRevealDuration : std::chrono::milliseconds(0));
    return true;
}

bool ChatListView::showAtTop(const QString &id, bool animate)
{
    const int row = m_model.rowOfId(id);
    if (row < 0)
        return false;
    if (!m_measured.contains(id))
        measure(row);
    // Set before the scroll starts, so that heights measured on the way move the aim to the row's
    // new place. Reading the offset below relies on the row being listed and having a height.
    m_topPin = id;
    startScroll(*pinnedOffset(), animate ? kToNewestDuration : std::chrono::milliseconds(0));
    return true;
}

// ---- painting -----------------------------------------------------------------------------------

void ChatListView::syncFades()
{
    // Compares the source's skeleton and highlight with what is shown and starts a fade only on a
    // difference, so it may be called on any signal without restarting one.
    const ChannelChatState *channel = m_model.source().channelState();
    const bool skeleton = channel && channel->showSkeleton();
    if (skeleton != m_skeletonShown) {
        m_skeletonShown = skeleton;
        m_fade->stop();
        // Rows are hidden under the skeleton. When it goes they fade in from 0, or appear at once
        // if animations are off.
        m_rowsOpacity = skeleton || motion::animationsEnabled() ? 0 : 1;
        if (!skeleton && motion::animationsEnabled())
            m_fade->start();
        viewport()->update();
    }
    const QString highlighted = m_model.source().highlightedMessageId().value_or(QString());
    const auto fadeTo = [this](double target) {
        m_highlightTarget = target;
        m_highlightFade->stop();
        if (!motion::animationsEnabled()) {
            m_highlightLevel = target;
            if (target <= 0)
                m_highlightId.clear();
            viewport()->update();
            return;
        }
        // Starting from the present level lets a fade that is turned round halfway go back without
        // a jump.
        m_highlightFade->setStartValue(m_highlightLevel);
        m_highlightFade->setEndValue(target);
        m_highlightFade->start();
    };
    // Another message starts from no wash; the one highlighted before loses its own at once, as
    // only one id is kept.
    if (!highlighted.isEmpty() && highlighted != m_highlightId) {
        m_highlightId = highlighted;
        m_highlightLevel = 0;
        fadeTo(1);
    } else if (!highlighted.isEmpty() && m_highlightTarget != 1) {
        // The same message was highlighted again while its wash was fading out, so the fade turns
        // round.
        fadeTo(1);
    } else if (highlighted.isEmpty() && !m_highlightId.isEmpty() && m_highlightTarget != 0) {
        fadeTo(0);
    }
}

void ChatListView::paintEvent(QPaintEvent *event)
{
    // Has to come before any row place is read, as it can change heights and the offset.
    measureAround();
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), AppColors::background());
    const int n = int(m_heights.count());
    if (n == 0 || m_rowsOpacity <= 0)
        return;
    p.setOpacity(m_rowsOpacity);
    const int width = viewport()->width();
    // Goes from the row at the bottom edge upwards and stops at the first row that lies wholly
    // above the viewport.
    for (int row = int(m_heights.rowAt(m_offset)); row < n; ++row) {
        const double top = rowTopY(row);
        if (top + m_heights.height(row) < 0)
            break;
        const QRectF rect(0, top, width, m_heights.height(row));
        // Rows outside what needs painting (one row whose picture arrived) are left alone; one
        // that draws into it from beside (a hat) is painted too.
        if (!drawnRect(row).intersects(event->rect()))
            continue;
        const ChatRowContent &content = m_model.content(row);
        // Names the row being drawn for as long as the painter works on it; cleared after the
        // loop.
        m_paintingRowId = content.id;
        if (!m_highlightId.isEmpty() && content.id == m_highlightId) {
            // The wash follows the fade; the row keeps its revision, so its layout is reused.
            ChatRowContent washed = content;
            washed.highlighted = m_highlightLevel > 0;
            washed.highlightLevel = m_highlightLevel;
            m_painter->paint(p, washed, rect, selectionOf(row));
            continue;
        }
        m_painter->paint(p, content, rect, selectionOf(row));
    }
    m_paintingRowId.clear();
}

void ChatListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The order matters: the rows are noted with their old heights, then measured at the new
    // width. The anchor is applied even if nothing was measured, because a new viewport height
    // alone changes the largest offset, the bar and the pinned place.
    holdAnchor();
    measureAround();
    applyAnchor();
    placeJumpButton();
}

// ---- selection ----------------------------------------------------------------------------------

bool ChatListView::dragSelectionAllowed() const
{
    // Goes by the width of the whole window, not of this list.
    return window()->width() >= kWideWindowPx;
}

// Finds the text position under a point of the viewport. With nearest set, as during a drag, a
// point beyond the list counts for its oldest or newest row; a hit on anything but text gives
// none.
std::optional<ChatListView::EndPoint> ChatListView::endPointAt(QPointF pos, bool nearest)
{
    int row = rowAtY(pos.y());
    if (row < 0 && nearest && m_heights.count() > 0) {
        // Above the oldest row or below the newest: the nearest end of the list.
        row = pos.y() < rowTopY(int(m_heights.count()) - 1) ? int(m_heights.count()) - 1 : 0;
    }
    if (row < 0)
        return std::nullopt;
    const ChatRowContent &content = m_model.content(row);
    // The painter works in the row's own coordinates, so the row's top is taken off.
    const ChatRowHit hit = m_painter->hitTest(content, viewport()->width(), pos - QPointF(0, rowTopY(row)), nearest);
    if (hit.kind != ChatRowHit::Kind::text)
        return std::nullopt;
    return EndPoint{content.id, hit.part, hit.offset};
}

// Ends are kept by id and turned into a list index only when needed, so messages coming in do not
// shift the selection. If the message of either end is gone, the selection reads as empty.
std::optional<chat_selection::Point> ChatListView::pointOf(const EndPoint &end) const
{
    const int row = m_model.rowOfId(end.id);
    if (row < 0)
        return std::nullopt;
    return chat_selection::Point{m_model.messageIndex(row), end.part, end.offset};
}

bool ChatListView::hasSelection() const
{
    return !selectedText().isEmpty();
}

ChatRowSelection ChatListView::selectionOf(int row) const
{
    if (!m_selFrom || !m_selTo)
        return {};
    const auto from = pointOf(*m_selFrom);
    const auto to = pointOf(*m_selTo);
    if (!from || !to)
        return {};
    const ChatRowContent &c = m_model.content(row);
    if (c.system)
        return {};
    const int k = m_model.messageIndex(row);
    const chat_selection::RowTexts texts = m_painter->texts(c);
    ChatRowSelection s;
    // The author range is asked for only where the row draws an author line.
    if (!texts.author.isEmpty())
        s.author = chat_selection::rangeIn(*from, *to, k, chat_selection::Part::author, int(texts.author.size()));
    s.body = chat_selection::rangeIn(*from, *to, k, chat_selection::Part::body, int(texts.body.size()));
    return s;
}

QString ChatListView::selectedText() const
{
    if (!m_selFrom || !m_selTo)
        return {};
    const auto from = pointOf(*m_selFrom);
    const auto to = pointOf(*m_selTo);
    if (!from || !to)
        return {};
    // The transcript counts by message index, oldest first, while content wants a row, hence
    // rowOf. The ends are passed on in the order they were dragged, not sorted here.
    return chat_selection::transcript(
        *from, *to, [this](int index) { return m_painter->texts(m_model.content(m_model.rowOf(index))); });
}

void ChatListView::selectAll()
{
    const int n = m_model.rowCount();
    if (n == 0)
        return;
    const ChatRowContent &newest = m_model.content(0);
    // The last row is the oldest message, so the selection runs from there to the end of the
    // newest one's body.
    m_selFrom = EndPoint{m_model.idAt(n - 1), chat_selection::Part::author, 0};
    m_selTo = EndPoint{newest.id, chat_selection::Part::body, int(m_painter->texts(newest).body.size())};
    viewport()->update();
}

void ChatListView::clearSelection()
{
    m_selFrom.reset();
    m_selTo.reset();
    viewport()->update();
}

void ChatListView::copySelection() const
{
    const QString text = selectedText();
    // With nothing selected the clipboard keeps what it had.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void ChatListView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons leave the selection alone, so a right click can still copy it from the menu.
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPointF pos = event->position();
    const int row = rowAtY(pos.y());
    if (row >= 0) {
        const ChatRowContent &c = m_model.content(row);
        const ChatRowHit hit = m_painter->hitTest(c, viewport()->width(), pos - QPointF(0, rowTopY(row)), false);
        // Checked before the selection is cleared: a press on retry sends again and starts no
        // drag.
        if (hit.kind == ChatRowHit::Kind::retry) {
            m_model.source().retry(c.id);
            return;
        }
    }
    clearSelection();
    if (!dragSelectionAllowed())
        return;
    // Both ends start at the same point, so nothing is selected until the pointer moves. A press
    // beside the text starts no drag.
    if (const auto end = endPointAt(pos, false)) {
        m_selFrom = end;
        m_selTo = end;
        m_dragging = true;
    }
}

void ChatListView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // Where no text is found the last end stays.
    if (const auto end = endPointAt(event->position(), true)) {
        m_selTo = end;
        viewport()->update();
    }
}

void ChatListView::mouseReleaseEvent(QMouseEvent *event)
{
    // The place of the release still counts as the last step of the drag.
    if (m_dragging)
        mouseMoveEvent(event);
    m_dragging = false;
}

void ChatListView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ChatListView::contextMenuEvent(QContextMenuEvent *event)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("chat-menu"));
    // popup() returns while the menu is still open, so the menu lives on the heap and deletes
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const int row = rowAtY(event->pos().y());
    const ChatRowContent *content = row >= 0 ? &m_model.content(row) : nullptr;
    // Receivers put their own actions into the menu during this signal; the separator follows only
    // if one did. System rows and messages still being sent offer none.
    if (content && !content->system && !content->pending)
        Q_EMIT messageMenuRequested(menu, content->id);
    if (!menu->isEmpty())
        menu->addSeparator();
    QAction *copy = menu->addAction(i18n::tr(QStringLiteral("copy")), this, &ChatListView::copySelection);
    copy->setObjectName(QStringLiteral("copy"));
    copy->setEnabled(hasSelection());
    menu->addAction(i18n::tr(QStringLiteral("select_all")), this, &ChatListView::selectAll)
        ->setObjectName(QStringLiteral("select_all"));
    menu->popup(event->globalPos());
}

// ---- the jump button ----------------------------------------------------------------------------

void ChatListView::placeJumpButton()
{
    // The button is a child of the view, not of the viewport, so it is placed by the viewport's
    // geometry within the view and raised above it.
    const int x = viewport()->geometry().right() - JumpToNewestButton::kSize - JumpToNewestButton::kMargin;
    const int y = viewport()->geometry().bottom() - JumpToNewestButton::kSize - JumpToNewestButton::kMargin;
    m_jump->setGeometry(x, y, JumpToNewestButton::kSize, JumpToNewestButton::kSize);
    m_jump->raise();
}

// Takes count and visibility from the source, so it has to run after the source has heard of a
// change or a scroll.
void ChatListView::syncJumpButton()
{
    const ChatListSource &state = m_model.source();
    m_jump->setCount(state.unseenCount());
    m_jump->setVisible(state.scrolledAway());
    placeJumpButton();
}
