/*
 * Paints the room's members as rows or grid tiles and turns presses on them into signals for a
 * menu or a stream. setMembers() replaces the inputs, and relayout() computes one rectangle per
 * member into m_rects, under the same index as the participants; painting, hit tests and partial
 * repaints rely on that pairing. Speech goes through SpeakingRoom, which calls repaintMember()
 * with an identity, and pictures arrive later through fetchPictures(). A press is remembered in
 * mousePressEvent() and acted on at release, or by a timer if it is held long enough.
 */
#include "features/voice/voice_member_list.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/voice_view/member_video.h"
#include "core/voice_view/room_badges.h"
#include "features/voice/voice_room_paint.h"
#include "kit/controls/avatar/avatar_painter.h"
#include "kit/controls/buttons/glyph.h"

using namespace voice_view;

namespace {

// paintRow() and watchLineRect() both build on the padding and the avatar size, so the drawn watch
// line and its press area move together when these change.
constexpr int kRowPad = 12;
constexpr int kAvatar = 40;
constexpr int kTopRoom = 16;
constexpr int kTileInset = 4;

} // namespace

VoiceMemberList::VoiceMemberList(AppContext &app, QWidget *parent) : QWidget(parent), m_app(&app)
{
    setObjectName(QStringLiteral("voice-member-list"));
    setMouseTracking(true);
    m_speaking = std::make_unique<SpeakingRoom>(app.timers(), this, [this](const QString &id) { repaintMember(id); });
}

VoiceMemberList::~VoiceMemberList()
{
    // The timer's handler uses this widget, so a pending long press is cancelled before the
    // members are destroyed.
    if (m_pressTimer)
        m_pressTimer->cancel();
}

void VoiceMemberList::setMembers(const MemberInputs &members)
{
    // Compared before the exchange below replaces m_in. Rectangles depend on the count, the shape
    // and the widget's size, not on who stands at which index, so an equal count keeps them and
    // update() alone shows changed or reordered members.
    const bool relay = members.participants.size() != m_in.participants.size();
    const MemberInputs before = std::exchange(m_in, members);
    QList<SpeakingRoom::Member> speech;
    for (const voice::VoiceParticipant &p : std::as_const(m_in.participants))
        speech.append({p.identity, speechOf(p), forcedSpeaking(m_in, p)});
    m_speaking->update(speech);
    fetchPictures();
    if (relay) {
        updateGeometry();
        relayout();
    }
    update();
}

