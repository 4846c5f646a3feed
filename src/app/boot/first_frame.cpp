#include "app/boot/first_frame.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>

namespace {

class FirstPaintFilter : public QObject
{
public:
    FirstPaintFilter(QWidget *window, std::function<void()> drawn)
        : QObject(window), m_window(window), m_drawn(std::move(drawn))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->window() == m_window) {
            m_seen = true;
            qApp->removeEventFilter(this);
            // Queued, so it runs once this paint has been flushed to the screen.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    auto drawn = std::move(m_drawn);
                    deleteLater();
                    if (drawn)
                        drawn();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_drawn;
    bool m_seen = false;
};

} // namespace

void whenFirstFrameDrawn(QWidget *window, std::function<void()> drawn)
{
    if (!window)
        return;
    // Any widget of the window may paint first; the window itself may have nothing of its own.
    qApp->installEventFilter(new FirstPaintFilter(window, std::move(drawn)));
}
