/*
 * Shows the discovery cards in one scrolling, self-painted widget: a trending row that moves
 * sideways above a grid that scrolls with the page. relayout turns the shared DiscoveryState into
 * m_cards, trending cards first, with rectangles in content coordinates; viewRect turns these into
 * viewport positions when needed. Painting, hit tests, the focus order and the id lookups are
 * worked out from that list, so it has to be rebuilt when the data, the flags or the width change.
 * Mouse and keyboard both end in press, which emits signals and leaves the action to the owner.
 * Timers move the rings and the flag and repaint just their areas, and they stop when there is
 * nothing to move.
 */
#include "features/servers/discovery_grid.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleHints>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

#include "core/l10n/translations.h"
#include "core/servers/discovery_card.h"
#include "core/servers/discovery_state.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "features/servers/discovery_pictures.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/spinner_animation.h"
#include "kit/desktop/reduced_motion.h"
#include "kit/theme/app_theme.h"

namespace discovery_ui {
namespace {

constexpr Glyph kFlame{0xef55};
constexpr int kArrow = 40;

// Used for layout, heading and the trending row's scroll range, so that the three agree on the
// edge.
int sidePadding(bool narrow)
{
    return narrow ? 12 : 24;
}

// The prefix shared by boxOf, accessibleIds and focusedZone; zones of a card append "/join",
// "/staff" or "/chip-N".
QString cardId(const Server &server)
{
    return QStringLiteral("server-card-") + server.id();
}

} // namespace

DiscoveryGrid::DiscoveryGrid(AppContext &app, SessionContext &session, discovery::DiscoveryState &state, QWidget *parent)
    : QAbstractScrollArea(parent), m_app(&app), m_session(&session), m_state(state),
      m_pictures(new DiscoveryPictures(app, session, this)), m_spinner(new kit::SpinnerAnimation(viewport()))
{
    setObjectName(QStringLiteral("discovery_grid"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only while a button is held, and hover, cursor and tips
    // would not work.
    viewport()->setMouseTracking(true);
    // paintArea fills the background itself.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    // A picture that changed repaints the cards on screen that show it: a playing icon its circle.
    connect(m_pictures, &DiscoveryPictures::changed, this, [this](const QString &url) {
        // Cards off screen need no repaint; they are painted from the current picture once they
        // scroll in. A changed banner repaints the whole card, which covers the icon too, hence
        // the else below.
        for (int i : visibleCards()) {
            const Placed &placed = m_cards[i];
            const QRect box = viewRect(placed);
            if (discovery::bannerUrlOf(placed.server) == url)
                viewport()->update(box);
            else if (discovery::iconUrlOf(placed.server) == url)
                viewport()->update(avatarRect(placed.size, box.size()).translated(box.topLeft()).toAlignedRect());
        }
    });
    m_trendingAnimation.setDuration(300);
    m_trendingAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_trendingAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Clamped at each step, because a relayout during the animation may have shortened the row
        // below the animation's end value.
        m_trendingOffset = std::clamp(value.toInt(), 0, trendingMaxOffset());
        viewport()->update(trendingBand());
    });
    m_ringTimer.setInterval(kRingTickMs);
    m_ringTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_ringTimer, &QTimer::timeout, this, [this] {
        // The rings advance by the time really passed, not by the timer's interval, so a late tick
        // does not slow them down.
        const qint64 now = m_ringClock.elapsed();
        tickRings(now - m_ringLastMs);
        m_ringLastMs = now;
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // The state learns the position and the range on each scroll. Other cards are on screen
        // now, so whether a ring has to turn is decided again.
        m_state.onScroll(value, maxScroll());
        syncRingTicker();
    });
    m_flagTimer.setInterval(kFlagTickMs);
    connect(&m_flagTimer, &QTimer::timeout, this, [this] {
        const qint64 now = m_ringClock.elapsed();
        tickFlag(now - m_flagLastMs);
        m_flagLastMs = now;
    });
    // One clock serves both tickers, each with its own last time. It has to run before relayout
    // below, which may start them.
    m_ringClock.start();
    m_prepareTimer.setSingleShot(true);
    // A zero interval fires once the pending events are done. Starting it again while it waits
    // only restarts it, so several paints in a row lead to one run.
    m_prepareTimer.setInterval(0);
    connect(&m_prepareTimer, &QTimer::timeout, this, [this] { prepareAhead(); });
    relayout();
}

DiscoveryGrid::~DiscoveryGrid() = default;

