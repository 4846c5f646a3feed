#pragma once
// Tells the home state what happens to its window: hidden (to the tray, or minimised), paused
// (the application suspended), inactive (it merely lost the focus) or resumed, and every pointer
// or key event inside it (the user is active). Repeated reports of the same state are passed on once.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/home/home_controller.h"

class HomeWindowWatcher : public QObject
{
    Q_OBJECT
public:
    using Lifecycle = HomeController::Lifecycle;

    // Watches the top-level window of `widget`, whichever holds it at the time.
    HomeWindowWatcher(QWidget *widget, std::function<void(Lifecycle)> lifecycle, std::function<void()> activity,
                      QObject *parent = nullptr);
    ~HomeWindowWatcher() override;

    std::optional<Lifecycle> last() const { return m_last; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report(Lifecycle lifecycle);
    void windowChanged();
    QWidget *window() const;

    QPointer<QWidget> m_widget;
    std::function<void(Lifecycle)> m_lifecycle;
    std::function<void()> m_activity;
    std::optional<Lifecycle> m_last;
};
