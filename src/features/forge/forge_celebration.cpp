/*
 * Plays the forge show as a function of elapsed time: the ticker calls frame, which reads the
 * clock and passes the milliseconds to setMs, and setMs plays due sounds, stops at kTotal, updates
 * the caption's controls and asks for a repaint. Painting derives the picture from m_ms, so
 * skipping is a jump to kTotal. While the show runs, an event filter on the application listens
 * for the skip keys; it is removed at the end, on skip, on close and on destruction. Reduced
 * motion goes straight to the final frame and never starts the ticker.
 */
#include "features/forge/forge_celebration.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/frame_ticker.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_palette.h"
#include "features/forge/forge_art.h"

namespace {

using namespace forge::show;

constexpr SoundType kRings[3] = {SoundType::forgeRing1, SoundType::forgeRing2, SoundType::forgeRing3};
constexpr QRgb kInk = 0xff1e1f22;
constexpr double kCaptionW = 420;
constexpr int kCaptionH = 150;

QPointF along(QPointF a, QPointF b, double t)
{
    return a + (b - a) * t;
}

// `over` at `alpha` (times its own) painted on `under`, as one colour.
QColor mixed(const QColor &under, const QColor &over, double alpha)
{
    // The weight is the clamped alpha times the colour's own. Opaque black at 0.5 over white gives
    // mid grey, and the result keeps the alpha of `under`.
    const double a = std::clamp(alpha, 0.0, 1.0) * over.alphaF();
    return QColor::fromRgbF(float(under.redF() * (1 - a) + over.redF() * a),
                            float(under.greenF() * (1 - a) + over.greenF() * a),
                            float(under.blueF() * (1 - a) + over.blueF() * a), under.alphaF());
}

} // namespace

// The counters remember what has been handed out, so a repeated time returns nothing new. If the
// first frame to arrive is already past the third strike, the loop returns all three rings in
// order and the thunder follows them.
QList<SoundType> forge::ShowSounds::due(double ms)
{
    QList<SoundType> out;
    while (m_rings < 3 && ms >= kStrikes[m_rings])
        out.append(kRings[m_rings++]);
    if (!m_thunder && ms >= kThirdStrike) {
        m_thunder = true;
        out.append(SoundType::forgeThunder);
    }
    return out;
}

ForgeCelebration::ForgeCelebration(forge::CelebrationItem item, forge::CelebrationWearer wearer, bool worn,
                                   TimerSource &timers, const Clock &clock, bool reducedMotion, Hooks hooks,
                                   QWidget *parent)
    : QWidget(parent), m_item(std::move(item)), m_wearer(std::move(wearer)), m_clock(clock), m_hooks(std::move(hooks)),
      m_reduced(reducedMotion), m_worn(worn)
{
    setObjectName(QStringLiteral("forge_celebration"));
    // Qt will not clear the background for this widget, so paintEvent has to fill the whole rect.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);

    m_caption = new QWidget(this);
    m_caption->setObjectName(QStringLiteral("forge_celebration_caption"));
    m_caption->setAccessibleName(i18n::trArgs(QStringLiteral("forge_bought"), {{QStringLiteral("name"), m_item.name}}) +
                                 QLatin1Char(' ') + m_item.rarityLabel);
    auto *row = new QHBoxLayout(m_caption);
    // The top margin of 150 - 44 = 106 px keeps the buttons below the text lines that paintEvent
    // draws in the same area, which end 78 px down.
    row->setContentsMargins(0, kCaptionH - 44, 0, 0);
    row->setSpacing(12);
    row->addStretch(1);
    m_wornRow = new QLabel(i18n::tr(QStringLiteral("forge_wearing")), m_caption);
    m_wornRow->setObjectName(QStringLiteral("forge_celebration_worn"));
    row->addWidget(m_wornRow);
    // Without a wear hook m_wear stays null, so later code must test it before use.
    if (m_hooks.wear) {
        m_wear = new QPushButton(i18n::tr(QStringLiteral("forge_wear")), m_caption);
        m_wear->setObjectName(QStringLiteral("forge_celebration_wear"));
        if (m_item.legendary) {
            // Gold for a legendary item, with dark text.
            const QColor ink = AppColors::palette().isLight() ? QColor::fromRgba(kInk) : AppColors::deepBackground();
            m_wear->setStyleSheet(QStringLiteral("QPushButton { background: #E8C98A; color: %1; border-radius: 10px; "
                                                 "padding: 8px 16px; font-weight: 700; }")
                                      .arg(ink.name()));
        }
        // The click starts a coroutine that outlives the slot call, hence the detach.
        connect(m_wear, &QPushButton::clicked, this,
                [this] { async::detach(this, wearNow(), "wearing a forge item"); });
        row->addWidget(m_wear);
    }
    m_close = new QPushButton(i18n::tr(QStringLiteral("close")), m_caption);
    m_close->setObjectName(QStringLiteral("forge_celebration_close"));
    m_close->setFlat(true);
    connect(m_close, &QPushButton::clicked, this, &ForgeCelebration::close);
    row->addWidget(m_close);
    row->addStretch(1);

    m_ticker = new FrameTicker(
        timers, clock, [this](double) { frame(); }, this);
    m_painter.prepare(stageLook()); // the pictures are made now, not in a frame of the show
    // The start time is taken after the pictures are prepared, so that work does not use up the
    // beginning of the show.
    m_startMs = clock.nowMs();
    if (m_reduced) {
        setMs(kTotal); // the still final frame; no sounds, no skip keys
    } else {
        // Filtering at the application catches the skip keys whichever widget has the focus.
        qApp->installEventFilter(this);
        m_ticker->start();
        setMs(0);
    }
}

