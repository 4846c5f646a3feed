/*
 * Draws the mode switch and carries a press to the code that changes the mode. ModeSwitch never
 * flips itself: it emits the wanted value and waits for setOn. In the compact form that value goes
 * to setMode, which runs the hooks installed for the whole process, and the new mode comes back
 * through the notifier. In the expanded form it goes to the caller's handler, and the caller
 * answers with setValue. Both ways back meet in applyValue, the one place that sets the shown
 * value.
 */
#include "kit/banners/app_mode_toggle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/banners/banner_icons.h"
#include "kit/theme/decoration_painter.h"
#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "core/theme/color_math.h"

using namespace banners;

namespace {
constexpr qreal kCardRadius = 14;
constexpr double kAmberFillAlpha = 0.12;
constexpr int kThumbInset = 3;

// Any of these hooks may be empty; setMode tests each before calling it.
struct Switching
{
    AppModeToggle::Switcher toCore;
    AppModeToggle::Switcher toOffgrid;
    std::function<void()> disconnectPool;
    AppModeToggle::StackReplacer replaceStack;
};

// One instance for the process, created on first use, so hooks installed once serve every toggle.
Switching &switching()
{
    static Switching s;
    return s;
}

QColor amber()
{
    return QColor::fromRgba(ModeSwitch::kAmber);
}

void setInk(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    w->setPalette(pal);
}

// The tooltip names the mode a press leads to, not the current one: in offgrid it offers core.
QString tooltipFor(bool offgrid)
{
    return i18n::tr(offgrid ? QStringLiteral("app_mode_switch_to_core") : QStringLiteral("app_mode_switch_to_offgrid"));
}
} // namespace

// ---- ModeSwitch -------------------------------------------------------------------------------

ModeSwitch::ModeSwitch(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    // StrongFocus accepts focus by Tab as well as by click; without it the key handler would not
    // be reached from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
}

// Emits nothing, so applying a value from outside cannot start another switch.
void ModeSwitch::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    update();
}

void ModeSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At 52 x 32 the track is 50 x 30 from (1, 1), its radius 15 and the thumb 30 - 2 * 3 = 24 px
    // wide. The thumb's left edge is at 4 when off and at 51 - 3 - 24 = 24 when on.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal r = track.height() / 2;
    const QColor trackColor = m_on ? amber() : AppColors::onSurface12();
    const QColor outline = m_on ? amber() : AppColors::onSurface30();
    decoration::paintBox(&painter, track, r, trackColor, BorderSide{outline, 1.5});
    const qreal d = track.height() - 2 * kThumbInset;
    const QRectF thumb(m_on ? track.right() - kThumbInset - d : track.left() + kThumbInset, track.top() + kThumbInset,
                       d, d);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_on ? QColor(Qt::white) : AppColors::textSecondary());
    painter.drawEllipse(thumb);
    const QRectF glyph = thumb.adjusted(d * 0.2, d * 0.2, -d * 0.2, -d * 0.2);
    paintGlyph(&painter, glyph, m_on ? BannerGlyph::server : BannerGlyph::cloud,
               m_on ? amber() : AppColors::background());
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(AppColors::primary(), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r + 1, r + 1);
    }
}

void ModeSwitch::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the switch cancels the press. A handled release must not reach the base
    // class, which would ignore it and let it travel on to the expanded card, whose own handler
    // would then ask a second time.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        Q_EMIT toggled(!m_on);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ModeSwitch::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT toggled(!m_on);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- AppModeToggle ----------------------------------------------------------------------------