// Returns early on an equal set, since a relayout hashes each server's data and repaints the view.
void DiscoveryGrid::setJoined(const QSet<QString> &ids)
{
    if (ids == m_joined)
        return;
    m_joined = ids;
    relayout();
}

void DiscoveryGrid::setStaff(bool staff)
{
    if (staff == m_staff)
        return;
    m_staff = staff;
    relayout();
}

// Rebuilds the card list and the figures that depend on it. The order matters: the trending cards
// and their count first, then the grid, the content height, the offset's limits and last the
// scroll bar.
void DiscoveryGrid::relayout()
{
    const bool narrow = isNarrow();
    const int pad = sidePadding(narrow);
    const int width = viewport()->width();
    m_cards.clear();
    // Names a card's look by its server, size, flags and data. A joined server on a regular 250 by
    // 218 card gives its id, then "|0|250x218|1000|" and the hash of its JSON; the four digits are
    // joined, banned, full and staff. When one of these changes, the key changes too.
    const auto keyOf = [this](const Server &server, CardSize size, QSize box) {
        return server.id() + QLatin1Char('|') + QString::number(int(size)) + QLatin1Char('|') +
               QString::number(box.width()) + QLatin1Char('x') + QString::number(box.height()) + QLatin1Char('|') +
               QString::number(m_joined.contains(server.id())) + QString::number(m_state.isBanned(server.id())) +
               QString::number(m_state.isFull(server.id())) + QString::number(m_staff) + QLatin1Char('|') +
               QString::number(qHash(QString::fromStdString(server.toJson().dump())));
    };
    int y = 0;
    m_trendingCount = 0;
    if (m_state.showTrending()) {
        const int cardWidth = narrow ? kFeaturedWidthNarrow : kFeaturedWidth;
        const int rowHeight = narrow ? kTrendingHeightNarrow : kTrendingHeight;
        const CardSize size = narrow ? CardSize::featuredDense : CardSize::featured;
        const int top = kHeadingHeight + kHeadingGap;
        // The row may run past the viewport's right edge: with 300 px cards they start at 24, 336,
        // 648 and so on. The sideways offset is applied later, in viewRect.
        int x = pad;
        for (const Server &server : m_state.trending()) {
            const QRect rect(x, top, cardWidth, rowHeight);
            m_cards.append({server, true, rect, size, keyOf(server, size, rect.size())});
            x += cardWidth + kGridSpacing;
        }
        // Cards below this index are the trending ones, the others the grid; other methods rely on
        // that split.
        m_trendingCount = int(m_cards.size());
        y = top + rowHeight + kAfterTrending;
    }
    m_gridTop = y;
    // At least 1, so that a viewport without width does not lead to a negative column.
    const int usable = std::max(1, width - 2 * pad);
    int columns = 1;
    int columnWidth = usable;
    // Rounding up keeps a column at 250 px or less. With 1000 px usable, 1012 / 262 rounds up to 4
    // columns of (1000 - 36) / 4 = 241 px. Under 420 px one column takes the full width.
    if (usable >= 420) {
        columns = std::max(1, int(std::ceil(double(usable + kGridSpacing) / (kGridColumnMax + kGridSpacing))));
        columnWidth = (usable - (columns - 1) * kGridSpacing) / columns;
    }
    const QList<Server> grid = m_state.gridServers();
    for (int i = 0; i < grid.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const QRect rect(pad + column * (columnWidth + kGridSpacing), y + row * (kGridCardHeight + kGridSpacing),
                         columnWidth, kGridCardHeight);
        m_cards.append({grid[i], false, rect, CardSize::regular, keyOf(grid[i], CardSize::regular, rect.size())});
    }
    // Division rounded up: 9 servers in 4 columns need 3 rows. They take 3 * 230 - 12 = 678 px, as
    // no gap follows the last row.
    const int rows = (int(grid.size()) + columns - 1) / columns;
    int bottom = y + (rows > 0 ? rows * (kGridCardHeight + kGridSpacing) - kGridSpacing : 0);
    if (m_state.isLoadingMore())
        bottom += kFooter;
    m_contentHeight = bottom + 24;
    // Has to come after the cards and their count are set, because trendingMaxOffset reads both.
    m_trendingOffset = std::clamp(m_trendingOffset, 0, trendingMaxOffset());
    // One animation turns the footer's spinner and the ones on join buttons, so it runs if either
    // is needed.
    m_spinner->setWanted(m_state.isLoadingMore() ||
                         std::any_of(m_cards.cbegin(), m_cards.cend(),
                                     [this](const Placed &c) { return m_state.isJoining(c.server.id()); }));
    // The hovered card is kept as an index, which may lie past the end of a shorter list.
    if (m_hovered >= int(m_cards.size()))
        m_hovered = -1;
    // A smaller range can move the scroll bar's value at once and so call the valueChanged handler
    // from here. By now the cards and the height are complete, so that handler sees a consistent
    // layout.
    syncScrollBar();
    syncRingTicker();
    viewport()->update();
}

