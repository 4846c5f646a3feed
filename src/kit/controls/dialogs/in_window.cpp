#include "kit/controls/dialogs/in_window.h"

#include <QDialog>

#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>

#include "kit/controls/dialogs/overlay_host.h"

namespace overlay {

namespace {

constexpr int kMargin = 16;          // px kept free between the dialog and the window's edge
constexpr qreal kBarrierAlpha = 0.5; // of black over the window

// The dimmed barrier: it takes every press meant for the window under it and holds the dialog
// centred as the window changes size.
class Barrier : public QWidget
{
public:
    Barrier(QWidget *host, QDialog *dialog, std::optional<QPoint> near) : QWidget(host), m_dialog(dialog), m_dialogObject(dialog), m_near(near)
    {
        setObjectName(QStringLiteral("in-window-barrier"));
        setAttribute(Qt::WA_NoMousePropagation);
        setGeometry(host->rect());
        host->installEventFilter(this);
        dialog->installEventFilter(this);
        hide();
    }

    void place()
    {
        if (!m_dialog)
            return;
        const QSize room = size() - QSize(2 * kMargin, 2 * kMargin);
        QSize want = m_dialog->sizeHint().expandedTo(m_dialog->minimumSize());
        want = want.boundedTo(m_dialog->maximumSize()).boundedTo(room.expandedTo(QSize(1, 1)));
        m_dialog->resize(want);
        QPoint at((width() - want.width()) / 2, (height() - want.height()) / 2);
        if (m_near) {
            const QPoint local = mapFromGlobal(*m_near);
            at.setX(std::clamp(local.x(), kMargin, std::max(kMargin, width() - kMargin - want.width())));
            at.setY(std::clamp(local.y(), kMargin, std::max(kMargin, height() - kMargin - want.height())));
        }
        m_dialog->move(at);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parent() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            place();
        } else if (watched == m_dialogObject) {
            switch (event->type()) {
            case QEvent::ShowToParent:
                setGeometry(parentWidget()->rect());
                place();
                show();
                raise();
                m_dialog->raise();
                m_dialog->setFocus(Qt::PopupFocusReason);
                break;
            case QEvent::HideToParent:
                hide();
                break;
            case QEvent::LayoutRequest:
                place();
                break;
            default:
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QColor dim(Qt::black);
        dim.setAlphaF(float(kBarrierAlpha));
        p.fillRect(rect(), dim);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        if (m_dialog && !m_dialog->geometry().contains(event->position().toPoint()))
            m_dialog->reject();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_dialog && event->key() == Qt::Key_Escape) {
            m_dialog->reject();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QPointer<QDialog> m_dialog;
    // Only compared with what an event is for: while the dialog is being destroyed it is no
    // longer a QDialog, and reading it through the QPointer would cast it as one.
    const QObject *m_dialogObject;
    std::optional<QPoint> m_near;
};

} // namespace

QWidget *inWindowHost(QWidget *context)
{
    if (!context)
        return nullptr;
    QWidget *host = hostFor(context);
    // A session root in another window (the context sits in a window of its own, such as a
    // settings window) would put the dialog behind that window: its own window holds it then.
    return host && host->window() == context->window() ? host : context->window();
}

QDialog *inWindow(QDialog *dialog, QWidget *context, std::optional<QPoint> near)
{
    QWidget *host = inWindowHost(context);
    // Opened from something no longer on show (a list being replaced): no window to stand in,
    // the dialog stays a window of its own.
    if (!dialog || !host || !host->isVisible())
        return dialog;
    auto *barrier = new Barrier(host, dialog, near);
    if (QObject *holder = dialog->parent(); holder && holder != host)
        QObject::connect(holder, &QObject::destroyed, barrier, &QObject::deleteLater);
    dialog->setParent(barrier, Qt::Widget);
    dialog->setProperty("vebrinInWindow", true);
    dialog->setAutoFillBackground(true);
    QObject::connect(dialog, &QObject::destroyed, barrier, &QObject::deleteLater);
    return dialog;
}

bool isInWindow(const QDialog *dialog)
{
    return dialog && dialog->property("vebrinInWindow").toBool() && !dialog->isWindow();
}

QPoint menuPlaceInside(QWidget *anchor, const QSize &menuSize)
{
    if (!anchor)
        return {};
    QWidget *window = anchor->window();
    const QRect inside(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect under(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const bool rtl = anchor->layoutDirection() == Qt::RightToLeft;
    int x = rtl ? under.right() + 1 - menuSize.width() : under.left();
    int y = under.bottom() + 1;
    if (y + menuSize.height() > inside.bottom() + 1 && under.top() - menuSize.height() >= inside.top())
        y = under.top() - menuSize.height();
    x = std::max(inside.left(), std::min(x, inside.right() + 1 - menuSize.width()));
    y = std::max(inside.top(), std::min(y, inside.bottom() + 1 - menuSize.height()));
    return {x, y};
}

void popupInside(QMenu *menu, QWidget *anchor)
{
    if (!menu || !anchor)
        return;
    menu->ensurePolished();
    menu->adjustSize();
    menu->popup(menuPlaceInside(anchor, menu->sizeHint()));
}

} // namespace overlay