void VoiceMemberList::setShape(Shape shape)
{
    if (shape == m_shape)
        return;
    m_shape = shape;
    QSizePolicy policy(QSizePolicy::Expanding, shape == Shape::list ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    // Only the list's height follows from its content. The grid expands into whatever room it
    // gets, so height for width is off for it.
    policy.setHeightForWidth(shape == Shape::list);
    setSizePolicy(policy);
    updateGeometry();
    relayout();
    update();
}

void VoiceMemberList::setMenuRule(std::function<bool(const QString &)> hasMenu)
{
    m_hasMenu = std::move(hasMenu);
}

void VoiceMemberList::setNarrow(bool narrow)
{
    // No repaint is needed, since painting and layout do not read this flag; it only decides which
    // presses open the menu.
    m_narrow = narrow;
}

void VoiceMemberList::setBottomRoom(int px)
{
    if (px == m_bottomRoom)
        return;
    // The bottom room adds to the height asked for and leaves the rows where they are, so
    // relayout() is not called.
    m_bottomRoom = px;
    updateGeometry();
}

bool VoiceMemberList::speaking(const QString &identity) const
{
    return m_speaking->speaking(identity);
}

bool VoiceMemberList::hasMenu(const QString &identity) const
{
    return m_hasMenu && m_hasMenu(identity);
}

int VoiceMemberList::heightForWidth(int) const
{
    const int n = int(m_in.participants.size());
    // Three members ask for 16 + three rows + two gaps + the bottom room + kSide. The max() keeps
    // an empty room from subtracting a gap. The width plays no part, as rows have a fixed height.
    return kTopRoom + n * kRowHeight + std::max(0, n - 1) * kRowGap + m_bottomRoom + kSide;
}

QSize VoiceMemberList::sizeHint() const
{
    return {360, m_shape == Shape::list ? heightForWidth(360) : 240};
}

void VoiceMemberList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void VoiceMemberList::relayout()
{
    m_rects.clear();
    const int n = int(m_in.participants.size());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (m_shape == Shape::grid) {
        const GridShape shape = gridShape(n);
        // toAlignedRect() rounds outwards to whole pixels, then each tile gives up 4 px on every
        // side, which leaves about 8 px between neighbours.
        for (int i = 0; i < n; ++i)
            m_rects.append(gridTile(i, shape, QRectF(rect()), rtl)
                               .toAlignedRect()
                               .adjusted(kTileInset, kTileInset, -kTileInset, -kTileInset));
        return;
    }
    // Rows fill the width between the side margins, so right to left needs no mirroring here. A
    // widget narrower than both margins gets rows of zero width instead of negative ones.
    for (int i = 0; i < n; ++i)
        m_rects.append(QRect(kSide, kTopRoom + i * (kRowHeight + kRowGap), std::max(0, width() - 2 * kSide), kRowHeight));
}

QRect VoiceMemberList::memberRect(const QString &identity) const
{
    // Both sizes bound the loop because m_rects can lag behind: setMembers() updates m_speaking
    // with the new members before relayout() runs, and a repaint asked for in between must not
    // index past the end.
    for (int i = 0; i < m_in.participants.size() && i < m_rects.size(); ++i)
        if (m_in.participants[i].identity == identity)
            return m_rects[i];
    return {};
}

QRect VoiceMemberList::watchLineRect(const QString &identity) const
{
    if (m_shape != Shape::list)
        return {};
    for (int i = 0; i < m_in.participants.size() && i < m_rects.size(); ++i) {
        const voice::VoiceParticipant &p = m_in.participants[i];
        if (p.identity != identity || !hasScreenShare(p))
            continue;
        const QRect box = m_rects[i];
        // Repeats the geometry of paintRow(): a row at left 16, top 16 starts its text at x = 16 +
        // 12 + 40 + 12 = 80. The name takes 18 px, so the watch line sits at y = 46, or at 62 when
        // a camera line comes first. Change both methods together, or presses miss the drawn line.
        const int x = box.left() + kRowPad + kAvatar + 12;
        const int lines = hasCamera(p) ? 2 : 1;
        QRect line(x, box.top() + kRowPad + 18 + (lines - 1) * 16, 140, 16);
        if (layoutDirection() == Qt::RightToLeft)
            line.moveRight(box.right() - (x - box.left()));
        return line;
    }
    return {};
}

QString VoiceMemberList::memberAt(const QPoint &pos) const
{
    for (int i = 0; i < m_in.participants.size() && i < m_rects.size(); ++i)
        if (m_rects[i].contains(pos))
            return m_in.participants[i].identity;
    return {};
}

void VoiceMemberList::repaintMember(const QString &identity)
{
    const QRect r = memberRect(identity);
    // The margin leaves room for what a lit member paints around its rectangle. paintEvent() tests
    // with the same 10 px, so the two must change together. An unknown identity gives an empty
    // rectangle and no repaint.
    if (!r.isEmpty())
        update(r.adjusted(-10, -10, 10, 10));
}

void VoiceMemberList::fetchPictures()
{
    if (!m_app)
        return;
    for (const QString &url : std::as_const(m_in.avatarsByIdentity)) {
        if (url.isEmpty() || m_pictures.contains(url))
            continue;
        // The blank image marks the address as asked for, so later calls do not fetch it again
        // while the answer is pending, nor after a null answer. It goes in before fetch(), so it
        // cannot overwrite a picture delivered straight away.
        m_pictures.insert(url, QImage());
        m_app->ui().images().fetch(QUrl(url), this, [this, url](const QImage &image) {
            if (image.isNull())
                return;
            m_pictures.insert(url, image);
            update();
        });
    }
}

void VoiceMemberList::mousePressEvent(QMouseEvent *event)
{
    m_pressed = memberAt(event->position().toPoint());
    m_longPressed = false;
    // A second button pressed during a hold drops the pending long press, so at most one timer
    // runs.
    if (m_pressTimer)
        m_pressTimer->cancel();
    if (event->button() == Qt::LeftButton && !m_pressed.isEmpty() && m_app &&
        rowPressOpensMenu(RowPress::longPress, m_narrow) && hasMenu(m_pressed)) {
        const QPoint global = event->globalPosition().toPoint();
        m_pressTimer = m_app->timers().start(this, kLongPress, [this, global] {
            // The handle is dropped because the timer has fired. m_longPressed is set before the
            // signal, so the release that ends the hold does not also open a stream or a second
            // menu.
            m_pressTimer.reset();
            m_longPressed = true;
            Q_EMIT memberMenuRequested(m_pressed, global);
        });
    }
    QWidget::mousePressEvent(event);
}

void VoiceMemberList::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressTimer) {
        m_pressTimer->cancel();
        m_pressTimer.reset();
    }
    const QPoint at = event->position().toPoint();
    const QString who = memberAt(at);
    // A press counts only if it ends on the member it began on. Sliding to another member or into
    // a gap cancels it, and a long press has already been answered.
    if (who.isEmpty() || who != m_pressed || m_longPressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    // Tested before the menu, so a left press on the watch line opens the stream even where a tap
    // opens the menu. In the grid the line's rectangle is empty and contains no point.
    if (event->button() == Qt::LeftButton && watchLineRect(who).contains(at)) {
        Q_EMIT streamRequested(who);
    } else if (hasMenu(who) && ((event->button() == Qt::RightButton && rowPressOpensMenu(RowPress::secondary, m_narrow)) ||
                                (event->button() == Qt::LeftButton && rowPressOpensMenu(RowPress::tap, m_narrow)))) {
        Q_EMIT memberMenuRequested(who, global);
    }
    event->accept();
}