int DiscoveryGrid::maxScroll() const
{
    return std::max(0, m_contentHeight - viewport()->height());
}

// The furthest the row can move, so that its last card ends one side padding before the viewport's
// edge.
int DiscoveryGrid::trendingMaxOffset() const
{
    if (m_trendingCount == 0)
        return 0;
    const int pad = sidePadding(isNarrow());
    // QRect::right() is the last pixel inside, hence the + 1. A last card at 648, 300 px wide,
    // gives 947 + 1 + 24 = 972, so a viewport of 800 can move the row by 172.
    const int right = m_cards[m_trendingCount - 1].rect.right() + 1 + pad;
    return std::max(0, right - viewport()->width());
}

void DiscoveryGrid::syncScrollBar()
{
    verticalScrollBar()->setRange(0, maxScroll());
    verticalScrollBar()->setPageStep(viewport()->height());
}

// The row's strip in viewport coordinates, as wide as the viewport and widened above and below by
// the glow. It is used as the clip for trending cards and as the area for drag and wheel; without
// trending cards it is empty.
QRect DiscoveryGrid::trendingBand() const
{
    if (m_trendingCount == 0)
        return {};
    const QRect first = m_cards.first().rect;
    return QRect(0, first.top() - verticalScrollBar()->value() - brazle::glowMargin(true), viewport()->width(),
                 first.height() + 2 * brazle::glowMargin(true));
}

// Content to viewport coordinates: both kinds of card follow the scroll bar, and a trending card
// also moves left by the row's offset.
QRect DiscoveryGrid::viewRect(const Placed &placed) const
{
    return placed.rect.translated(placed.trending ? -m_trendingOffset : 0, -verticalScrollBar()->value());
}

// The flags are read at the moment of the call, not stored with the card, so a join that starts
// shows with the next repaint of the card. The values follow the field order of CardInput.
CardInput DiscoveryGrid::inputOf(const Placed &placed) const
{
    const QString &id = placed.server.id();
    return CardInput{placed.server, m_joined.contains(id), m_state.isJoining(id), m_state.isBanned(id),
                     m_state.isFull(id), m_staff, placed.size};
}

// Indexes in ascending order of the cards that touch the viewport, even by one pixel. They hold
// until the next relayout.
QList<int> DiscoveryGrid::visibleCards() const
{
    QList<int> out;
    const QRect view = viewport()->rect();
    for (int i = 0; i < m_cards.size(); ++i)
        if (viewRect(m_cards[i]).intersects(view))
            out.append(i);
    return out;
}

// The zones of one card in viewport coordinates. The kinds used across this class are 0 the card
// itself, 1 join, 2 staff, 3 a chip, 4 and 5 the arrows back and forward, and -1 a spot that takes
// no tap.
QList<DiscoveryGrid::Hit> DiscoveryGrid::hitsOf(int card) const
{
    QList<Hit> out;
    const Placed &placed = m_cards[card];
    const QRect box = viewRect(placed);
    const CardInput input = inputOf(placed);
    for (const CardZone &zone : cardZones(input, box.size())) {
        const int kind = zone.kind == CardZone::Kind::join ? 1 : zone.kind == CardZone::Kind::staff ? 2 : 3;
        out.append({card, kind, zone.chip, zone.box.translated(box.topLeft()), zone.tip});
    }
    // Added last because it covers the whole card: a search for the first match would otherwise
    // find it before the buttons. A card that does not open has no such hit.
    if (discovery::cardOpens(input.member, input.banned))
        out.append({card, 0, -1, box, {}});
    return out;
}

// An arrow exists only while the row can still move its way, so at either end one of them is gone,
// and a row that fits has none. A narrow view has none either.
QList<DiscoveryGrid::Hit> DiscoveryGrid::arrowHits() const
{
    QList<Hit> out;
    if (isNarrow() || m_trendingCount == 0)
        return out;
    const QRect band = trendingBand();
    if (m_trendingOffset > 0)
        out.append({-1, 4, -1, QRect(4, band.center().y() - kArrow / 2, kArrow, kArrow), {}});
    if (m_trendingOffset < trendingMaxOffset())
        out.append({-1, 5, -1, QRect(viewport()->width() - 4 - kArrow, band.center().y() - kArrow / 2, kArrow, kArrow),
                    {}});
    return out;
}

