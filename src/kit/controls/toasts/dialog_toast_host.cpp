/*
 * Wraps a dialog's content and installs a ToastMessenger on the wrapper. In fitted mode the
 * content sits in a scroll area, and both size hints report the content's height cut to room(). A
 * layout change in the content comes in through eventFilter(), which makes the surrounding layout
 * ask for those hints again.
 */
#include "kit/controls/toasts/dialog_toast_host.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "kit/controls/toasts/toast_messenger.h"

DialogToastHost::DialogToastHost(QWidget *child, bool fitContent, QWidget *parent)
    : QWidget(parent), m_child(child), m_fit(fitContent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!m_fit) {
        layout->addWidget(child);
    } else {
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setWidget(child);
        // Must follow setWidget(), which turns the content's background filling on.
        child->setAutoFillBackground(false);
        layout->addWidget(m_scroll);
        // Any change of the content's layout (a line added, a text grown) may change its height.
        child->installEventFilter(this);
        // With a fixed vertical policy the layout gives the host exactly its hinted height.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    ToastMessenger::install(this);
}

int DialogToastHost::room() const
{
    if (maximumHeight() < QWIDGETSIZE_MAX)
        return maximumHeight();
    // The window the dialog was opened over; inside an ordinary window, that window.
    const QWidget *win = window();
    if (win != this && win->parentWidget())
        return win->parentWidget()->window()->height();
    if (win != this && !qobject_cast<const QDialog *>(win))
        return win->height();
    // Reached when the host is itself the window, or its dialog has no parent.
    const QScreen *screen = this->screen();
    return screen ? screen->availableGeometry().height() : 600;
}

int DialogToastHost::contentHeight() const
{
    if (!m_fit)
        return m_child->sizeHint().height();
    // Before the first layout the viewport may have no width yet, so the host's own width stands
    // in.
    const int w = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : width();
    const int h = m_child->hasHeightForWidth() ? m_child->heightForWidth(w) : -1;
    return std::max(h >= 0 ? h : m_child->sizeHint().height(), m_child->minimumSizeHint().height());
}

int DialogToastHost::fittedHeight() const
{
    // Content of 900 px with room for 600 gives 600, and the rest scrolls; content of 200 gives
    // 200.
    const int h = std::clamp(contentHeight(), 0, std::max(0, room()));
    return std::clamp(h, minimumHeight(), maximumHeight());
}

QSize DialogToastHost::sizeHint() const
{
    if (!m_fit)
        return QWidget::sizeHint();
    return {m_child->sizeHint().width(), fittedHeight()};
}

QSize DialogToastHost::minimumSizeHint() const
{
    if (!m_fit)
        return QWidget::minimumSizeHint();
    // The dialog around a fitted host grows with its content.
    return {m_child->minimumSizeHint().width(), fittedHeight()};
}

bool DialogToastHost::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed: it still reaches the content, whose own layout needs it.
    if (watched == m_child && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}
