/*
 * Shows a help icon whose panel opens on hover or tap, above everything else in the icon's window.
 * Three flags hold the panel open: the pointer on the icon, the pointer on the panel, and a pin
 * toggled by tapping. Events change the flags, then showPanel() or hidePanel() follows. The panel
 * and its shadow are children of the window, built anew for each showing. While they exist, an
 * application-wide event filter closes them on a press elsewhere and places them again when the
 * window is resized.
 */
#include "kit/controls/tips/help_tip.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_paint.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/theme/decoration_painter.h"
#include "core/base/clock.h"
#include "core/theme/app_colors.h"

namespace {
constexpr int kEdge = 8;             // px the panel keeps from the overlay's edges
constexpr int kAnchorGap = 6;        // px between icon and panel
constexpr int kPadH = 12;            // px inside the panel
constexpr int kPadV = 10;            // px inside the panel
constexpr int kHelpTipActionGap = 8;        // px above the action
constexpr int kActionMinHeight = 32; // px
constexpr int kHelpTipLabelGap = 4;         // px between a label and its tip
constexpr int kLabelTipSize = 15;    // px
const BoxShadow kPanelShadow{QColor(0, 0, 0, 89), QPointF(0, 6), 16};
// The blur of 16 px is shifted down by 6, which leaves 16 - 6 = 10 px above and 16 + 6 = 22 px
// below.
const QMargins kShadowRoom{16, 10, 16, 22}; // px the shadow reaches past the panel

// The panel's shadow, painted under it and blind to the pointer.
class PanelShadow : public QWidget
{
public:
    explicit PanelShadow(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // place() makes this widget larger than the panel by kShadowRoom, so taking the margins
        // off gives the panel's own rectangle.
        decoration::paintShadow(&p, QRectF(rect().marginsRemoved(kShadowRoom)), HelpTipPanel::kRadius, kPanelShadow);
    }
};

// A widget counts as within itself, and a null widget is within nothing.
bool within(const QWidget *widget, const QWidget *ancestor)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

} // namespace

// An overlay of 200 x 100 with a maxWidth of 280 allows 184 x 84. An overlay smaller than the two
// edges gives 0, not a negative size.
QSize helpTipPanelLimit(QSize overlay, int maxWidth)
{
    return {qMax(0, qMin(overlay.width() - 2 * kEdge, maxWidth)), qMax(0, overlay.height() - 2 * kEdge)};
}

// Prefers the place under the icon, left edges aligned. In a 400 x 300 overlay, a 24 x 24 icon at
// (350, 260) and a 200 x 60 panel give x = 192, moved in from 350. Below, y would be 290 and the
// panel would end at 350, past 292, so it goes above, at y = 194.
QPoint helpTipPanelPosition(QSize overlay, QRect anchor, QSize panel)
{
    const int w = overlay.width();
    const int h = overlay.height();
    int x = anchor.left();
    if (x > w - panel.width() - kEdge)
        x = w - panel.width() - kEdge;
    // Tested after the right edge, so a panel too wide for both edges keeps its left side in view.
    if (x < kEdge)
        x = kEdge;
    // QRect::bottom() is the last row inside; the edge below the icon is one further.
    int y = anchor.top() + anchor.height() + kAnchorGap;
    if (y + panel.height() > h - kEdge) {
        y = anchor.top() - kAnchorGap - panel.height();
        // There is no room above either, so the panel goes to the bottom edge and may cover the
        // icon. If it is too high even for that, its top stays in view.
        if (y < kEdge)
            y = h - panel.height() - kEdge;
        if (y < kEdge)
            y = kEdge;
    }
    return {x, y};
}

// ---- HelpTip

HelpTip::HelpTip(TimerSource &timers, const QString &message, int size, int maxWidth, const QString &actionLabel,
                 std::function<void()> onAction, QWidget *parent)
    : QAbstractButton(parent), m_timers(timers), m_message(message), m_size(size), m_maxWidth(maxWidth), m_actionLabel(actionLabel),
      m_onAction(std::move(onAction))
{
    setAccessibleName(message);
    setCursor(Qt::WhatsThisCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { onTap(); });
}

// The panel and shadow belong to the window and would outlive the icon, so they are deleted here.
// The timer goes first because its callback uses this object.
HelpTip::~HelpTip()
{
    cancelHideTimer();
    qApp->removeEventFilter(this);
    delete m_panel;
    delete m_shadow;
}