void VoiceMemberList::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // After this both lists are equally long, so the loop can index m_rects without a check.
    if (m_rects.size() != m_in.participants.size())
        relayout();
    for (int i = 0; i < m_in.participants.size(); ++i) {
        if (!event->region().intersects(m_rects[i].adjusted(-10, -10, 10, 10)))
            continue;
        if (m_shape == Shape::grid)
            paintTile(p, m_rects[i], m_in.participants[i]);
        else
            paintRow(p, m_rects[i], m_in.participants[i]);
    }
}

void VoiceMemberList::paintAvatar(QPainter &p, const QRectF &box, const voice::VoiceParticipant &m) const
{
    UserAvatarSpec spec;
    spec.name = displayName(m_in, m);
    if (const std::optional<QString> userId = memberUserId(m_in, m))
        spec.userId = *userId;
    spec.radius = box.width() / 2;
    avatar::Frame frame;
    // A null image until the fetch has answered, and also for a member without an address; the
    // spec's name and id are set in either case.
    frame.picture = m_pictures.value(m_in.avatarsByIdentity.value(m.identity));
    frame.direction = layoutDirection();
    avatar::paint(&p, box, spec, frame);
}

void VoiceMemberList::paintRow(QPainter &p, const QRect &box, const voice::VoiceParticipant &m) const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const VoiceGlow glow = glowFor(m_in.soundboardPlaying, m.identity, speaking(m.identity));
    const bool lit = glow != VoiceGlow::none;
    const QColor accent = voice_paint::accent(glow);
    if (lit)
        voice_paint::glow(p, QRectF(box), 8, accent, 0.3, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(lit ? voice_paint::alpha(accent, 0.2) : AppColors::onSurface10());
    p.drawRoundedRect(QRectF(box), 8, 8);
    if (lit) {
        p.setPen(QPen(accent, 2));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so an inset of 1, half the 2 px pen, keeps the border
        // inside the box. The radius shrinks with it from 8 to 7.
        p.drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), 7, 7);
    }
    // Positions below are worked out left to right and flipped here at the last moment. In a box
    // from 16 to 335, an avatar at 28 to 68 moves to 16 + 335 - 68 = 283, which again leaves 12 px
    // to the edge.
    const auto mirrored = [&box, rtl](QRectF r) {
        if (rtl)
            r.moveLeft(box.left() + box.right() - r.right());
        return r;
    };

    // The avatar in its ring.
    const bool micOn = memberMicOn(m_in, m);
    const QRectF avatarBox = mirrored(QRectF(box.left() + kRowPad, box.top() + kRowPad, kAvatar, kAvatar));
    paintAvatar(p, avatarBox, m);
    p.setPen(QPen(voice_paint::ring(ringColour(glow, !micOn)), lit ? 2.5 : 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(avatarBox.adjusted(-2.5, -2.5, 2.5, 2.5));

    // The end marks: link, microphone, deafen.
    const StatusIcons icons = statusIcons(m_in, m);
    // end walks inwards from the row's end. With a right edge of 335 it starts at 323; the headset
    // lands at 303, the microphone at 279 and the quality badge at 261. A headset or badge that is
    // not drawn takes no room, which widens the name.
    double end = box.right() - kRowPad;
    const double midY = box.center().y();
    if (icons.deafened) {
        end -= 20;
        glyph::paint(&p, mirrored(QRectF(end, midY - 10, 20, 20)), glyphs::headsetOff, 20,
                     voice_paint::mark(icons.deafened->server));
        end -= 4;
    }
    end -= 20;
    // micOn and the status icons come from separate calls, so micOff is checked for a value before
    // its server flag is read.
    glyph::paint(&p, mirrored(QRectF(end, midY - 10, 20, 20)), micOn ? glyphs::mic : glyphs::micOff, 20,
                 micOn ? voice_paint::speakingGreen() : voice_paint::mark(icons.micOff && icons.micOff->server));
    const voice::ConnectionQuality quality = memberQuality(m_in, m);
    if (qualityBars(quality).drawn) {
        end -= 4 + 14;
        voice_paint::qualityBadge(p, mirrored(QRectF(end, midY - 7, 14, 14)), quality);
    }

    // The name line, the soundboard tag, the camera and watch lines.
    const double x = box.left() + kRowPad + kAvatar + 12;
    const double textWidth = std::max(0.0, end - 8 - x);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(AppColors::onSurface());
    QString name = displayName(m_in, m);
    if (m.local)
        name += QLatin1Char(' ') + i18n::tr(QStringLiteral("you_suffix"));
    const QString sound = m_in.soundboardPlaying.value(m.identity);
    // The 120 px are the tag's 114 and the 6 before it. With 197 px of text room the name gets 77,
    // and the tag ends at 77 + 6 + 114 = 197 at most. A shorter name pulls the tag closer, as tagX
    // follows the drawn text.
    const double nameWidth = sound.isEmpty() ? textWidth : std::max(0.0, textWidth - 120);
    const QString shown = p.fontMetrics().elidedText(name, Qt::ElideRight, int(nameWidth));
    const QRectF nameBox = mirrored(QRectF(x, box.top() + kRowPad, nameWidth, 18));
    p.drawText(nameBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), shown);
    if (!sound.isEmpty()) {
        const double tagX = x + p.fontMetrics().horizontalAdvance(shown) + 6;
        voice_paint::soundboardTag(p, mirrored(QRectF(tagX, box.top() + kRowPad, 114, 18)), sound, false);
    }
    double lineY = box.top() + kRowPad + 18;
    QFont small = font();
    small.setPixelSize(12);
    p.setFont(small);
    if (hasCamera(m)) {
        voice_paint::memberLine(p, mirrored(QRectF(x, lineY, textWidth, 16)), glyphs::videocam,
                                i18n::tr(QStringLiteral("camera_on")), voice_paint::speakingGreen(), false, rtl);
        lineY += 16;
    }
    if (hasScreenShare(m))
        voice_paint::memberLine(p, mirrored(QRectF(x, lineY, std::min(textWidth, 140.0), 16)), voice_paint::kShareGlyph,
                                i18n::tr(QStringLiteral("watch_stream")), voice_paint::watchBlue(), true, rtl);
}

