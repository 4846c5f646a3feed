/*
 * Watches the mouse events of an anchor widget and floats a gear panel over the anchor's window.
 * Showing creates a barrier as large as the window, with the card and the panel inside it; hiding
 * drops that whole tree, so nothing is reused between two shows. m_overlay is the one record of
 * whether the panel is shown. The barrier, the watched scroll bars and the destructor all end in
 * hide().
 */
#include "kit/cosmetics/gear_info_tooltip.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

#include "core/base/clock.h"
#include "core/cosmetics/gear_info.h"
#include "core/theme/app_colors.h"
#include "kit/controls/gestures/held_press.h"
#include "kit/cosmetics/gear_info_panel.h"

namespace cosmetics {
namespace {

// Covers the window while the panel shows: a click or a right click on it, or Escape, hides.
class Barrier : public QWidget
{
public:
    // The barrier starts at the window's origin, so coordinates in it equal those in the window.
    // Strong focus lets it take keys, and without a system background the window stays visible
    // through it.
    Barrier(QWidget *window, std::function<void()> dismiss) : QWidget(window), m_dismiss(std::move(dismiss))
    {
        setObjectName(QStringLiteral("gear_info_barrier"));
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        setGeometry(window->rect());
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepted here, the press is not passed on to the window, so the click that closes the
        // panel does nothing else.
        event->accept();
        m_dismiss();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            m_dismiss();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_dismiss;
};

// The card the panel sits on.
class Card : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::divider(), 1));
        p.setBrush(AppColors::cardBackground());
        // Moved in by half a pixel, the one-pixel border falls on whole pixels and is not cut at
        // the edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

} // namespace

GearInfoTooltip::GearInfoTooltip(QWidget *anchor, const std::optional<GearRef> &ref,
                                 const std::optional<QString> &rarityName, const std::optional<QString> &note,
                                 bool preferBelow, std::function<void()> onTap, TimerSource *holdTimers)
    : QObject(anchor), m_anchor(anchor), m_ref(ref), m_rarity(rarityName), m_note(note), m_preferBelow(preferBelow),
      m_onTap(std::move(onTap))
{
    const auto text = message();
    // Without a text the constructor ends here: no filter, cursor or description is set, and
    // show() stays without effect because it tests m_active.
    m_active = anchor && text.has_value();
    if (!m_active)
        return;
    // Timers passed in stay the caller's and have to outlive this object; own ones are made only
    // when none are given.
    if (!holdTimers) {
        m_ownTimers = makeQtTimerSource();
        holdTimers = m_ownTimers.get();
    }
    m_held = std::make_unique<HeldPress>(*holdTimers, [this] { show(); });
    anchor->setCursor(Qt::PointingHandCursor);
    anchor->setAccessibleDescription(*text);
    anchor->installEventFilter(this);
}

GearInfoTooltip::~GearInfoTooltip()
{
    // The barrier is a child of the window and not of this object, so it would otherwise stay
    // behind with a callback into a destroyed tooltip.
    hide();
}

std::optional<QString> GearInfoTooltip::message() const
{
    return gearTooltipMessage(m_ref, m_rarity, m_note);
}

// A call while the panel is open leaves it as it is. The tree is built hidden, then sized and
// placed, and shown only at the end.
void GearInfoTooltip::show()
{
    if (!m_active || shown() || !m_anchor || !m_anchor->window())
        return;
    QWidget *window = m_anchor->window();
    if (window->size().isEmpty() || m_anchor->size().isEmpty())
        return;
    auto *barrier = new Barrier(window, [this] { hide(); });
    // The width of the panel alone; the card adds 14 on either side. A window of 320 gives 264,
    // one of 240 gives 200 and a wide one 300.
    const int width = std::clamp(window->width() - 56, 200, 300);
    auto *card = new Card(barrier);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 8);
    auto *panel = new GearInfoPanel(*m_ref, m_rarity, m_note, width, card);
    layout->addWidget(panel);
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setColor(QColor(0, 0, 0, 89));
    shadow->setOffset(0, 6);
    shadow->setBlurRadius(16);
    card->setGraphicsEffect(shadow);
    // Has to come before card->size() is read for the position: the card is still hidden and has
    // not been sized to its content.
    card->adjustSize();
    const QRectF anchorRect(m_anchor->mapTo(window, QPoint(0, 0)), QSizeF(m_anchor->size()));
    card->move(gearPanelPosition(QSizeF(card->size()), m_preferBelow, QSizeF(window->size()), anchorRect).toPoint());
    m_overlay = barrier;
    m_panel = card;
    // Any scroll of the lists holding the anchor hides the panel.
    for (QWidget *w = m_anchor->parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w))
            for (QScrollBar *bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
                m_scrollWatch << connect(bar, &QScrollBar::valueChanged, this, &GearInfoTooltip::hide);
    barrier->show();
    barrier->raise();
    // Escape reaches the barrier only while it has the focus.
    barrier->setFocus();
}

// Does no harm when nothing is shown. deleteLater() is needed because the call can come from the
// barrier's own mouse or key handler, which must finish before the widget goes. The pointers are
// cleared at once, so shown() is false right away and show() can build a new overlay before the
// old one is gone.
void GearInfoTooltip::hide()
{
    // show() connects anew each time, so links left in place would pile up.
    for (const auto &c : std::as_const(m_scrollWatch))
        disconnect(c);
    m_scrollWatch.clear();
    if (m_overlay)
        m_overlay->deleteLater();
    m_overlay = nullptr;
    m_panel = nullptr;
}

void GearInfoTooltip::toggle()
{
    if (shown())
        hide();
    else
        show();
}

// Press and move are passed to the hold detection and still reach the anchor. A release is
// consumed when it ends a long press, is a left tap inside the anchor or comes from the right
// button; a left release dragged outside the anchor falls through.
bool GearInfoTooltip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_anchor && m_held) {
        if (event->type() == QEvent::MouseButtonPress)
            m_held->press(*static_cast<QMouseEvent *>(event));
        else if (event->type() == QEvent::MouseMove)
            m_held->move(*static_cast<QMouseEvent *>(event));
    }
    if (watched == m_anchor && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_held && m_held->release(*mouse))
            return true; // the long press showed the panel; its release is no tap
        if (mouse->button() == Qt::LeftButton && m_anchor->rect().contains(mouse->position().toPoint())) {
            if (m_onTap)
                m_onTap();
            toggle();
            return true;
        }
        if (mouse->button() == Qt::RightButton) {
            show();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace cosmetics