// The zones in the order Tab walks through them, including cards that are scrolled away. m_focus
// is a position in this list, which is built afresh on each call, so users check it against the
// list's size.
QList<DiscoveryGrid::Hit> DiscoveryGrid::focusOrder() const
{
    QList<Hit> out;
    const bool arrows = !isNarrow() && m_trendingCount > 0;
    for (int i = 0; i < m_cards.size(); ++i) {
        if (arrows && i == 0 && m_trendingOffset > 0) {
            const QRect band = trendingBand();
            out.append({-1, 4, -1, QRect(4, band.center().y() - kArrow / 2, kArrow, kArrow), {}});
        }
        // hitsOf puts the card last for the pointer's sake; here it has to come first, so the list
        // is read twice.
        const QList<Hit> hits = hitsOf(i);
        // The card itself first, then its buttons.
        for (auto it = hits.crbegin(); it != hits.crend(); ++it)
            if (it->kind == 0)
                out.append(*it);
        for (const Hit &hit : hits)
            if (hit.kind != 0)
                out.append(hit);
        // The forward arrow follows the last trending card, and the back arrow came before the
        // first, so the keyboard meets them where the eye does.
        if (arrows && i == m_trendingCount - 1 && m_trendingOffset < trendingMaxOffset()) {
            const QRect band = trendingBand();
            out.append({-1, 5, -1, QRect(viewport()->width() - 4 - kArrow, band.center().y() - kArrow / 2, kArrow, kArrow),
                        {}});
        }
    }
    return out;
}

// Finds the topmost thing under the pointer: the arrows lie over the cards, so they are asked
// first. A spot on a card without a zone still returns the card's index with kind -1, which hover
// needs.
std::optional<DiscoveryGrid::Hit> DiscoveryGrid::hitAt(const QPoint &pos) const
{
    for (const Hit &hit : arrowHits())
        if (hit.box.contains(pos))
            return hit;
    for (int i : visibleCards()) {
        if (!viewRect(m_cards[i]).contains(pos))
            continue;
        for (const Hit &hit : hitsOf(i))
            if (hit.box.contains(pos))
                return hit;
        // The clan's flag takes no tap; it names the clan.
        const QRect card = viewRect(m_cards[i]);
        const QRect flag = clanFlagRect(inputOf(m_cards[i]), card.size()).toAlignedRect().translated(card.topLeft());
        // The flag's tip is reached only if no zone took the pointer; on a card that opens, the
        // hit of kind 0 covers the whole card and is returned before this.
        if (flag.contains(pos))
            return Hit{i, -1, -1, flag, discovery::clanLabelOf(m_cards[i].server)};
        return Hit{i, -1, -1, card, {}}; // the card, taking no tap
    }
    return std::nullopt;
}

// Carries out a hit from the mouse or the keyboard. Kinds 4 and 5 carry no card, so they are
// handled before the index is checked.
void DiscoveryGrid::press(const Hit &hit)
{
    if (hit.kind == 4 || hit.kind == 5) {
        // A step is 80 percent of the viewport, 800 px of 1000, so some of the cards stay in
        // sight. scrollTrending clamps a step that goes too far.
        const int step = int(0.8 * viewport()->width());
        scrollTrending(m_trendingOffset + (hit.kind == 5 ? step : -step), true);
        return;
    }
    if (hit.card < 0 || hit.card >= m_cards.size())
        return;
    // A copy, not a reference: a slot may change the state and cause a relayout, which clears
    // m_cards while the signal is still being handled.
    const Server server = m_cards[hit.card].server;
    switch (hit.kind) {
    case 0:
        Q_EMIT openRequested(server.id());
        break;
    case 1:
        Q_EMIT joinRequested(server);
        break;
    case 2:
        Q_EMIT staffRequested(server);
        break;
    case 3: {
        // The hit carries only an index, so the chips are built again, and the index is checked
        // against the fresh list.
        const QList<discovery::CardChip> chips = discovery::cardChips(server);
        if (hit.chip < 0 || hit.chip >= chips.size())
            break;
        const discovery::CardChip chip = chips[hit.chip];
        if (chip.kind == discovery::CardChip::Kind::category)
            Q_EMIT categoryTapped(chip.value);
        else if (chip.kind == discovery::CardChip::Kind::tag)
            Q_EMIT tagTapped(chip.value);
        break;
    }
    default:
        break;
    }
}