ForgeCelebration::~ForgeCelebration()
{
    qApp->removeEventFilter(this);
}

bool ForgeCelebration::running() const
{
    return !m_reduced && m_ticker->running();
}

// Time comes from the clock and not from the tick's own argument, so late or dropped frames
// shorten nothing and the show still ends on time.
void ForgeCelebration::frame()
{
    setMs(double(m_clock.nowMs() - m_startMs));
}

// Sounds are asked for only while the ticker runs. The reduced constructor path and skip both call
// this with the ticker stopped, which is what keeps them silent. The check also comes before the
// stop at kTotal, so a late last frame still gets its outstanding sounds.
void ForgeCelebration::setMs(double ms)
{
    m_ms = std::min(ms, kTotal);
    if (!m_reduced && m_ticker->running()) {
        for (SoundType s : m_sounds.due(m_ms))
            if (m_hooks.play)
                m_hooks.play(s);
        if (m_ms >= kTotal) {
            m_ticker->stop();
            qApp->removeEventFilter(this);
        }
    }
    syncCaption();
    update();
}

void ForgeCelebration::skip()
{
    if (!running())
        return;
    // The ticker must stop before setMs(kTotal); otherwise the jump would count as a late frame
    // and play every ring not yet heard.
    m_ticker->stop();
    qApp->removeEventFilter(this);
    if (m_sounds.anySounded() && m_hooks.stopOwn)
        m_hooks.stopOwn();
    setMs(kTotal);
}

// Works during the show as well as after it. The m_closed flag makes a second call do nothing, so
// `finished` is emitted once. The widget is only hidden here, not deleted.
void ForgeCelebration::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_ticker->stop();
    qApp->removeEventFilter(this);
    hide();
    emit finished();
}

QCoro::Task<> ForgeCelebration::wearNow()
{
    // m_wearing blocks a second request while one is pending.
    if (!m_hooks.wear || m_wearing)
        co_return;
    m_wearing = true;
    syncCaption();
    // The widget may be destroyed or closed during the wait, so members are touched afterwards
    // only if the guarded pointer still holds. A false result leaves m_worn alone and syncCaption
    // enables the button again.
    QPointer<ForgeCelebration> self(this);
    const bool worn = co_await m_hooks.wear();
    if (!self || m_closed)
        co_return;
    m_wearing = false;
    if (worn)
        m_worn = true;
    syncCaption();
}

// Brings the caption's controls in line with m_ms, m_worn and m_wearing. It can be called
// repeatedly: the existing fade effect is reused, and removing it through
// setGraphicsEffect(nullptr) also deletes it.
void ForgeCelebration::syncCaption()
{
    const bool ready = m_ms >= kTotal;
    const bool shown = m_ms >= kArrived;
    m_caption->setVisible(shown);
    // The caption's buttons fade in with its painted lines; once whole they draw without an effect.
    const double caption = clamp01((m_ms - kArrived) / 300);
    if (shown && caption < 1) {
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_caption->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(m_caption);
            m_caption->setGraphicsEffect(fade);
        }
        fade->setOpacity(caption);
    } else if (m_caption->graphicsEffect()) {
        m_caption->setGraphicsEffect(nullptr);
    }
    // Until the final frame, clicks on the caption fall through to this widget and skip the show
    // instead of pressing a half-faded button.
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents, !ready);
    m_wornRow->setVisible(m_worn);
    if (m_wear) {
        m_wear->setVisible(!m_worn);
        m_wear->setEnabled(!m_wearing);
    }
}