QCoro::Task<> AppModeToggle::setMode(const AppModeState &current, AppMode mode)
{
    // The current state is read only here, before any wait, so the reference need not stay valid
    // while the switch runs.
    if (mode == current.value())
        co_return;
    // A copy: a test may replace the hooks while this switch runs.
    const Switching s = switching();
    if (mode == AppMode::core) {
        if (s.disconnectPool)
            s.disconnectPool();
        if (s.toCore) {
            auto returning = s.toCore(mode);
            co_await std::move(returning);
        }
    } else if (s.toOffgrid) {
        auto entering = s.toOffgrid(mode);
        co_await std::move(entering);
    }
    // The replacer is looked up again instead of taken from the copy, so one installed during the
    // wait is the one that runs. If the awaited switch throws, this line is not reached and the
    // old stack stays.
    if (switching().replaceStack)
        switching().replaceStack(mode);
}

void AppModeToggle::setStackReplacer(StackReplacer replacer)
{
    switching().replaceStack = std::move(replacer);
}

void AppModeToggle::setSwitchers(Switcher toCore, Switcher toOffgrid, std::function<void()> disconnectPool)
{
    // Each call overwrites all three hooks, so one left empty is removed. A switch already running
    // keeps the copies it started with.
    switching().toCore = std::move(toCore);
    switching().toOffgrid = std::move(toOffgrid);
    switching().disconnectPool = std::move(disconnectPool);
}

AppModeToggle::AppModeToggle(AppModeState &mode, QWidget *parent) : QWidget(parent), m_compact(true)
{
    build();
    // The task is detached and setMode is static, so the switch can finish even if this toggle is
    // destroyed on the way, for instance when the stack is replaced. The mode itself is captured
    // by reference.
    connect(m_switch, &ModeSwitch::toggled, this, [&mode](bool on) {
        async::detach(setMode(mode, on ? AppMode::offgrid : AppMode::core), "app mode switch");
    });
    // The subscription covers later changes; the value at construction is applied explicitly by
    // the next line.
    m_sub = mode.notifier().listen(this, [this](AppMode value) { applyValue(value == AppMode::offgrid, false); });
    applyValue(mode.notifier().value() == AppMode::offgrid, false);
}

AppModeToggle::AppModeToggle(bool value, ChangeHandler onChanged, QWidget *parent)
    : QWidget(parent), m_compact(false), m_onChanged(std::move(onChanged))
{
    // build() reads m_compact, so the initialiser list has to set it first. It also creates the
    // switch that applyValue uses.
    build();
    applyValue(value, false);
}