// Moves the row to an offset, clamped to its range. Drags and the wheel pass false, so that the
// row follows the hand directly.
void DiscoveryGrid::scrollTrending(int to, bool animated)
{
    to = std::clamp(to, 0, trendingMaxOffset());
    // A running animation would go on writing its own offsets over the new one.
    m_trendingAnimation.stop();
    if (!animated || desktop::reducedMotion()) {
        m_trendingOffset = to;
        viewport()->update();
        return;
    }
    m_trendingAnimation.setStartValue(m_trendingOffset);
    m_trendingAnimation.setEndValue(to);
    m_trendingAnimation.start();
}

// The reverse of focusedZone: from an id to the box in viewport coordinates, which may lie off
// screen. It gives nothing for an unknown id or for a zone that is not there at the moment.
std::optional<QRect> DiscoveryGrid::boxOf(const QString &id) const
{
    if (id == QLatin1String("discovery_trending_back") || id == QLatin1String("discovery_trending_forward")) {
        const int kind = id.endsWith(QLatin1String("back")) ? 4 : 5;
        for (const Hit &hit : arrowHits())
            if (hit.kind == kind)
                return hit.box;
        return std::nullopt;
    }
    for (int i = 0; i < m_cards.size(); ++i) {
        const QString base = cardId(m_cards[i].server);
        if (id == base)
            return viewRect(m_cards[i]);
        // The slash is part of the comparison, so that the id of one server does not match a
        // longer id that merely begins with it.
        if (!id.startsWith(base + QLatin1Char('/')))
            continue;
        const QString zone = id.mid(base.size() + 1);
        for (const Hit &hit : hitsOf(i)) {
            if ((zone == QLatin1String("join") && hit.kind == 1) || (zone == QLatin1String("staff") && hit.kind == 2) ||
                (hit.kind == 3 && zone == QStringLiteral("chip-%1").arg(hit.chip)))
                return hit.box;
        }
        // The card was found but has no such zone, so the search ends here; if a server stood in
        // both lists, its trending card would decide.
        return std::nullopt;
    }
    return std::nullopt;
}

// Covers the cards that are scrolled away too, in layout order.
QStringList DiscoveryGrid::accessibleIds() const
{
    QStringList out;
    for (const Placed &placed : m_cards)
        out << cardId(placed.server);
    return out;
}

QString DiscoveryGrid::tipAt(const QPoint &pos) const
{
    const std::optional<Hit> hit = hitAt(pos);
    return hit ? hit->tip : QString();
}

// Gives the names that boxOf understands. A focus position past the end of the list yields an
// empty string, as does having none.
QString DiscoveryGrid::focusedZone() const
{
    const QList<Hit> order = focusOrder();
    if (m_focus < 0 || m_focus >= order.size())
        return {};
    const Hit &hit = order[m_focus];
    if (hit.kind == 4)
        return QStringLiteral("discovery_trending_back");
    if (hit.kind == 5)
        return QStringLiteral("discovery_trending_forward");
    const QString base = cardId(m_cards[hit.card].server);
    switch (hit.kind) {
    case 1:
        return base + QStringLiteral("/join");
    case 2:
        return base + QStringLiteral("/staff");
    case 3:
        return base + QStringLiteral("/chip-%1").arg(hit.chip);
    default:
        return base;
    }
}

// ---- the rings

QRegion DiscoveryGrid::ringRegion() const
{
    // Collects the thin strips in which the rings turn, so that a tick repaints these and not the
    // insides of the cards.
    QRegion region;
    const QRect band = trendingBand();
    for (int i : visibleCards()) {
        if (!m_cards[i].server.brazled())
            continue;
        // The ring's outer bounds less a rectangle 5 px further in leave a frame of 5 px.
        const QRect outer = brazle::borderBounds(QRectF(viewRect(m_cards[i]))).toAlignedRect();
        QRegion ring = QRegion(outer).subtracted(QRegion(outer.adjusted(5, 5, -5, -5)));
        // The rounded corners reach further in.
        for (const QRect &corner : {QRect(outer.topLeft(), QSize(18, 18)),
                                    QRect(outer.topRight() - QPoint(17, 0), QSize(18, 18)),
                                    QRect(outer.bottomLeft() - QPoint(0, 17), QSize(18, 18)),
                                    QRect(outer.bottomRight() - QPoint(17, 17), QSize(18, 18))})
            ring += corner;
        // A trending ring must not ask for a repaint outside the row's strip, where the card
        // itself is clipped away.
        if (m_cards[i].trending)
            ring &= QRegion(band.adjusted(0, 0, 0, 0));
        region += ring;
    }
    return region & QRegion(viewport()->rect());
}

