/*
 * Builds the preview for each known perk key and shows it from a chip, as a floating card on hover
 * and as a dialog on click or key press. The chip asks perkHasPreview whether to take part at all;
 * showCard and open then both call perkPreview, which picks a builder by key and returns a fresh
 * widget. Most builders set a free half beside or above a plan half, using the small layout
 * helpers. The hardware rooms and the server card paint themselves and are driven by SparksFrames
 * callbacks that advance a stored position and ask for a repaint.
 */
#include "features/sparks/perk_previews.h"

#include <QDialog>
#include <QEnterEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/servers/brazle_paint.h"
#include "features/servers/discovery_card_paint.h"
#include "features/sparks/wallet_views.h"

namespace {

// Opaque gold for the plan side's labels, dots and trails. box() spells out the same red, green
// and blue for its border at alpha 153, so a change here has to be made there too.
constexpr QRgb kPerkGold = 0xFFE8C98A;
constexpr int kPreviewWidth = 340;
constexpr int kRoomWidth = 140;
constexpr int kRoomHeight = 96;
constexpr int kCardMargin = 14;
constexpr int kDialogMargin = 16;
constexpr int kDialogEdge = 16;
// Keys for which the chip turns interactive. The list has to agree with the branches of
// perkPreview: a key only here gives a chip that looks clickable but opens nothing, and a key only
// there gives a preview that the chip never offers.
const char *const kPerkKeys[] = {"sparks_perk_stream_bitrate",  "sparks_perk_better_hardware",
                                 "sparks_perk_own_invite_link", "sparks_perk_animated_card",
                                 "sparks_perk_role_icons",      "sparks_perk_name_color",
                                 "sparks_perk_search_engines"};

// A small generator with the same sequence for the same seed on every machine.
class Dice
{
public:
    // The state must not be zero, because the shifts in next() would then give zero forever. The
    // +1 keeps seed 0 usable, and the seeds used here, 3 and 7, both lead to a nonzero start.
    explicit Dice(quint32 seed) : m_state(seed * 2654435761u + 1) {}
    double next()
    {
        // Three xor-shift steps on 32 unsigned bits, where overflow is simply cut off. Their order
        // and distances fix the sequence, so changing one moves every dot.
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        // The low 24 bits divided by 2^24 give a value from 0 up to but not including 1, which a
        // double holds exactly.
        return (m_state & 0xFFFFFF) / double(0x1000000);
    }

private:
    quint32 m_state;
};

// Places one dot in a room. r is its angle in radians, o and v are its own random numbers in 0..1,
// and a is the dot's radius, kept free at every edge so that no dot is cut off. With plan, a = 7,
// r = 0 and o = v = 0.5 in a 140 x 96 room, x is 0.5 + 0.42 sin 3 = 0.559 and y is 0.5 + 0.4 cos 3
// = 0.104, which lands at about (77.5, 15.5).
QPointF roomPoint(double r, double o, double v, bool plan, double a, QSizeF size)
{
    const double m = plan ? 1.0 : 0.18;
    double x = 0.5 + 0.42 * m * std::sin(r + 6 * o);
    double y = 0.5 + 0.4 * m * std::cos(1.3 * r + 6 * v);
    // Plan dots sweep nearly the whole room, so o and v need only shift their angles. Free dots
    // sway by 18 % of that, so they are also spread by up to 0.4 each way. The sums stay inside
    // 0..1: x reaches at most 0.5 + 0.0756 + 0.4 = 0.9756.
    if (!plan) {
        x += (o - 0.5) * 0.8;
        y += (v - 0.5) * 0.8;
    }
    return {a + x * (size.width() - 2 * a), a + y * (size.height() - 2 * a)};
}

// The plan's gold is swapped for a dark brown in the light theme, where the pale gold would hardly
// stand out. The label has no parent yet; the layout it is added to gives it one.
QLabel *perkLabel(const QString &text, bool plan)
{
    auto *label = new QLabel(text.toUpper());
    QFont f = label->font();
    f.setPointSize(9);
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    label->setFont(f);
    const QColor c = plan ? (AppColors::isLight() ? QColor(0x6B, 0x4F, 0x14) : QColor::fromRgba(kPerkGold))
                          : AppColors::onSurface54();
    // HexArgb writes #AARRGGBB, which style sheets accept. Plain name() would drop the alpha and
    // draw a translucent theme colour at full strength.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb)));
    return label;
}

// Word wrap lets the text break to whatever width the caller sets, so callers fix or cap the width
// of the caption or of the column around it.
QLabel *perkCaption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::onSurface70().name(QColor::HexArgb)));
    return label;
}

