/*
 * Lays out and paints the screen shares of a room and handles the mouse on them without child
 * widgets: a tile is just an entry in m_tiles. relayout rebuilds that list from the sharers and
 * the focus held by StreamWatch, and painting, tool tips and clicks then work from the same
 * rectangles. A click changes StreamWatch or emits a signal, and when StreamWatch reports a change
 * the tiles are laid out and painted again. Pictures are pulled from ShareFrames while painting,
 * and a new frame repaints just its own tile. Both objects are held by QPointer and may be absent,
 * so they are tested before use.
 */
#include "features/voice/voice_share_area.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/voice_view/member_video.h"
#include "core/voice_view/room_screen.h"
#include "core/voice_view/share_frames.h"
#include "features/voice/voice_room_paint.h"

using namespace voice_view;

namespace {

constexpr int kPad = 8;
// Height and width of a strip tile in pixels. They are fixed, so the focused tile gets whatever
// height is left.
constexpr int kStripHeight = 110;
constexpr int kStripTile = 190;
constexpr int kGridInset = 4;
constexpr int kBarButton = 32;
constexpr int kBarInset = 6;

constexpr Glyph kPopOutGlyph{0xe8aa};     // picture_in_picture
constexpr Glyph kFullScreenGlyph{0xe5d0}; // fullscreen
constexpr Glyph kPauseGlyph{0xe034};

// The order here is the order of the buttons in the bar, from left to right. actionRect takes a
// button's place from its index, and paintPlaying spans the bar's backdrop from the first entry to
// the last.
constexpr TileAction kActions[] = {TileAction::mute, TileAction::volume, TileAction::popOut, TileAction::fullScreen,
                                   TileAction::stopWatching};

// Gives the translation key of the tip, not the text itself; event() passes it through i18n::tr.
QString actionTip(TileAction action)
{
    switch (action) {
    case TileAction::mute: return QStringLiteral("stream_mute");
    case TileAction::volume: return QStringLiteral("stream_volume");
    case TileAction::popOut: return QStringLiteral("stream_pop_out");
    case TileAction::fullScreen: return QStringLiteral("full_screen");
    case TileAction::stopWatching: return QStringLiteral("stream_stop_watching");
    }
    return {};
}

// The picture fitted inside `box` without cropping.
QRectF contained(QSizeF picture, const QRectF &box)
{
    // A size with a zero side has no proportions to keep, so the whole box is used.
    if (picture.isEmpty())
        return box;
    // A 1920 by 1080 picture in a 400 by 400 box becomes 400 by 225, centred with 87.5 px free
    // above and below.
    const QSizeF fitted = picture.scaled(box.size(), Qt::KeepAspectRatio);
    return {box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
            fitted.height()};
}

} // namespace