void DiscoveryGrid::tickRings(qint64 ms)
{
    if (desktop::reducedMotion()) {
        m_turn = brazle::kRestingTurn;
    } else {
        // A turn runs from 0 to just under 1 and wraps: half a period after 0.75 it is at 0.25.
        m_turn = std::fmod(m_turn + double(ms) / brazle::kPeriodMs, 1.0);
    }
    const QRegion region = ringRegion();
    if (!region.isEmpty())
        viewport()->update(region);
}

// Starts or stops the ring timer to match what can be seen. It has to be called after anything
// that changes the cards on screen, the window's activity or the visibility; calling it without a
// change does no harm.
void DiscoveryGrid::syncRingTicker()
{
    // The cards are searched only if this holds, which spares the work for a hidden or inactive
    // window.
    bool wanted = !desktop::reducedMotion() && isVisible() && window()->isActiveWindow();
    if (wanted) {
        const QList<int> shown = visibleCards();
        wanted = std::any_of(shown.cbegin(), shown.cend(), [this](int i) { return m_cards[i].server.brazled(); });
    }
    if (desktop::reducedMotion())
        m_turn = brazle::kRestingTurn;
    if (wanted && !m_ringTimer.isActive()) {
        // Taken anew on each start, so that the pause does not count as passed time and make the
        // rings jump.
        m_ringLastMs = m_ringClock.elapsed();
        m_ringTimer.start();
    } else if (!wanted && m_ringTimer.isActive()) {
        m_ringTimer.stop();
    }
    // The flag's ticker is reviewed on the same occasions.
    syncFlagTicker();
}

// ---- painting

void DiscoveryGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    const QRegion region = event->region();
    m_bodies.nextPaint();
    m_icons.nextPaint();
    // A ring tick paints the rings only, a flag's step the flag; what plays follows full paints.
    const bool flagStep = m_flagTimer.isActive() && flagBox().contains(region.boundingRect());
    // One rectangle counts as a full paint unless it is a step of the flag; several rectangles
    // count only if they span the viewport.
    const bool full = !flagStep && (region.boundingRect().contains(viewport()->rect()) || region.rectCount() == 1);
    QSet<QString> shownPictures;
    QSet<QString> *shown = full ? &shownPictures : nullptr;
    const QList<int> visible = visibleCards();
    if (region.rectCount() <= 1) {
        p.setClipRect(region.boundingRect());
        paintArea(p, region.boundingRect(), visible, shown);
    } else {
        // A region of many rectangles (a ring tick) is painted a rectangle at a time: under a
        // clip of one rectangle the engine blends pictures and fills straight away, where a
        // complex clip sends every draw through spans that it splits over its thread pool.
        for (const QRect &rect : region) {
            p.setClipRect(rect);
            paintArea(p, rect, visible, shown);
        }
    }
    // Has to follow the painting, which fills the set of pictures in use. The preparing work is
    // left to the timer so that it does not delay this paint.
    if (full) {
        m_pictures->setVisible(shownPictures);
        m_prepareTimer.start();
    }
}