forge::show::StageLook ForgeCelebration::stageLook() const
{
    const ThemePalette &palette = AppColors::palette();
    return {m_item.rarityColor, m_item.legendary, layoutDirection() == Qt::RightToLeft,
            palette.isLight(),  palette.primary,  palette.primaryLight};
}

QRectF ForgeCelebration::stageRect() const
{
    // Centred with 16 px sides and 20 px top and bottom, scaled down (never up) to fit the stage
    // and the caption under it.
    const double availW = std::max(1.0, width() - 32.0);
    // Besides the 20 px margins this reserves the 8 px gap and the 150 px caption: a 600 px high
    // window leaves 402 px for the stage. The floor of 1 keeps the scale positive in a tiny
    // window.
    const double availH = std::max(1.0, height() - 40.0 - 8 - kCaptionH);
    const double scale = std::min({1.0, availW / kStageW, availH / kStageH});
    const double w = kStageW * scale;
    const double h = kStageH * scale;
    const double top = std::max(20.0, (height() - h - 8 - kCaptionH) / 2);
    return QRectF((width() - w) / 2, top, w, h);
}

// The caption hangs 8 px under the stage, and paintEvent takes its text position from this
// geometry, so moving it moves the painted lines too.
void ForgeCelebration::layoutCaption()
{
    const QRectF stage = stageRect();
    const double w = std::min(kCaptionW, width() - 32.0);
    m_caption->setGeometry(QRect(int((width() - w) / 2), int(stage.bottom() + 8), int(w), kCaptionH));
}

void ForgeCelebration::resizeEvent(QResizeEvent *)
{
    layoutCaption();
}