QLabel *styled(const QString &text, const QString &css)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(css);
    return label;
}

// The column of one half: its label over its content.
QWidget *half(bool plan, QWidget *content)
{
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(
        perkLabel(i18n::tr(plan ? QStringLiteral("perk_preview_brazled") : QStringLiteral("perk_preview_free")), plan));
    column->addWidget(content);
    return w;
}

// The rule is tied to the object name so that the background and border stay on the frame; without
// the selector they would also apply to the labels inside it.
QWidget *box(bool plan, QWidget *content)
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("perkbox"));
    const QColor border = plan ? QColor(0xE8, 0xC9, 0x8A, 153) : AppColors::onSurface12();
    frame->setStyleSheet(QStringLiteral("#perkbox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                             .arg(AppColors::background().name(), border.name(QColor::HexArgb)));
    auto *l = new QVBoxLayout(frame);
    l->setContentsMargins(10, 8, 10, 8);
    l->addWidget(content);
    return frame;
}

// Stacks the parts from top to bottom and takes them over as children through the layout. The
// fixed width is what makes the wrapping captions break at a known place.
QWidget *column(int width, QList<QWidget *> parts)
{
    auto *w = new QWidget;
    w->setFixedWidth(width);
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);
    for (QWidget *p : parts)
        c->addWidget(p);
    return w;
}

// The stretch takes up spare width, so both halves stay together at the leading side instead of
// drifting apart.
QWidget *pair(QWidget *free, QWidget *plan)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(free);
    row->addWidget(plan);
    row->addStretch();
    return w;
}

QString onSurfaceCss(int points, int weight)
{
    return QStringLiteral("color: %1; font-size: %2pt; font-weight: %3;")
        .arg(AppColors::onSurface().name(QColor::HexArgb))
        .arg(points)
        .arg(weight);
}