// Paints what touches `area`, from the background up to the focus outline. It may run several
// times in one paint event, so it must give the same picture for a spot whichever rectangle it
// comes in.
void DiscoveryGrid::paintArea(QPainter &p, const QRect &area, const QList<int> &visible, QSet<QString> *shownPictures)
{
    p.fillRect(area, AppColors::background());
    const int scroll = verticalScrollBar()->value();
    if (m_trendingCount > 0 && area.top() < kHeadingHeight - scroll) {
        p.save();
        const QRect heading(sidePadding(isNarrow()), -scroll, viewport()->width(), kHeadingHeight);
        glyph::paint(&p, QRectF(heading.left(), heading.top() + 4, 20, 20), kFlame, 20, AppColors::primary());
        p.setFont(TextStyleSpec{16, 700}.font());
        p.setPen(AppColors::onSurface());
        p.drawText(heading.adjusted(26, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, i18n::tr(QStringLiteral("trending_now")));
        p.restore();
    }
    const QRect band = trendingBand();
    for (int i : visible) {
        const Placed &placed = m_cards[i];
        // A card's paint reaches past it by its glow, or by its shadow.
        const int margin = placed.server.brazled() ? brazle::glowMargin(true) : 8;
        // The wider box is needed for neighbours: a card just outside the area may still throw its
        // shadow or glow into it.
        if (!area.intersects(viewRect(placed).adjusted(-margin, -margin, margin, margin)))
            continue;
        if (placed.trending) {
            p.save();
            // This clip replaces the one set in paintEvent, so the area has to be part of it.
            // Otherwise the card would be painted over parts that were not cleared.
            p.setClipRect(area.intersected(band));
            paintCard(p, i, area);
            p.restore();
        } else {
            paintCard(p, i, area);
        }
        if (shownPictures)
            *shownPictures << discovery::iconUrlOf(placed.server) << discovery::bannerUrlOf(placed.server);
    }
    // The arrows of the trending row.
    for (const Hit &hit : arrowHits()) {
        if (!area.intersects(hit.box))
            continue;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::divider(), 1));
        p.setBrush(AppColors::cardBackground());
        p.drawEllipse(QRectF(hit.box).adjusted(0.5, 0.5, -0.5, -0.5));
        glyph::paint(&p, hit.box, hit.kind == 4 ? glyphs::chevronLeft : glyphs::chevronRight, 24, AppColors::onSurface());
        p.restore();
    }
    if (m_state.isLoadingMore()) {
        // m_contentHeight less 24 and kFooter is the lower edge of the grid; the spinner starts 24
        // px below that.
        const int top = m_contentHeight - 24 - kFooter - scroll + 24;
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::primary(), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(viewport()->width() / 2.0 - 16, top, 32, 32).adjusted(2, 2, -2, -2),
                  int(-m_spinner->phase() * 360 * 16), 270 * 16);
        p.restore();
    }
    // The keyboard's zone.
    const QList<Hit> order = hasFocus() && m_focus >= 0 ? focusOrder() : QList<Hit>();
    // The outline needs both the widget's focus and a valid position, since the list may have
    // become shorter since m_focus was set.
    if (m_focus >= 0 && m_focus < order.size()) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::primary(), 2));
        p.setBrush(Qt::NoBrush);
        const Hit &hit = order[m_focus];
        // The whole card gets its own corner radius; smaller zones get half their height, at most
        // 12: a 36 px button would give 18 and gets 12.
        const qreal radius = hit.kind == 0 ? kCardRadius : std::min(hit.box.height() / 2.0, 12.0);
        p.drawRoundedRect(QRectF(hit.box).adjusted(-2, -2, 2, 2), radius, radius);
        p.restore();
    }
}

// ---- input

void DiscoveryGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The column width follows the viewport, so bodies painted for the old size are dropped before
    // the new layout.
    m_bodies.clear();
    relayout();
    // Has to come after relayout, as it passes the new scroll range on.
    m_state.fillViewport(maxScroll());
}

// Nothing is shifted here: the positions come from the scroll bar's value during painting, so a
// repaint is enough.
void DiscoveryGrid::scrollContentsBy(int, int)
{
    viewport()->update();
}

void DiscoveryGrid::setHovered(int card)
{
    if (card == m_hovered)
        return;
    // The glow reaches past the card, so the repaint has to as well. Both the card left and the
    // one entered are repainted, and an index of -1 or one past the end is skipped.
    const int margin = brazle::glowMargin(true) + 4;
    for (int i : {m_hovered, card})
        if (i >= 0 && i < m_cards.size())
            viewport()->update(viewRect(m_cards[i]).adjusted(-margin, -margin, margin, margin));
    m_hovered = card;
    syncFlagTicker();
}

void DiscoveryGrid::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_dragFrom && (event->buttons() & Qt::LeftButton)) {
        const int dx = pos.x() - m_dragFrom->x();
        // Small moves still count as a click. Once past the system's drag distance, the gesture
        // stays a drag, even if the pointer comes back.
        if (std::abs(dx) > QGuiApplication::styleHints()->startDragDistance())
            m_dragged = true;
        if (m_dragged) {
            // Counted from the offset at the press, not from the last move, so rounding and
            // clamping do not add up. Pressed at offset 200 and moved 50 px to the left, the row
            // stands at 250.
            scrollTrending(m_dragOffset - dx, false);
            return;
        }
    }
    const std::optional<Hit> hit = hitAt(pos);
    // A spot without a tap still hovers its card, while the cursor below turns into a hand only
    // for kinds from 0 up.
    setHovered(hit ? hit->card : -1);
    viewport()->setCursor(hit && hit->kind >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (hit && !hit->tip.isEmpty())
        QToolTip::showText(event->globalPosition().toPoint(), hit->tip, viewport(), hit->box);
    else
        QToolTip::hideText();
}

void DiscoveryGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    // Only remembered here; the action waits for the release, because the press may turn into a
    // drag.
    m_pressed = hitAt(pos);
    m_dragged = false;
    m_dragFrom.reset();
    // A drag may begin on a card or one of its buttons as well as between the cards.
    if (trendingBand().contains(pos) && m_trendingCount > 0) {
        m_dragFrom = pos;
        m_dragOffset = m_trendingOffset;
    }
    setFocus(Qt::MouseFocusReason);
}

void DiscoveryGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    const std::optional<Hit> released = hitAt(event->position().toPoint());
    // Copied and reset before acting, so that the next press starts clean whatever the slots
    // behind press() do.
    const std::optional<Hit> pressed = m_pressed;
    const bool dragged = m_dragged;
    m_pressed.reset();
    m_dragFrom.reset();
    m_dragged = false;
    if (dragged || !pressed || !released || pressed->kind < 0)
        return;
    // The release has to land on the zone that was pressed; moving off a button before letting go
    // cancels the click.
    if (pressed->card != released->card || pressed->kind != released->kind || pressed->chip != released->chip)
        return;
    press(*released);
}

void DiscoveryGrid::wheelEvent(QWheelEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QPoint delta = event->angleDelta();
    if (trendingBand().contains(pos) && m_trendingCount > 0 &&
        (delta.x() != 0 || (event->modifiers() & Qt::ShiftModifier))) {
        // Sideways movement wins; with Shift held, an ordinary wheel moves the row instead. A
        // delta of -120 moves it 120 px forward. A plain vertical turn over the row still scrolls
        // the page.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        scrollTrending(m_trendingOffset - step, false);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void DiscoveryGrid::leaveEvent(QEvent *event)
{
    setHovered(-1);
    QAbstractScrollArea::leaveEvent(event);
}

// Qt asks this before it moves the focus with Tab. As long as a zone is left in that direction the
// focus stays inside; after that the base class passes it to the next widget.
bool DiscoveryGrid::focusNextPrevChild(bool next)
{
    return moveFocus(next) || QAbstractScrollArea::focusNextPrevChild(next);
}

// Moves one zone on or back and reports whether there was one. Starting from -1, going forward
// reaches zone 0, while going back finds nothing.
bool DiscoveryGrid::moveFocus(bool next)
{
    const int count = int(focusOrder().size());
    if (count == 0)
        return false;
    const int to = m_focus + (next ? 1 : -1);
    // With 5 zones, going forward from 4 gives 5. The position is then cleared and false returned,
    // so the focus can leave, and a later Tab begins at the first zone again.
    if (to < 0 || to >= count) {
        m_focus = -1;
        viewport()->update();
        return false;
    }
    m_focus = to;
    // Keep the zone on screen.
    const QRect box = focusOrder()[m_focus].box;
    // Scrolls just far enough, with 8 px to spare: a box at -30 with the bar at 200 moves it to
    // 162. A box ending at 650 in a 600 px viewport moves it to 258.
    if (box.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + box.top() - 8);
    else if (box.bottom() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + box.bottom() - viewport()->height() + 8);
    viewport()->update();
    return true;
}

void DiscoveryGrid::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        const QList<Hit> order = focusOrder();
        // Without a valid zone the key goes on to the base class, as other keys do.
        if (m_focus >= 0 && m_focus < order.size()) {
            press(order[m_focus]);
            event->accept();
            return;
        }
    }
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        if (moveFocus(event->key() == Qt::Key_Tab)) {
            event->accept();
            return;
        }
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void DiscoveryGrid::focusOutEvent(QFocusEvent *event)
{
    // The outline is painted only with focus, so it has to be cleared. m_focus itself is kept, and
    // the outline returns to the same position with the focus.
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void DiscoveryGrid::changeEvent(QEvent *event)
{
    // The rings turn only in the active window, so gaining or losing that state starts or stops
    // the timer.
    if (event->type() == QEvent::ActivationChange)
        syncRingTicker();
    // The kept bodies contain translated texts, fonts and colours, which these events may change.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange)
        m_bodies.clear();
    QAbstractScrollArea::changeEvent(event);
}

bool DiscoveryGrid::viewportEvent(QEvent *event)
{
    // Put off until the event has been handled, so that isVisible() reports the new state. With
    // `this` as context, the call is dropped if the grid is gone by then.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        QTimer::singleShot(0, this, [this] { syncRingTicker(); });
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace discovery_ui