bool ForgeCelebration::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows the skip key, so it does not also press a focused button. Other keys
    // go on as usual.
    if (running() && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            skip();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ForgeCelebration::mousePressEvent(QMouseEvent *)
{
    skip();
}

void ForgeCelebration::paintArt(QPainter &p, QPointF centre, double size)
{
    forge::paintKindArt(p, m_item.kind, m_item.id, QRectF(centre.x() - size / 2, centre.y() - size / 2, size, size));
}

void ForgeCelebration::paintFigure(QPainter &p)
{
    // The figure fades in from 2450 to 2750 ms; at 2600 it is at half opacity.
    const double avatar = m_reduced ? 1 : clamp01((m_ms - 2450) / 300);
    if (avatar <= 0)
        return;
    const bool arrived = m_ms >= kArrived;
    std::optional<QString> hatId = m_wearer.hatId;
    std::optional<QString> weaponId = m_wearer.weaponId;
    // An item of the same kind replaces what the wearer has on. Until it arrives that slot is
    // empty, so the old hat is not seen under the one flying in.
    if (m_item.kind == u"hat")
        hatId = arrived ? std::optional<QString>(m_item.id) : std::nullopt;
    if (m_item.kind == u"weapon")
        weaponId = arrived ? std::optional<QString>(m_item.id) : std::nullopt;
    p.save();
    p.setOpacity(p.opacity() * avatar);
    forge::paintFigure(p, kWearerBox, m_wearer.name, hatId, weaponId);
    p.restore();
}

void ForgeCelebration::paintFlying(QPainter &p)
{
    if (m_reduced || m_ms < 2100 || m_ms >= kArrived)
        return;
    const double v = clamp01((m_ms - 2100) / 380);
    // The item pops out of the anvil in 380 ms: it grows towards 1.18 during the first 60 % (228
    // ms), then settles back towards its normal size.
    const double pop = v < 0.6 ? 1.18 * easeOut(v / 0.6) : 1.18 - 0.18 * easeInOut((v - 0.6) / 0.4);
    const double t = easeInOutCubic(clamp01((m_ms - 2700) / 500));
    const Flight flight = flightOf(m_item.kind);
    // The flight takes 500 ms from 2700 ms. The sine lifts the straight path and is zero at both
    // ends; at t = 0.5 the offset is 10.8 px right and 18 px up, in stage units.
    const double arc = 18 * std::sin(std::numbers::pi * t);
    const QPointF centre = along(QPointF(160, 174), flight.target, t) + QPointF(0.6 * arc, -arc);
    const double scale = pop * (1 + (flight.finalScale - 1) * t);
    p.save();
    p.translate(centre);
    p.scale(scale, scale);
    paintArt(p, QPointF(0, 0), 76);
    p.restore();
}

void ForgeCelebration::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ThemePalette &palette = AppColors::palette();
    // The window's background, the backdrop over it and the third strike's flash over that are
    // all one colour across the window: mixed here and filled once.
    const double fade = m_reduced ? 1 : clamp01(m_ms / 200);
    QColor fill = mixed(palette.background, palette.deepBackground, 0.93 * fade);
    const bool light = palette.isLight();
    const QColor core = light ? QColor::fromRgba(kInk) : QColor(Qt::white);
    // The flash starts at a tenth strength and fades out in 90 ms; 45 ms after the strike it is
    // 0.05.
    if (!m_reduced && m_ms >= kThirdStrike && m_ms - kThirdStrike <= 90)
        fill = mixed(fill, core, 0.1 * (1 - (m_ms - kThirdStrike) / 90));
    p.fillRect(rect(), fill);

    const QRectF stage = stageRect();
    const StageLook look = stageLook();
    p.save();
    p.translate(stage.topLeft());
    // From here to the matching restore, coordinates are stage units, so the fixed positions used
    // for the figure and the flying item hold at any window size.
    p.scale(stage.width() / kStageW, stage.height() / kStageH);
    p.setOpacity(fade);
    // The order of these calls is the depth: back layer, figure, anvil, heat, flying item, hammer,
    // front layer. Reduced motion keeps the first three.
    m_painter.paint(p, Layer::back, m_ms, look);
    paintFigure(p);
    p.save();
    // The value passed drops from 1 to 0.5 between 2700 and 3500 ms, and the still frame uses the
    // end value directly.
    m_painter.anvil(p, m_reduced ? 0.5 : 1 - 0.5 * clamp01((m_ms - 2700) / 800));
    p.restore();
    if (!m_reduced) {
        m_painter.paint(p, Layer::heat, m_ms, look);
        paintFlying(p);
        m_painter.hammer(p, m_ms, look.rightToLeft);
        m_painter.paint(p, Layer::front, m_ms, look);
    }
    p.restore();

    // The caption: "forged", the name, the rarity; its controls are the caption's children.
    const double caption = clamp01((m_ms - kArrived) / 300);
    if (caption > 0) {
        p.setOpacity(caption);
        const QRectF area(m_caption->geometry());
        QFont small = font();
        small.setPixelSize(13);
        small.setWeight(QFont::Bold);
        small.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        p.setFont(small);
        QColor forged = light ? QColor(0x6b4f14) : QColor(0xffd27a);
        if (!light)
            forged.setAlphaF(0.9f);
        p.setPen(forged);
        p.drawText(QRectF(area.left(), area.top(), area.width(), 18), Qt::AlignCenter,
                   i18n::tr(QStringLiteral("forge_forged")));
        QFont big = font();
        big.setPixelSize(26);
        big.setWeight(QFont::ExtraBold);
        p.setFont(big);
        p.setPen(m_item.legendary ? AppColors::goldText() : core);
        // A long name is cut with an ellipsis to the caption's width, since it is drawn on a
        // single line.
        const QString name = QFontMetrics(big).elidedText(m_item.name, Qt::ElideRight, int(area.width()));
        p.drawText(QRectF(area.left(), area.top() + 22, area.width(), 34), Qt::AlignCenter, name);
        QFont rarity = small;
        rarity.setPixelSize(12);
        rarity.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        p.setFont(rarity);
        p.setPen(m_item.rarityColor);
        p.drawText(QRectF(area.left(), area.top() + 60, area.width(), 18), Qt::AlignCenter,
                   m_item.rarityLabel.toUpper());
    }
    if (!m_reduced && m_ms <= kArrived) {
        QFont hint = font();
        hint.setPixelSize(12);
        p.setFont(hint);
        QColor c = AppColors::textSecondary();
        c.setAlphaF(float(0.8 * fade));
        p.setOpacity(1);
        p.setPen(c);
        p.drawText(QRectF(0, height() - 24 - 16, width(), 16), Qt::AlignCenter,
                   i18n::tr(QStringLiteral("forge_tap_to_skip")));
    }
}
