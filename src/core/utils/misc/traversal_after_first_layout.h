#pragma once
// Keeps keyboard focus traversal (Tab, Shift+Tab and arrow focus moves) off until the main
// window's first frame has been laid out, so an early key press cannot move focus into a
// half-built screen. Installed once on the application by the shell.
#include <QObject>
#include <QPointer>

class QWindow;

class TraversalAfterFirstLayout : public QObject
{
public:
    explicit TraversalAfterFirstLayout(QObject *parent = nullptr);

    // Filters the application's key events and watches `window` for its first exposure.
    void install(QWindow *window);
    // The window has drawn its first frame: traversal comes back on after the frame that follows.
    void firstFrameShown();
    bool laidOut() const { return m_laidOut; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_laidOut = false;
    bool m_scheduled = false;
    QPointer<QWindow> m_window;
};
