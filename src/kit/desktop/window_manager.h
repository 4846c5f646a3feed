#pragma once
// The desktop window as the shell sees it: show, hide, focus, restore, maximise, the minimised
// test, the taskbar entry, close interception and window events. QtWindowManager drives a
// top-level QWidget; tests hand in a fake.
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

class QWidget;

enum class WindowEvent {
    close,
    focus,
    blur,
    restore,
    maximize,
    unmaximize,
    minimize,
    resize,
    move,
    enterFullScreen,
    leaveFullScreen,
    docked,
    undocked,
};

class WindowManager : public QObject
{
    Q_OBJECT

public:
    // Every operation may fail (an exception); callers decide whether that matters.
    virtual QCoro::Task<> ensureInitialized() = 0;
    // Done once the window is out of the full-screen, maximised and minimised states.
    virtual QCoro::Task<> waitUntilReadyToShow() = 0;
    // Shows the window (restoring it first when minimised) and makes it active.
    virtual QCoro::Task<> show() = 0;
    // Done when the window is hidden.
    virtual QCoro::Task<> hide() = 0;
    virtual QCoro::Task<> focus() = 0;
    // Brings a minimised window back.
    virtual QCoro::Task<> restore() = 0;
    virtual QCoro::Task<> maximize() = 0;
    virtual QCoro::Task<bool> isMinimized() = 0;
    virtual QCoro::Task<> setSkipTaskbar(bool skip) = 0;
    // While on, the close button only sends WindowEvent::close; the window stays.
    virtual QCoro::Task<> setPreventClose(bool prevent) = 0;

Q_SIGNALS:
    void windowEvent(WindowEvent event);
};

class QtWindowManager final : public WindowManager
{
    Q_OBJECT

public:
    explicit QtWindowManager(QWidget *window = nullptr);

    // The top-level widget to manage (its window() is taken when given a child).
    void attach(QWidget *window);
    QWidget *window() const { return m_window.data(); }

    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> waitUntilReadyToShow() override;
    QCoro::Task<> show() override;
    QCoro::Task<> hide() override;
    QCoro::Task<> focus() override;
    QCoro::Task<> restore() override;
    QCoro::Task<> maximize() override;
    QCoro::Task<bool> isMinimized() override;
    QCoro::Task<> setSkipTaskbar(bool skip) override;
    QCoro::Task<> setPreventClose(bool prevent) override;

    bool preventsClose() const { return m_preventClose; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *requireWindow() const;

    QPointer<QWidget> m_window;
    bool m_preventClose = false;
};