// One room of the hardware preview: dots of a crowd (free) or racing with gold trails (plan).
class RoomView : public QWidget
{
public:
    RoomView(bool plan, double t) : m_plan(plan), m_t(t)
    {
        setFixedSize(kRoomWidth, kRoomHeight);
        setObjectName(plan ? QStringLiteral("hardware_plan") : QStringLiteral("hardware_free"));
        setProperty("t", t); // the animation value drawn, for tests and tools
    }
    // Stores the position, mirrors it in the property and schedules a repaint. Both copies change
    // together, so a reader of the property sees the value the next paint will use.
    void setT(double t)
    {
        m_t = t;
        setProperty("t", t);
        update();
    }
    double t() const { return m_t; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        p.setClipPath(clip);
        QLinearGradient fill(0, 0, width(), height());
        QColor from = m_plan ? AppColors::primary() : AppColors::onSurfaceAlpha(0.06);
        if (m_plan)
            from.setAlphaF(0.45f);
        fill.setColorAt(0, from);
        fill.setColorAt(1, AppColors::background());
        p.fillRect(rect(), fill);
        // The radius, the seed and k below repeat the values in sparks::roomDots. They have to
        // change in both places, or the trails would no longer end at their dots.
        const double a = m_plan ? 7 : 6;
        const QColor gold = QColor::fromRgba(kPerkGold);
        const QColor goldText = AppColors::isLight() ? QColor(0x6B, 0x4F, 0x14) : gold;
        const QList<QPointF> dots = sparks::roomDots(m_t, m_plan, size());
        // Replays the random numbers roomDots drew for these dots. The same seed and three draws
        // per dot, in the same order, give each dot its own phase, o and v again; skipping a draw
        // for one kind of room would shift all the dots after it.
        Dice dice(m_plan ? 7 : 3);
        const double k = m_plan ? 3 : 0.35;
        for (const QPointF &dot : dots) {
            const double pr = dice.next(), o = dice.next(), v = dice.next();
            if (m_plan) {
                // The dot's present angle, by the same formula as in roomDots. The trail starts
                // 0.25 radians behind it, and as a straight line it only approximates the curved
                // path. Trail and glow are painted before the dot so that they lie under it.
                const double r = 2 * std::numbers::pi * (k * m_t + pr);
                const QPointF before = roomPoint(r - 0.25, o, v, true, a, size());
                QColor trail = gold;
                trail.setAlphaF(0.25f);
                p.setPen(QPen(trail, a, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(before, dot);
                QColor glow = gold;
                glow.setAlphaF(0.22f);
                p.setPen(Qt::NoPen);
                p.setBrush(glow);
                p.drawEllipse(dot, a + 3, a + 3);
            }
            p.setPen(Qt::NoPen);
            // Free dots differ a little in strength: o moves their opacity between 0.35 and 0.55.
            p.setBrush(m_plan ? goldText : AppColors::onSurfaceAlpha(0.35 + 0.2 * o));
            p.drawEllipse(dot, a, a);
        }
        // The marked dot stands still at a fixed share of the room, (42, 55.68) in 140 x 96, and
        // is painted after the crowd so that no moving dot covers it. The disc of background
        // colour beneath separates it from dots passing behind.
        const QPointF yours(0.3 * width(), 0.58 * height());
        const QColor mark = m_plan ? goldText : AppColors::onSurface();
        QColor under = AppColors::background();
        under.setAlphaF(0.7f);
        p.setBrush(under);
        p.drawEllipse(yours, a + 4, a + 4);
        p.setBrush(mark);
        p.drawEllipse(yours, a, a);
        p.setPen(QPen(mark, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(yours, a + 3, a + 3);
        QFont f = font();
        f.setPixelSize(9);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        const QString text = i18n::tr(QStringLiteral("perk_preview_yours"));
        const QFontMetricsF m(f);
        // The box is never wider than the room. A longer text is elided to the same limit when
        // drawn, so plate and text keep matching.
        const QSizeF ts(std::min<qreal>(m.horizontalAdvance(text), width()), m.height());
        const QRectF textBox(yours.x() - ts.width() / 2, yours.y() - (a + 5 + ts.height()), ts.width(), ts.height());
        QColor plate = AppColors::background();
        plate.setAlphaF(0.75f);
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        p.drawRoundedRect(textBox.adjusted(-3, -1, 3, 1), 4, 4);
        p.setPen(mark);
        p.drawText(textBox, Qt::AlignCenter, m.elidedText(text, Qt::ElideRight, width()));
    }

private:
    bool m_plan;
    double m_t;
};

// The two rooms share one animation of kRoomLoop, repeating while the preview shows; still at
// kStillRoomT without motion.
class HardwarePreview : public QWidget
{
public:
    explicit HardwarePreview(SparksMotion motion)
    {
        setObjectName(QStringLiteral("hardware_preview"));
        auto *c = new QVBoxLayout(this);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(8);
        c->addWidget(styled(i18n::tr(QStringLiteral("perk_preview_hardware_header")), onSurfaceCss(9, 600)));
        auto *rooms = new QHBoxLayout;
        rooms->setSpacing(14);
        const bool moves = motion.moves();
        for (const bool plan : {false, true}) {
            auto *room = new QWidget;
            auto *rc = new QVBoxLayout(room);
            rc->setContentsMargins(0, 0, 0, 0);
            rc->setSpacing(6);
            rc->addWidget(perkLabel(
                i18n::tr(plan ? QStringLiteral("perk_preview_brazled") : QStringLiteral("perk_preview_free")), plan));
            // Index 0 is the free room and index 1 the plan room. Moving rooms start at 0; without
            // motion the still position given here is the one they keep.
            m_rooms[plan ? 1 : 0] = new RoomView(plan, moves ? 0.0 : sparks::kStillRoomT);
            rc->addWidget(m_rooms[plan ? 1 : 0]);
            auto *caption = perkCaption(i18n::tr(plan ? QStringLiteral("perk_preview_hardware_plan")
                                                      : QStringLiteral("perk_preview_hardware_free")));
            caption->setFixedWidth(kRoomWidth);
            rc->addWidget(caption);
            rooms->addWidget(room);
        }
        rooms->addStretch();
        c->addLayout(rooms);
        // Both rooms get the same position from one clock, so they cannot drift apart. The
        // remainder keeps m_ms below one loop, so the value passed on runs from 0 up to but not
        // including 1, and time beyond the end of a loop carries over into the next.
        m_frames = new SparksFrames(this, motion, [this](double ms) {
            m_ms = std::fmod(m_ms + ms, double(sparks::kRoomLoop.count()));
            for (RoomView *room : m_rooms)
                room->setT(m_ms / double(sparks::kRoomLoop.count()));
            return true;
        });
        m_frames->wake();
    }

private:
    RoomView *m_rooms[2] = {nullptr, nullptr};
    SparksFrames *m_frames = nullptr;
    double m_ms = 0;
};

// A discovery card of the server, as it lists without the perk and with it: the body is one
// picture; the card with the perk adds its glow and the gold border, whose highlight turns while
// the preview shows (and rests where motion is reduced).
class PreviewCard : public QWidget
{
public:
    PreviewCard(const Server &server, bool brazled, SparksMotion motion) : m_brazled(brazled)
    {
        // The trip through JSON makes a copy of the server with the flag set for this half, so one
        // server can feed both cards and the caller's object stays as it is.
        Json json = server.toJson();
        json["brazled"] = brazled;
        m_server = Server::fromJson(json);
        setObjectName(brazled ? QStringLiteral("card_plan") : QStringLiteral("card_free"));
        const int margin = PreviewCard::margin();
        // The widget is larger than the card by the margin on every side. paintEvent draws the
        // glow or plain frame into that room, where it would otherwise be clipped at the widget's
        // edge.
        setFixedSize(sparks::kPreviewCardSize + QSize(2 * margin, 2 * margin));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_turn = brazle::kRestingTurn;
        setProperty("turn", m_turn); // where the border's highlight stands, for tests and tools
        // Only the card with the perk gets a frame source; for the other one m_frames stays null
        // and m_turn keeps its resting value.
        if (brazled) {
            m_frames = new SparksFrames(this, motion, [this](double ms) {
                // The turn is a fraction of a full round, so a quarter of the period adds 0.25,
                // and 0.9 becomes 0.15 rather than 1.15.
                m_turn = std::fmod(m_turn + ms / brazle::kPeriodMs, 1.0);
                setProperty("turn", m_turn);
                update();
                return true;
            });
            m_frames->wake();
        }
    }
    double turn() const { return m_turn; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int margin = PreviewCard::margin();
        const QRect box(QPoint(margin, margin), sparks::kPreviewCardSize);
        const qreal dpr = devicePixelRatioF();
        // Each frame picture includes its own margin, so it is drawn that far up and left of the
        // card. The card inside either picture then falls on the same box, although the two
        // margins may differ.
        if (m_brazled)
            p.drawImage(box.topLeft() - QPoint(brazle::glowMargin(false), brazle::glowMargin(false)),
                        m_glows.image(box.size(), discovery_ui::kCardRadius, false, AppColors::primary(), dpr));
        else
            p.drawImage(box.topLeft() - QPoint(discovery_ui::PlainFrames::kMargin, discovery_ui::PlainFrames::kMargin),
                        m_plainFrames.image(box.size(), false, dpr));
        // All that can change the body picture here: two theme colours and the pixel ratio. The
        // server and the card's size are fixed for the widget's life. Anything further that the
        // body comes to depend on belongs in this key, or a stale picture stays up.
        const QString key = QStringLiteral("%1|%2|%3")
                                .arg(AppColors::cardBackground().rgba())
                                .arg(AppColors::primary().rgba())
                                .arg(dpr);
        // The stored key starts empty and a built key never is, so the first paint always makes
        // the picture. Later frames of the animation reuse it and only repaint the ring over it.
        if (key != m_bodyKey) {
            // The picture is made in device pixels, so a 100-pixel side at ratio 1.5 becomes 150.
            // Setting the ratio before the painter opens lets the body be painted in logical
            // units, and the fill is needed because a new QImage holds undefined pixels.
            m_body = QImage((QSizeF(box.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            m_body.setDevicePixelRatio(dpr);
            m_body.fill(Qt::transparent);
            QPainter b(&m_body);
            discovery_ui::CardInput input{m_server};
            discovery_ui::paintCardBody(b, input, box.size(), {}, 0);
            m_bodyKey = key;
        }
        p.drawImage(box.topLeft(), m_body);
        if (m_brazled)
            m_ring.paint(p, QRectF(box), m_turn, AppColors::primary(), dpr);
    }

private:
    // Both cards leave the room of the wider frame, so that they stand level side by side.
    static int margin() { return std::max(brazle::glowMargin(false), discovery_ui::PlainFrames::kMargin); }

    Server m_server;
    bool m_brazled;
    double m_turn = 0;
    SparksFrames *m_frames = nullptr;
    brazle::GlowCache m_glows;
    brazle::RingRaster m_ring;
    discovery_ui::PlainFrames m_plainFrames;
    QImage m_body;
    QString m_bodyKey;
};

// Sets the free and plan cards side by side under one caption. Inside the loop the local variable
// half hides the function half(), so the label over each card is added by hand here.
QWidget *cardPreview(const Server &server, SparksMotion motion)
{
    auto *w = new QWidget;
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);
    auto *caption = perkCaption(i18n::tr(QStringLiteral("perk_preview_card_body")));
    caption->setMaximumWidth(472);
    c->addWidget(caption);
    auto *cards = new QHBoxLayout;
    cards->setSpacing(12);
    for (const bool plan : {false, true}) {
        auto *half = new QWidget;
        auto *hc = new QVBoxLayout(half);
        hc->setContentsMargins(0, 0, 0, 0);
        hc->setSpacing(0); // the card's frame room is the gap under the label
        hc->addWidget(perkLabel(
            i18n::tr(plan ? QStringLiteral("perk_preview_brazled") : QStringLiteral("perk_preview_free")), plan));
        hc->addWidget(new PreviewCard(server, plan, motion));
        // Aligned to the top so that both labels and cards start at the same height even if one
        // column were taller.
        cards->addWidget(half, 0, Qt::AlignTop);
    }
    cards->addStretch();
    c->addLayout(cards);
    return w;
}

// Shows the server's two invite addresses one above the other, the free one muted and the plan's
// bold, built by the same functions that other code can call for the text alone.
QWidget *linkPreview(const Server &server)
{
    const auto link = [](bool plan, const QString &text) {
        auto *w = new QWidget;
        auto *row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto *l = styled(text, plan ? onSurfaceCss(10, 700)
                                    : QStringLiteral("color: %1; font-size: 10pt; font-weight: 500;")
                                          .arg(AppColors::onSurface60().name(QColor::HexArgb)));
        l->setObjectName(plan ? QStringLiteral("link_plan") : QStringLiteral("link_free"));
        row->addWidget(l);
        row->addStretch();
        return box(plan, w);
    };
    return column(kPreviewWidth, {perkCaption(i18n::tr(QStringLiteral("perk_preview_link_body"))),
                                  half(false, link(false, sparks::freeInviteLink(server))),
                                  half(true, link(true, sparks::planInviteLink(server)))});
}

QWidget *nameColorPreview(const Server &server)
{
    auto *names = new QWidget;
    auto *nc = new QVBoxLayout(names);
    nc->setContentsMargins(0, 0, 0, 0);
    for (const char *hex : {"#ec4899", "#22c55e", "#3b82f6"}) {
        // A sample colour that fails to parse falls back to the normal text colour, so its row
        // still appears.
        const QColor c = parseServerNameColor(QString::fromLatin1(hex)).value_or(AppColors::onSurface());
        nc->addWidget(
            styled(server.name(), QStringLiteral("color: %1; font-size: 11pt; font-weight: 700;").arg(c.name())));
    }
    return column(300, {perkCaption(i18n::tr(QStringLiteral("perk_preview_name_color_body"))),
                        half(false, styled(server.name(), onSurfaceCss(11, 700))), half(true, names)});
}

// A mock search result. Its colours are fixed and ignore the app's theme, so it looks the same in
// light and dark.
QWidget *searchPreview(const Server &server)
{
    auto *page = new QFrame;
    page->setObjectName(QStringLiteral("serp"));
    page->setStyleSheet(QStringLiteral("#serp { background: white; border: 1px solid #DADCE0; border-radius: 10px; }"));
    auto *c = new QVBoxLayout(page);
    c->setContentsMargins(kCardMargin, kCardMargin, kCardMargin, kCardMargin);
    c->addWidget(styled(server.name(), QStringLiteral("color: #202124; font-size: 10pt; border: 1px solid #DADCE0; "
                                                      "border-radius: 14px; padding: 5px 12px;")));
    c->addSpacing(8);
    auto *source = new QHBoxLayout;
    auto *favicon =
        styled(sparks::avatarLetter(server.name()),
               QStringLiteral("background: #F1F3F4; color: #4D5156; font-weight: 700; border-radius: 14px;"));
    favicon->setObjectName(QStringLiteral("favicon"));
    // A radius of 14 on a square of 28 makes a circle; the two numbers must change together.
    favicon->setFixedSize(28, 28);
    favicon->setAlignment(Qt::AlignCenter);
    source->addWidget(favicon);
    auto *names = new QVBoxLayout;
    names->addWidget(styled(server.name(), QStringLiteral("color: #202124; font-size: 10pt;")));
    auto *address = styled(sparks::searchAddress(server), QStringLiteral("color: #4D5156; font-size: 8pt;"));
    address->setObjectName(QStringLiteral("address"));
    names->addWidget(address);
    source->addLayout(names);
    source->addStretch();
    c->addLayout(source);
    c->addWidget(styled(server.name(), QStringLiteral("color: #1A0DAB; font-size: 13pt;")));
    // A missing description and one of only blanks both end up empty here, and the row is then
    // left out rather than shown as a gap.
    const QString description = server.description().value_or(QString()).trimmed();
    if (!description.isEmpty()) {
        auto *d = styled(description, QStringLiteral("color: #4D5156; font-size: 9pt;"));
        d->setObjectName(QStringLiteral("description"));
        d->setWordWrap(true);
        c->addWidget(d);
    }
    c->addWidget(styled(i18n::trArgs(QStringLiteral("members_count"),
                                     {{QStringLiteral("count"), QString::number(server.memberCount())}}),
                        QStringLiteral("color: #4D5156; font-size: 9pt;")));
    return column(kPreviewWidth, {perkCaption(i18n::tr(QStringLiteral("perk_preview_search_body"))), page});
}

// Uses fixed sample values and needs no server. The minimum width gives both selectors room to
// look alike although their texts differ in length.
QWidget *bitratePreview()
{
    const auto selector = [](bool plan) {
        auto *text = styled(plan ? QStringLiteral("8000 kbps") : i18n::tr(QStringLiteral("screen_share_bitrate_auto")),
                            plan ? onSurfaceCss(10, 600)
                                 : QStringLiteral("color: %1; font-size: 10pt; font-weight: 600;")
                                       .arg(AppColors::onSurface54().name(QColor::HexArgb)));
        text->setMinimumWidth(120);
        return box(plan, text);
    };
    return column(380, {perkCaption(i18n::tr(QStringLiteral("perk_preview_bitrate_body"))),
                        pair(half(false, selector(false)), half(true, selector(true)))});
}

// Both halves list the same sample members in the same colours, so the mark after each name is the
// only thing that tells the plan half apart.
QWidget *roleIconsPreview()
{
    const auto members = [](bool plan) {
        auto *w = new QWidget;
        auto *c = new QVBoxLayout(w);
        c->setContentsMargins(0, 0, 0, 0);
        const std::pair<const char *, const char *> people[] = {
            {"Mira", "#4FC3F7"}, {"Tobi", "#E8C98A"}, {"Juno", "#FF8A3D"}};
        for (const auto &[name, colour] : people) {
            const QString text = plan ? QString::fromLatin1(name) + QStringLiteral("  ◆") : QString::fromLatin1(name);
            c->addWidget(styled(text, QStringLiteral("color: %1; font-size: 10pt; font-weight: 700;").arg(colour)));
        }
        return box(plan, w);
    };
    return column(300, {perkCaption(i18n::tr(QStringLiteral("perk_preview_role_icons_body"))),
                        pair(half(false, members(false)), half(true, members(true)))});
}

} // namespace

namespace sparks {

bool perkHasPreview(const QString &perkKey)
{
    for (const char *k : kPerkKeys)
        if (perkKey == QLatin1String(k))
            return true;
    return false;
}

// The server's trimmed slug, or a placeholder when it is empty or blank, so the addresses built
// from it never have a gap in the host or path.
QString previewSlug(const Server &server)
{
    const QString slug = server.slug().trimmed();
    return slug.isEmpty() ? QStringLiteral("yourserver") : slug;
}

// The slug goes into the path and the sample code into the query. Both are passed in one arg()
// call, which fills them in a single pass, so a percent sign and digit in the slug is not taken
// for the next placeholder.
QString freeInviteLink(const Server &server)
{
    return QStringLiteral("app.vebrin.chat/j/%1?code=%2").arg(previewSlug(server), QLatin1String(kSampleInviteCode));
}

// Here the slug becomes the first part of the host name and the code is the whole path.
QString planInviteLink(const Server &server)
{
    return QStringLiteral("%1.vebrin.gg/%2").arg(previewSlug(server), QLatin1String(kSampleInviteCode));
}

QString searchAddress(const Server &server)
{
    return QStringLiteral("https://%1.vebrin.site").arg(previewSlug(server));
}

// The centres of all dots at position t. The fixed seed gives the same crowd on every call, so
// only t moves it and nothing is kept between frames. As t goes from 0 to 1 a plan dot's angle
// makes three turns and a free dot's 0.35 of one. RoomView draws its own numbers in the same
// order, p, o, v, and relies on this.
QList<QPointF> roomDots(double t, bool plan, QSizeF size)
{
    Dice dice(plan ? 7 : 3);
    const double a = plan ? 7 : 6;
    const double k = plan ? 3 : 0.35;
    const int count = plan ? kPlanRoomDots : kFreeRoomDots;
    QList<QPointF> out;
    for (int i = 0; i < count; ++i) {
        const double p = dice.next(), o = dice.next(), v = dice.next();
        out.push_back(roomPoint(2 * std::numbers::pi * (k * t + p), o, v, plan, a, size));
    }
    return out;
}

} // namespace sparks

// Returns a new widget without a parent, which the caller has to place in a layout or delete, or
// null for a key it does not know. Only the hardware and card previews take the motion setting, as
// the others are still.
QWidget *perkPreview(const QString &perkKey, const Server &server, SparksMotion motion)
{
    if (perkKey == QLatin1String("sparks_perk_stream_bitrate"))
        return bitratePreview();
    if (perkKey == QLatin1String("sparks_perk_better_hardware"))
        return new HardwarePreview(motion);
    if (perkKey == QLatin1String("sparks_perk_animated_card"))
        return cardPreview(server, motion);
    if (perkKey == QLatin1String("sparks_perk_own_invite_link"))
        return linkPreview(server);
    if (perkKey == QLatin1String("sparks_perk_role_icons"))
        return roleIconsPreview();
    if (perkKey == QLatin1String("sparks_perk_name_color"))
        return nameColorPreview(server);
    if (perkKey == QLatin1String("sparks_perk_search_engines"))
        return searchPreview(server);
    return nullptr;
}

// m_hasPreview is worked out from the member, because the parameter has already been moved from;
// this needs m_perkKey to be declared ahead of m_hasPreview. A chip without a preview gets no hand
// cursor and no focus policy, so it stays a plain label.
SparksPerkPreviewChip::SparksPerkPreviewChip(Glyph icon, QString perkKey, Server server, SparksMotion motion,
                                             QWidget *parent)
    : QWidget(parent), m_icon(icon), m_perkKey(std::move(perkKey)), m_server(std::move(server)), m_motion(motion),
      m_hasPreview(sparks::perkHasPreview(m_perkKey))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SparksPerkChip(m_icon, i18n::tr(m_perkKey)));
    if (m_hasPreview) {
        setObjectName(QStringLiteral("perk_preview_") + m_perkKey);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
}

SparksPerkPreviewChip::~SparksPerkPreviewChip()
{
    // The card is a child of the window, not of the chip, so it would stay on screen after the
    // chip is gone.
    hideCard();
}

void SparksPerkPreviewChip::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (m_hasPreview)
        showCard();
}

void SparksPerkPreviewChip::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    hideCard();
}

void SparksPerkPreviewChip::mouseReleaseEvent(QMouseEvent *event)
{
    // The release has to fall inside the chip, so pressing and then dragging off cancels the
    // click. Events not used here go to the base class, which lets the parent have them.
    if (m_hasPreview && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        open();
    else
        QWidget::mouseReleaseEvent(event);
}

void SparksPerkPreviewChip::keyPressEvent(QKeyEvent *event)
{
    if (m_hasPreview &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
        open();
    else
        QWidget::keyPressEvent(event);
}

void SparksPerkPreviewChip::showCard()
{
    // One card at a time: entering again while it is up keeps the existing one.
    if (m_card)
        return;
    QWidget *preview = perkPreview(m_perkKey, m_server, m_motion);
    if (!preview)
        return;
    // As a tooltip window the card can reach beyond the main window's edges. Being transparent to
    // the mouse keeps it from taking the pointer away from the chip.
    m_card = new QFrame(window(), Qt::ToolTip | Qt::FramelessWindowHint);
    m_card->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_card->setAttribute(Qt::WA_DeleteOnClose);
    m_card->setObjectName(QStringLiteral("perkcard"));
    m_card->setStyleSheet(
        QStringLiteral("#perkcard { background: %1; border-radius: 12px; }").arg(AppColors::cardBackground().name()));
    auto *l = new QVBoxLayout(m_card);
    l->setContentsMargins(kCardMargin, kCardMargin, kCardMargin, kCardMargin);
    l->addWidget(preview);
    // The size must be settled before the card is placed, since the right-to-left case subtracts
    // its width.
    m_card->adjustSize();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Qt's bottomRight() is the last pixel inside the rectangle, hence the added ones to reach the
    // true edge. For a chip at x 500, 100 wide, with a card 340 wide, left to right puts the
    // card's left edge at 500; right to left gives 600 - 340 = 260, so the right edges line up.
    const QPoint anchor = mapToGlobal(rtl ? rect().bottomRight() + QPoint(1, 1) : rect().bottomLeft() + QPoint(0, 1));
    m_card->move(QPoint(rtl ? anchor.x() - m_card->width() : anchor.x(), anchor.y() + kCardGap));
    m_card->show();
}

void SparksPerkPreviewChip::hideCard()
{
    // Closing also deletes the card, so the pointer is cleared and the next hover builds a new
    // one. Without a card this does nothing, which lets leaveEvent, open and the destructor call
    // it freely.
    if (m_card)
        m_card->close();
    m_card = nullptr;
}

void SparksPerkPreviewChip::open()
{
    // The hover card goes first so that it does not float over the dialog. Its preview is deleted
    // with it, so the dialog gets one of its own, made before the dialog so that a null preview
    // leaves no empty window.
    hideCard();
    QWidget *preview = perkPreview(m_perkKey, m_server, m_motion);
    if (!preview)
        return;
    auto *dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(i18n::tr(m_perkKey));
    auto *c = new QVBoxLayout(dialog);
    c->setContentsMargins(kDialogMargin, kDialogMargin, kDialogMargin, kDialogMargin);
    auto *header = new QHBoxLayout;
    header->addWidget(new SparksPerkChip(m_icon, i18n::tr(m_perkKey)));
    header->addStretch();
    auto *close = new QPushButton(QStringLiteral("✕"));
    close->setObjectName(QStringLiteral("perk_preview_close"));
    close->setToolTip(i18n::tr(QStringLiteral("close")));
    // The button shows only a symbol, so this gives screen readers a word to speak.
    close->setAccessibleName(i18n::tr(QStringLiteral("close")));
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    header->addWidget(close);
    c->addLayout(header);
    c->addSpacing(12);
    c->addWidget(preview);
    // The dialog stays within its own limit and leaves 16 pixels free on both sides of the screen:
    // with 400 available it may be at most 368 wide. It is a ceiling only, so small previews keep
    // a small dialog.
    int maxWidth = kDialogMaxWidth;
    if (const QScreen *s = screen())
        maxWidth = std::min(maxWidth, s->availableGeometry().width() - 2 * kDialogEdge);
    dialog->setMaximumWidth(maxWidth);
    m_dialog = dialog;
    // show() returns at once, without waiting for the dialog, which deletes itself when closed.
    dialog->show();
}