QSize HelpTip::sizeHint() const
{
    const int side = qMax(m_size, kMinTarget);
    return {side, side};
}

bool HelpTip::isPanelShown() const
{
    return m_panel && m_panel->isVisible();
}

HelpTipPanel *HelpTip::panel() const
{
    return isPanelShown() ? m_panel.data() : nullptr;
}

QColor HelpTip::iconColor() const
{
    return (m_hovering || m_pinned) ? AppColors::primaryLight() : AppColors::textSecondary();
}

void HelpTip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (kit::showsFocusRing(this)) {
        p.setPen(QPen(AppColors::primaryLight(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    glyph::paint(&p, QRectF(rect()), glyphs::helpOutline, m_size, iconColor());
}

void HelpTip::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    cancelHideTimer();
    showPanel();
    update();
    QAbstractButton::enterEvent(event);
}

// A pinned panel stays. One without an action closes at once, as there is nothing in it to reach.
// One with an action gets a grace period, so the pointer can cross the gap to the panel, where
// panelHover() cancels the timer.
void HelpTip::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
    if (m_pinned)
        return;
    if (!hasAction()) {
        hidePanel();
        return;
    }
    cancelHideTimer();
    m_hideTimer = m_timers.start(this, std::chrono::milliseconds(kHideGraceMs), [this] { hideUnlessHeld(); });
}

// An icon that disappears gets no leave or tap to close its panel, so all holds are dropped here.
void HelpTip::hideEvent(QHideEvent *event)
{
    m_hovering = m_pinned = m_panelHovered = false;
    hidePanel();
    QAbstractButton::hideEvent(event);
}

void HelpTip::keyPressEvent(QKeyEvent *event)
{
    // Escape is used up only while the panel is open. Otherwise it goes to the base class, so that
    // a surrounding dialog can still react to it.
    if (event->key() == Qt::Key_Escape && isPanelShown()) {
        m_hovering = m_pinned = m_panelHovered = false;
        hidePanel();
        update();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void HelpTip::onTap()
{
    m_pinned = !m_pinned;
    update();
    if (m_pinned)
        showPanel();
    else if (!m_hovering)
        hidePanel();
}

void HelpTip::panelHover(bool hovered)
{
    m_panelHovered = hovered;
    // Cancels the grace period begun when the pointer left the icon. Leaving the panel has no such
    // delay.
    if (hovered)
        cancelHideTimer();
    else
        hideUnlessHeld();
}

void HelpTip::outsideTap()
{
    m_pinned = m_hovering = m_panelHovered = false;
    update();
    hidePanel();
}

// The holds are cleared and the panel is hidden before the callback, so whatever it opens does not
// appear beside a leftover panel.
void HelpTip::runAction()
{
    m_pinned = m_hovering = m_panelHovered = false;
    update();
    hidePanel();
    if (m_onAction)
        m_onAction();
}

void HelpTip::hideUnlessHeld()
{
    if (!m_pinned && !m_hovering && !m_panelHovered)
        hidePanel();
}

void HelpTip::showPanel()
{
    // Hover and tap both lead here, so a tap on a hovered icon must not build a second panel.
    if (isPanelShown())
        return;
    m_overlay = window();
    m_shadow = new PanelShadow(m_overlay);
    m_panel = new HelpTipPanel(m_message, hasAction() ? m_actionLabel : QString(), m_overlay);
    connect(m_panel, &HelpTipPanel::hovered, this, [this](bool on) { panelHover(on); });
    connect(m_panel, &HelpTipPanel::actionTriggered, this, [this] { runAction(); });
    // Placed before it is shown, so it does not appear first at a default position.
    place();
    m_shadow->show();
    m_panel->show();
    // The order matters: the panel is raised last and so lies above its own shadow.
    m_shadow->raise();
    m_panel->raise();
    qApp->installEventFilter(this);
}

// May be called with no panel open; it then just clears the timer and the filter.
void HelpTip::hidePanel()
{
    cancelHideTimer();
    qApp->removeEventFilter(this);
    // Deleted later: the panel may be in the middle of delivering the event that hides it.
    if (m_panel) {
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    if (m_shadow) {
        m_shadow->hide();
        m_shadow->deleteLater();
        m_shadow = nullptr;
    }
}

void HelpTip::cancelHideTimer()
{
    if (m_hideTimer)
        m_hideTimer->cancel();
    m_hideTimer.reset();
}

void HelpTip::place()
{
    if (!m_panel || !m_overlay)
        return;
    const QSize overlay = m_overlay->size();
    // The anchor must be in the overlay's coordinates, since the panel is the overlay's child.
    const QRect anchor = isVisible() && m_overlay != this ? QRect(mapTo(m_overlay, QPoint(0, 0)), size()) : QRect();
    const QSize panel = m_panel->sizeFor(helpTipPanelLimit(overlay, m_maxWidth));
    const QRect box(helpTipPanelPosition(overlay, anchor, panel), panel);
    m_panel->setGeometry(box);
    if (m_shadow)
        m_shadow->setGeometry(box.marginsAdded(kShadowRoom));
}

bool HelpTip::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application also sees events sent to objects that are not widgets, such as
    // native window objects, so the type is checked before the cast.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto *target = static_cast<QWidget *>(watched);
        // Taps on the icon are the icon's own and taps on the panel the panel's; any other tap
        // closes the panel and still reaches what it landed on.
        if (m_panel && target != this && !within(target, m_panel))
            outsideTap();
    } else if (watched == m_overlay && event->type() == QEvent::Resize) {
        place();
    }
    return QAbstractButton::eventFilter(watched, event);
}

// ---- HelpTipPanel

HelpTipPanel::HelpTipPanel(const QString &message, const QString &actionLabel, QWidget *parent)
    : QWidget(parent),
      m_text(new KitText(message, TextStyleSpec{12.5, 400, 0, 1.4}, [] { return AppColors::onSurface70(); }))
{
    setAttribute(Qt::WA_Hover);
    setAccessibleName(message);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadH, kPadV, kPadH, kPadV);
    column->setSpacing(0);
    column->addWidget(m_text);
    if (!actionLabel.isEmpty()) {
        column->addSpacing(kHelpTipActionGap);
        auto *button = new GlyphButton(actionLabel, {}, 0, ButtonVariant::text, this);
        button->setFont(TextStyleSpec{12.5, 600}.font());
        button->setForegroundRole([] { return AppColors::primaryLight(); });
        button->setMinimumHeight(kActionMinHeight);
        m_action = button;
        column->addWidget(button, 0, Qt::AlignRight);
        connect(button, &QAbstractButton::clicked, this, &HelpTipPanel::actionTriggered);
    }
}

// The wider of text and button sets the width, plus 24 px of padding. With a natural width of 300
// and a limit of 280 the panel is 280 wide, and the height is then taken for that width so the
// wrapped lines fit. The layout's plain size hint serves when there is no height for a width.
QSize HelpTipPanel::sizeFor(QSize limit) const
{
    int natural = m_text->sizeHint().width();
    if (m_action)
        natural = qMax(natural, m_action->sizeHint().width());
    const int w = qMin(natural + 2 * kPadH, limit.width());
    const int h = qMin(heightForWidth(w) > 0 ? heightForWidth(w) : sizeHint().height(), limit.height());
    return {w, h};
}

void HelpTipPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    decoration::paintBox(&p, QRectF(rect()), kRadius, AppColors::cardBackground(), BorderSide{AppColors::divider(), 1});
}

void HelpTipPanel::enterEvent(QEnterEvent *event)
{
    Q_EMIT hovered(true);
    QWidget::enterEvent(event);
}

void HelpTipPanel::leaveEvent(QEvent *event)
{
    Q_EMIT hovered(false);
    QWidget::leaveEvent(event);
}

// ---- LabelWithHelp

LabelWithHelp::LabelWithHelp(TimerSource &timers, const QString &text, const QString &help, const TextStyleSpec &style,
                             QWidget *parent)
    : QWidget(parent), m_label(new KitText(text, style, [] { return AppColors::onSurface(); })),
      m_tip(new HelpTip(timers, help, kLabelTipSize, HelpTip::kMaxWidth))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kHelpTipLabelGap);
    row->addWidget(m_label, 0, Qt::AlignVCenter);
    row->addWidget(m_tip, 0, Qt::AlignVCenter);
    // Maximum keeps the widget from growing past its size hint, so in a wide row the icon stays
    // next to the label.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}