void VoiceMemberList::paintTile(QPainter &p, const QRect &box, const voice::VoiceParticipant &m) const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const VoiceGlow glow = glowFor(m_in.soundboardPlaying, m.identity, speaking(m.identity));
    const bool lit = glow != VoiceGlow::none;
    const QColor accent = voice_paint::accent(glow);
    if (lit)
        voice_paint::glow(p, QRectF(box), 12, accent, 0.3, 8);
    p.setPen(QPen(voice_paint::alpha(Qt::white, 0.24), 1));
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // The avatar stands in for the camera picture.
    const double radius = box.height() > 160 ? 48 : 32;
    const QPointF c = QRectF(box).center();
    // Painted before the lit border, the tag and the label, so that they stay on top where a small
    // tile makes them overlap.
    paintAvatar(p, QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), m);
    if (lit) {
        p.setPen(QPen(accent, 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(box).adjusted(1.25, 1.25, -1.25, -1.25), 11, 11);
    }
    const QString sound = m_in.soundboardPlaying.value(m.identity);
    if (!sound.isEmpty())
        voice_paint::soundboardTag(p, QRectF(box.left() + 8, box.top() + 8, std::min(box.width() - 16, 160), 20), sound,
                                   true);

    // The label: status icons, link, name.
    const StatusIcons icons = statusIcons(m_in, m);
    QString name = displayName(m_in, m);
    if (m.local)
        name += QLatin1Char(' ') + i18n::tr(QStringLiteral("you_suffix"));
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    const voice::ConnectionQuality quality = memberQuality(m_in, m);
    // Each slot is an icon plus the 4 px gap that place() adds: 12 + 4 = 16, and 36 + 4 = 40 for
    // the volume. A new icon or size has to change here and in its place() call alike, or the
    // label no longer fits its content.
    double iconsWidth = (icons.micOff ? 16 : 0) + (icons.deafened ? 16 : 0) + (icons.volume ? 40 : 0) +
                        (qualityBars(quality).drawn ? 16 : 0);
    // The first 16 is the label's margin to the tile's sides, the second its inner padding. A tile
    // 200 wide with two small icons leaves 200 - 16 - 16 - 32 = 136 for the name.
    const double maxName = std::max(0.0, box.width() - 16 - 16 - iconsWidth);
    const QString shown = p.fontMetrics().elidedText(name, Qt::ElideRight, int(maxName));
    const double labelWidth = 16 + iconsWidth + p.fontMetrics().horizontalAdvance(shown);
    QRectF label(box.left() + 8, box.bottom() - 8 - 24, labelWidth, 24);
    if (rtl)
        label.moveRight(box.right() - 8);
    p.setPen(Qt::NoPen);
    p.setBrush(voice_paint::alpha(Qt::black, 0.7));
    p.drawRoundedRect(label, 8, 8);
    double x = rtl ? label.right() - 8 : label.left() + 8;
    // Returns the left edge for the next item and moves x past it, so the calls must come in
    // display order, once per drawn item. Right to left, x = 300 and a width of 12 give 288, and x
    // goes on to 284.
    const auto place = [&x, rtl](double w) {
        const double left = rtl ? x - w : x;
        x += rtl ? -(w + 4) : (w + 4);
        return left;
    };
    const double y = label.top() + 6;
    if (icons.micOff)
        glyph::paint(&p, QRectF(place(12), y, 12, 12), glyphs::micOff, 12, voice_paint::mark(icons.micOff->server));
    if (icons.deafened)
        glyph::paint(&p, QRectF(place(12), y, 12, 12), glyphs::headsetOff, 12, voice_paint::mark(icons.deafened->server));
    if (icons.volume)
        voice_paint::volumeBadge(p, QRectF(place(36), y, 36, 12), *icons.volume, 12);
    if (qualityBars(quality).drawn)
        voice_paint::qualityBadge(p, QRectF(place(12), y, 12, 12), quality);
    p.setPen(Qt::white);
    const double w = p.fontMetrics().horizontalAdvance(shown);
    p.drawText(QRectF(place(w), label.top(), w + 1, 24), Qt::AlignVCenter | Qt::AlignLeft, shown);
}