VoiceShareArea::VoiceShareArea(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("voice-share-area"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Without tracking, Qt sends move events only while a button is held, and the hover bar would
    // not follow the pointer.
    setMouseTracking(true);
}

// sharers and names are parallel lists: nameOf finds a name by the sharer's index, so both must
// come in the same order.
void VoiceShareArea::setShares(const QStringList &sharers, const QStringList &names, const QString &own,
                               StreamWatch *watch)
{
    m_sharers = sharers;
    m_names = names;
    m_own = own;
    // The connection is replaced only for a different watch. Connecting on each call would stack
    // up handlers and lay the tiles out several times per change.
    if (watch != m_watch) {
        disconnect(m_watchChanged);
        m_watch = watch;
        // The focus lives in the watch and decides the arrangement, so a change there needs a new
        // layout and not just a repaint.
        if (m_watch)
            m_watchChanged = connect(m_watch, &StreamWatch::changed, this, [this] {
                relayout();
                update();
            });
    }
    relayout();
    update();
}

void VoiceShareArea::setFrames(ShareFrames *frames)
{
    if (frames == m_frames)
        return;
    disconnect(m_framesChanged);
    m_frames = frames;
    // Frames arrive often, so only the tile of that sharer is repainted; an identity without a
    // tile costs nothing. The layout does not depend on frames and stays as it is.
    if (m_frames)
        m_framesChanged = connect(m_frames, &ShareFrames::frameChanged, this, [this](const QString &identity) {
            if (const Tile *t = tileOf(identity))
                update(t->box);
        });
    update();
}

void VoiceShareArea::setBackgrounded(bool backgrounded)
{
    // exchange stores the new value and returns the old one, so a call that changes nothing causes
    // no repaint.
    if (std::exchange(m_backgrounded, backgrounded) != backgrounded)
        update();
}

void VoiceShareArea::setAppPaused(bool paused)
{
    if (std::exchange(m_appPaused, paused) != paused)
        update();
}

bool VoiceShareArea::isTouch() const
{
    if (m_touchForTesting)
        return *m_touchForTesting;
    // The width of the whole window counts, not that of this widget, which may be a narrow pane in
    // a wide window.
    return voice_view::isTouch(window()->width());
}

// Tells whether the tile shows the playing face or the card. The painting, the watch button, the
// hover bar and the clicks all ask here, so they agree on the face. Without a watch, nothing
// counts as being watched.
bool VoiceShareArea::watched(const QString &identity) const
{
    return tileFace(identity == m_own, m_watch && m_watch->isWatching(identity)) == TileFace::playing;
}

TileFace VoiceShareArea::faceOf(const QString &identity) const
{
    return watched(identity) ? TileFace::playing : TileFace::card;
}

// Chooses what a playing tile shows from four facts: whether it is the own share, whether the app
// is paused, whether a track exists and whether the app is hidden. It is worked out on each paint,
// so the setters only need to ask for a repaint.
TilePicture VoiceShareArea::pictureOf(const QString &identity) const
{
    return tilePicture(identity == m_own, m_appPaused, m_frames && m_frames->hasTrack(identity), m_backgrounded);
}

QString VoiceShareArea::nameOf(const QString &identity) const
{
    // An unknown identity has index -1, for which value() returns an empty string; so does a names
    // list that is too short.
    return m_names.value(int(m_sharers.indexOf(identity)));
}

void VoiceShareArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Rebuilds m_tiles from nothing, which makes pointers from tileOf and tileAt invalid. It must run
// after a change of the size, the sharers or the focus.
void VoiceShareArea::relayout()
{
    m_tiles.clear();
    const QRect area = rect().adjusted(kPad, kPad, -kPad, -kPad);
    const ShareArea places = shareArea(m_sharers, m_watch ? m_watch->focused() : std::nullopt);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (places.focused) {
        // The strip takes 110 px plus a gap of 8, so 118 in all. With no other shares the focused
        // tile keeps the full height.
        const int stripHeight = places.strip.isEmpty() ? 0 : kStripHeight + kPad;
        m_tiles.append({*places.focused, area.adjusted(0, 0, 0, -stripHeight), true, false});
        int x = 0;
        for (const QString &id : places.strip) {
            // QRect::bottom() is the last row inside the rectangle, hence the + 1. In a widget of
            // 800 by 600 the area ends at row 591, the strip covers rows 482 to 591 and the
            // focused tile ends at 473, which leaves the 8 px gap.
            QRect box(area.left() + x, area.bottom() - kStripHeight + 1, kStripTile, kStripHeight);
            // Right to left, the strip starts at the right edge and grows to the left.
            if (rtl)
                box.moveRight(area.right() - x);
            m_tiles.append({id, box, false, true});
            // Tiles start 198 px apart; four of them fill the 784 px area of an 800 px wide widget
            // exactly.
            x += kStripTile + kPad;
        }
        return;
    }
    // Zero columns means there is no grid to lay out, and m_tiles stays empty.
    if (places.columns == 0)
        return;
    const GridShape shape{places.columns, places.rows};
    // The cell is rounded outwards to whole pixels and then inset by 4 px on each side. Up to two
    // shares count as large tiles; from three on they are compact, which changes their fonts,
    // icons and click behaviour.
    for (int i = 0; i < places.grid.size(); ++i)
        m_tiles.append({places.grid[i],
                        gridTile(i, shape, QRectF(area), rtl)
                            .toAlignedRect()
                            .adjusted(kGridInset, kGridInset, -kGridInset, -kGridInset),
                        false, places.grid.size() > 2});
}

// The pointer goes into m_tiles and is good only until the next relayout. It is null for an
// identity that has no tile.
const VoiceShareArea::Tile *VoiceShareArea::tileOf(const QString &identity) const
{
    for (const Tile &t : m_tiles)
        if (t.identity == identity)
            return &t;
    return nullptr;
}

// Finds the tile under a point in widget coordinates; null over the gaps and the outer margin.
const VoiceShareArea::Tile *VoiceShareArea::tileAt(QPoint at) const
{
    for (const Tile &t : m_tiles)
        if (t.box.contains(at))
            return &t;
    return nullptr;
}

QRect VoiceShareArea::tileRect(const QString &identity) const
{
    const Tile *t = tileOf(identity);
    return t ? t->box : QRect();
}

// Both paintCard and the click handling take the button from here, so what is drawn is what
// reacts. A watched tile has no button and gets an empty rectangle, which contains no point.
QRect VoiceShareArea::watchButtonRect(const QString &identity) const
{
    const QRect box = tileRect(identity);
    if (box.isEmpty() || watched(identity))
        return {};
    // Keeps 8 px free on both sides: a 190 px strip tile gets a button of 174 px, and wide tiles
    // stop at 180.
    const int w = std::min(box.width() - 16, 180);
    // On a tile of 140 px or less the button moves up towards the centre, so that its 32 px still
    // fit in a strip tile of 110.
    return {box.center().x() - w / 2, box.center().y() + (box.height() > 140 ? 24 : 8), w, 32};
}

bool VoiceShareArea::hoverBarShown(const QString &identity) const
{
    const Tile *t = tileOf(identity);
    return t && watched(identity) && tileHoverBar(t->compact, identity == m_own, m_hovered == identity, isTouch());
}

// The one source of the button positions for painting, tips and clicks. It is empty while the bar
// is hidden, so a hidden button cannot be hit.
QRect VoiceShareArea::actionRect(const QString &identity, TileAction action) const
{
    if (!hoverBarShown(identity))
        return {};
    const QRect box = tileRect(identity);
    const int count = int(std::size(kActions));
    // Five buttons of 32 px and 4 px of padding at both ends make 168 px.
    const int barWidth = count * kBarButton + 8;
    // The + 1 allows for the inclusive right and bottom edges. For a tile ending at column 791 the
    // bar covers columns 618 to 785, leaving 6 px free.
    QRect bar(box.right() - kBarInset - barWidth + 1, box.bottom() - kBarInset - kBarButton - 8 + 1, barWidth,
              kBarButton + 8);
    // The bar changes sides in a right to left layout, but the buttons keep their order within it.
    if (layoutDirection() == Qt::RightToLeft)
        bar.moveLeft(box.left() + kBarInset);
    const int index = int(std::find(std::begin(kActions), std::end(kActions), action) - std::begin(kActions));
    // With the bar at column 618, mute starts at 622 and volume at 654.
    return {bar.left() + 4 + index * kBarButton, bar.top() + 4, kBarButton, kBarButton};
}

// Mute, pop out and stop act on the watch directly, while volume and full screen are left to
// whoever listens to the signals. The caller passes its own copy of the tile, because a change of
// the watch may rebuild m_tiles during the call.
void VoiceShareArea::act(const Tile &tile, TileAction action)
{
    if (!m_watch)
        return;
    switch (action) {
    case TileAction::mute: m_watch->toggleMuted(tile.identity); break;
    case TileAction::volume: Q_EMIT controlsRequested(tile.identity, nameOf(tile.identity)); break;
    case TileAction::popOut: m_watch->popOut(tile.identity); break;
    case TileAction::fullScreen: Q_EMIT openRequested(tile.identity); break;
    case TileAction::stopWatching: m_watch->stopWatching(tile.identity); break;
    }
}

bool VoiceShareArea::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const Tile *t = tileAt(help->pos()))
            for (TileAction a : kActions)
                if (actionRect(t->identity, a).contains(help->pos())) {
                    QToolTip::showText(help->globalPos(), i18n::tr(actionTip(a)), this, actionRect(t->identity, a));
                    return true;
                }
        // Reached when the pointer rests outside the buttons: a tip left over from a button is
        // hidden, and returning true keeps QWidget from handling the event as well.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void VoiceShareArea::mouseMoveEvent(QMouseEvent *event)
{
    const Tile *t = tileAt(event->position().toPoint());
    const QString hovered = t ? t->identity : QString();
    // Repaints only when the pointer crosses into another tile, not on each move. The hovered tile
    // is kept by identity, so it survives a relayout.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void VoiceShareArea::leaveEvent(QEvent *event)
{
    // No move event follows once the pointer has left, so the hover bar has to be taken away here.
    if (!m_hovered.isEmpty()) {
        m_hovered.clear();
        update();
    }
    QWidget::leaveEvent(event);
}

void VoiceShareArea::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const Tile *hit = tileAt(at);
    if (!hit || !m_watch) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const Tile t = *hit; // an action may lay the tiles out again
    event->accept();
    // A right click asks for the controls of a watched remote share. On a card or the own share it
    // is accepted but does nothing.
    if (event->button() == Qt::RightButton) {
        if (watched(t.identity) && t.identity != m_own)
            Q_EMIT controlsRequested(t.identity, nameOf(t.identity));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // A card reacts on its button alone; a click elsewhere on it must not focus or open a share
    // that is not being watched.
    if (!watched(t.identity)) {
        if (watchButtonRect(t.identity).contains(at))
            watchFromCard(*m_watch, t.identity, t.compact);
        return;
    }
    // The buttons come before the tile itself, otherwise pressing mute would also toggle the
    // focus.
    for (TileAction a : kActions)
        if (actionRect(t.identity, a).contains(at)) {
            act(t, a);
            return;
        }
    if (tileTap(isTouch(), t.compact) == TileTap::open)
        Q_EMIT openRequested(t.identity);
    else
        m_watch->setFocused(toggledFocus(t.focused, t.identity));
}

// Qt sends release, double click, release, so both releases also pass through mouseReleaseEvent.
// This handler only adds the opening.
void VoiceShareArea::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    const Tile *t = tileAt(at);
    if (!t || !watched(t->identity) || event->button() != Qt::LeftButton)
        return;
    // Two quick clicks on a button are two presses of it and must not open the share.
    for (TileAction a : kActions)
        if (actionRect(t->identity, a).contains(at))
            return;
    // In the touch layout the tap has opened it already.
    if (!(isTouch() && !t->compact))
        Q_EMIT openRequested(t->identity);
}

void VoiceShareArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (const Tile &t : std::as_const(m_tiles)) {
        if (watched(t.identity))
            paintPlaying(p, t);
        else
            paintCard(p, t);
    }
}

void VoiceShareArea::paintCard(QPainter &p, const Tile &t)
{
    const QRectF box(t.box);
    const QString name = nameOf(t.identity);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::cardBackground());
    p.drawRoundedRect(box, 12, 12);
    const int icon = t.compact ? 22 : 40;
    // Offsets from the centre: on a large tile the icon runs from -56 to -16 and the name from -12
    // to 8, above the button that starts near 24.
    const double top = box.center().y() - (t.compact ? 36 : 56);
    glyph::paint(&p, QRectF(box.center().x() - icon / 2.0, top, icon, icon), voice_paint::kShareGlyph, icon,
                 AppColors::textSecondary());
    QFont f = font();
    f.setPixelSize(t.compact ? 12 : 15);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(AppColors::onSurface());
    p.drawText(QRectF(box.left() + 8, top + icon + 4, box.width() - 16, 20), Qt::AlignCenter,
               p.fontMetrics().elidedText(name, Qt::ElideRight, int(box.width()) - 16));
    const QRectF button(watchButtonRect(t.identity));
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::primary());
    p.drawRoundedRect(button, 8, 8);
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    const QColor ink = AppColors::onFill(AppColors::primary());
    const QString label = i18n::tr(QStringLiteral("watch_stream"));
    // The 22 px are the 16 px eye and a 6 px gap, so icon and label are centred as one group: a
    // label of 80 px gives a group of 102.
    const double w = p.fontMetrics().horizontalAdvance(label) + 22;
    const double x = button.center().x() - w / 2;
    glyph::paint(&p, QRectF(x, button.center().y() - 8, 16, 16), voice_paint::kEyeGlyph, 16, ink);
    p.setPen(ink);
    p.drawText(QRectF(x + 22, button.top(), w, button.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
}

void VoiceShareArea::paintPlaying(QPainter &p, const Tile &t)
{
    const QRectF box(t.box);
    const bool own = t.identity == m_own;
    // The 2 px pen is centred on its path, so the path is drawn 1 px inside the box; the stroke
    // then stays within the tile and inside the area that update(t->box) repaints.
    p.setPen(QPen(t.focused ? AppColors::primary() : voice_paint::watchBlue(), 2));
    p.setBrush(Qt::black);
    p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 12, 12);
    const QRectF inner = box.adjusted(2, 2, -2, -2);
    switch (pictureOf(t.identity)) {
    case TilePicture::pausedOwn: {
        // With the text, the icon moves up 14 px: it runs from -34 to 6 around the centre and the
        // text starts at 12.
        const bool text = pausedTextShown(t.compact, box.size());
        const int icon = text ? 40 : 24;
        const double top = box.center().y() - icon / 2.0 - (text ? 14 : 0);
        glyph::paint(&p, QRectF(box.center().x() - icon / 2.0, top, icon, icon), kPauseGlyph, icon,
                     QColor(0xFF9E9E9E));
        if (text) {
            QFont f = font();
            f.setPixelSize(13);
            p.setFont(f);
            p.setPen(QColor(0xFFBDBDBD));
            p.drawText(QRectF(inner.left() + 12, top + icon + 6, inner.width() - 24, 40),
                       Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                       i18n::tr(QStringLiteral("stream_preview_paused_own")));
        }
        break;
    }
    case TilePicture::placeholder:
        glyph::paint(&p, QRectF(box.center().x() - 24, box.center().y() - 24, 48, 48), voice_paint::kShareGlyph, 48,
                     QColor(0xFF9E9E9E));
        break;
    case TilePicture::video: {
        const QImage frame = m_frames ? m_frames->frameOf(t.identity) : QImage();
        // A frame that is not null can only have come from m_frames, so the showAt call below
        // needs no check. Until the first frame arrives the tile stays black.
        if (!frame.isNull()) {
            // The clip for the rounded corners must end with this block, or it would also cut the
            // label and the bar.
            p.save();
            QPainterPath clip;
            clip.addRoundedRect(inner, 11, 11);
            p.setClipPath(clip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // showAt receives the drawn size in device pixels without the black margins: 400 by
            // 225 at a ratio of 2 is reported as 800 by 450.
            const QRectF drawn = contained(frame.size(), inner);
            p.drawImage(drawn, frame);
            p.restore();
            // The room receives the layer of the share that covers the tile.
            m_frames->showAt(t.identity, this, (drawn.size() * devicePixelRatioF()).toSize());
        }
        break;
    }
    }

    // The name label.
    const bool muted = !own && m_watch && m_watch->isMuted(t.identity);
    QFont f = font();
    f.setPixelSize(t.compact ? 11 : 13);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    const QString shown = p.fontMetrics().elidedText(nameOf(t.identity), Qt::ElideRight, int(box.width()) - 48);
    // The text starts icon + 10 px into the label, so at 22 or 26; the extra 28 or 34 leaves 6 or
    // 8 px behind it.
    const double w = p.fontMetrics().horizontalAdvance(shown) + (t.compact ? 28 : 34);
    // A QRectF ends at its true edge, so no + 1 is needed here, unlike with QRect in actionRect.
    QRectF label(box.left() + 8, box.bottom() - 8 - (t.compact ? 20 : 26), w, t.compact ? 20 : 26);
    // Mirrored against the bar: the label sits right when the bar moves left, so they keep to
    // opposite corners.
    if (layoutDirection() == Qt::RightToLeft)
        label.moveRight(box.right() - 8);
    p.setPen(Qt::NoPen);
    p.setBrush(voice_paint::alpha(Qt::black, 0.6));
    p.drawRoundedRect(label, 8, 8);
    const int icon = t.compact ? 12 : 16;
    glyph::paint(&p, QRectF(label.left() + 6, label.center().y() - icon / 2.0, icon, icon),
                 muted ? voice_paint::kSpeakerOffGlyph : voice_paint::kShareGlyph, icon,
                 muted ? voice_paint::danger() : QColor(0xFF81D4FA));
    p.setPen(Qt::white);
    p.drawText(label.adjusted(icon + 10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, shown);

    if (!hoverBarShown(t.identity))
        return;
    // First and last button together are 160 by 32; 4 px more on each side restores the 168 by 40
    // bar that actionRect laid out.
    const QRect first = actionRect(t.identity, kActions[0]);
    const QRect last = actionRect(t.identity, kActions[std::size(kActions) - 1]);
    p.setPen(Qt::NoPen);
    p.setBrush(voice_paint::alpha(Qt::black, 0.6));
    p.drawRoundedRect(QRectF(first.united(last)).adjusted(-4, -4, 4, 4), 10, 10);
    for (TileAction a : kActions) {
        const QRectF r(actionRect(t.identity, a));
        Glyph g = voice_paint::kSpeakerGlyph;
        QColor c = Qt::white;
        switch (a) {
        case TileAction::mute:
            g = muted ? voice_paint::kSpeakerOffGlyph : voice_paint::kSpeakerGlyph;
            c = muted ? voice_paint::danger() : QColor(Qt::white);
            break;
        case TileAction::volume: g = voice_paint::kTuneGlyph; break;
        case TileAction::popOut: g = kPopOutGlyph; break;
        case TileAction::fullScreen: g = kFullScreenGlyph; break;
        case TileAction::stopWatching: g = glyphs::visibilityOff; break;
        }
        // Insetting the 32 px button by 7 leaves exactly the 18 px of the glyph.
        glyph::paint(&p, r.adjusted(7, 7, -7, -7), g, 18, c);
    }
}