void AppModeToggle::build()
{
    m_switch = new ModeSwitch(this);
    // The compact form ends here with m_title and m_hint still null, so code that touches the
    // labels must test m_compact first.
    if (m_compact) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(m_switch, 0, Qt::AlignCenter);
        return;
    }
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 14, 12);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    m_hint = new QLabel(this);
    m_hint->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_hint);
    row->addLayout(texts, 1);
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
    // A press on the switch and a click elsewhere on the card both end in request(), so the caller
    // has a single handler.
    connect(m_switch, &ModeSwitch::toggled, this, [this](bool on) { request(on); });

    m_tint.setDuration(kAnimationMs);
    connect(&m_tint, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

// m_value stays as it is: the card keeps its look until the caller accepts the change with
// setValue, so a refused request needs no undoing.
void AppModeToggle::request(bool on)
{
    if (m_onChanged)
        m_onChanged(on);
}

void AppModeToggle::setValue(bool value)
{
    applyValue(value, true);
}

void AppModeToggle::applyValue(bool value, bool animate)
{
    // Must be compared before m_value is overwritten, or no change would ever be seen and the tint
    // would never fade.
    const bool changed = value != m_value;
    m_value = value;
    m_switch->setOn(value);
    if (!m_compact) {
        m_tint.stop();
        // Only a real change on a visible card fades, from 0 to 1 towards offgrid and from 1 to 0
        // towards core. Otherwise both ends are set to the final value and nothing is started.
        if (animate && changed && isVisible()) {
            m_tint.setStartValue(value ? 0.0 : 1.0);
            m_tint.setEndValue(value ? 1.0 : 0.0);
            m_tint.start();
        } else {
            m_tint.setStartValue(value ? 1.0 : 0.0);
            m_tint.setEndValue(value ? 1.0 : 0.0);
        }
    }
    // Comes after m_value is set, because the texts, the tooltip and the title's colour are chosen
    // from it.
    retranslate();
    update();
}

QString AppModeToggle::titleText() const
{
    return i18n::tr(m_value ? QStringLiteral("app_mode_offgrid") : QStringLiteral("app_mode_core"));
}

QString AppModeToggle::hintText() const
{
    return i18n::tr(m_value ? QStringLiteral("app_mode_offgrid_hint") : QStringLiteral("app_mode_core_hint"));
}

void AppModeToggle::retranslate()
{
    m_switch->setToolTip(tooltipFor(m_value));
    m_switch->setAccessibleName(tooltipFor(m_value));
    if (m_compact)
        return;
    m_title->setText(titleText());
    m_hint->setText(hintText());
    setInk(m_title, m_value ? AppColors::statusText(amber()) : AppColors::onSurface());
    setInk(m_hint, AppColors::textSecondary());
}

QSize AppModeToggle::sizeHint() const
{
    if (m_compact)
        return m_switch->sizeHint();
    return QWidget::sizeHint().expandedTo(QSize(300, 64));
}

void AppModeToggle::paintEvent(QPaintEvent *)
{
    if (m_compact)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The animation counts only while it runs; at rest the tint follows m_value, so a stopped fade
    // cannot leave a colour halfway.
    const double t =
        m_tint.state() == QAbstractAnimation::Running ? m_tint.currentValue().toDouble() : (m_value ? 1.0 : 0.0);
    // The amber fill over the card, so both ends read on the same ground.
    const QColor neutralFill = AppColors::cardBackground();
    const QColor tintedFill = colors::mixPrecise(
        neutralFill, QColor::fromRgbF(float(amber().redF()), float(amber().greenF()), float(amber().blueF())),
        kAmberFillAlpha);
    // At t = 0 this is the plain card and at t = 1 the one with 12 % amber, while the border goes
    // all the way to full amber.
    const QColor fill = colors::mixPrecise(neutralFill, tintedFill, t);
    const QColor border = colors::mixPrecise(AppColors::divider(), amber(), t);
    decoration::paintBox(&painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, fill,
                         BorderSide{border, 1});
}

void AppModeToggle::mouseReleaseEvent(QMouseEvent *event)
{
    // The compact form has no click area of its own; there, only the switch reacts.
    if (!m_compact && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        request(!m_value);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AppModeToggle::changeEvent(QEvent *event)
{
    // The labels' colours are fixed in their palettes, so a style change has to set them again
    // along with the texts.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::StyleChange)
        retranslate();
    QWidget::changeEvent(event);
}

// ---- AppModeToggleBar -------------------------------------------------------------------------

AppModeToggleBar::AppModeToggleBar(AppModeState &mode, QWidget *parent) : QWidget(parent), m_mode(mode)
{
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_toggle = new AppModeToggle(mode, this);
    row->addWidget(m_toggle, 0, Qt::AlignCenter);
    // Both listeners ignore the value they receive and let refresh() ask showsRailToggle() again,
    // so the rule stays in one place.
    m_hideSub = mode.hideRailToggle().listen(this, [this](bool) { refresh(); });
    m_modeSub = mode.notifier().listen(this, [this](AppMode) { refresh(); });
    refresh();
}

QSize AppModeToggleBar::sizeHint() const
{
    // When hidden the slot asks for no room at all, though its height is fixed at 52 px.
    return m_mode.showsRailToggle() ? QSize(m_toggle->sizeHint().width(), kHeight) : QSize(0, 0);
}

void AppModeToggleBar::refresh()
{
    // Without a parent, show() would open the bar as a window of its own. It is then left alone,
    // and appears together with the parent it is given later.
    const bool shown = m_mode.showsRailToggle();
    if (!shown)
        hide();
    else if (parentWidget())
        show();
    // Tells the enclosing layout to read sizeHint() again, since the answer depends on the mode.
    updateGeometry();
}
