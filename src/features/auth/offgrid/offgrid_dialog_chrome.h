#pragma once
// The offgrid dialog: a DialogStack whose first step is given by the caller and whose steps push
// and replace their own screens. It is at most 460 px wide and 90 % of the window high, keeps
// 16 px from the window's edges, and lays a barrier over the window while it is open. Escape,
// the window's close and a tap on the barrier go back one step and close the dialog only from
// its first step, with no result. Enter belongs to the step's own fields and buttons: it never
// presses a button of the dialog's frame. The dialog grows and shrinks with its step's content.
//
//   auto result = co_await showOffgridDialog(window, {"connect", [] { return new ConnectServerScreen(...); }});
//   closeOffgridDialog(screen, std::any(sessionResult)); // from any step
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <any>

#include "kit/navigation/dialog_stack.h"

class OffgridDialog : public DialogStack
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460;      // px
    static constexpr double kMaxHeight = 0.9;  // of the window's height
    static constexpr int kEdgeMargin = 16;     // px from the window's edges

    explicit OffgridDialog(QWidget *window);
    ~OffgridDialog() override;

    // Closes the dialog with `result` (accepted).
    void finishWith(std::any result);
    const std::any &result() const { return m_result; }
    // The translucent cover of the window while the dialog is open.
    QWidget *barrier() const { return m_barrier; }
    // The dialog that holds `widget`, or nullptr.
    static OffgridDialog *of(const QWidget *widget);
    // Fits the dialog to its top step and centres it over the window.
    void fitToContent();
    // The same once the event loop is back (a step's content changed its size); calls made before
    // then are one.
    void requestFit();

Q_SIGNALS:
    // Once, when the dialog closed (or was destroyed), with what it was closed with.
    void closedWith(std::any result);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void announce();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_barrier;
    std::any m_result;
    bool m_announced = false;
    bool m_fitPending = false;
};

// Opens an offgrid dialog over `context`'s window with `first` as its first step; completes with
// what it was closed with through closeOffgridDialog, or an empty value. `handle`, when given,
// points at the dialog from before its first step is built until it is gone.
QCoro::Task<std::any> showOffgridDialog(QWidget *context, Route first,
                                        std::shared_ptr<QPointer<OffgridDialog>> handle = {});

// Closes the offgrid dialog that holds `widget` (from any step) with `result`.
void closeOffgridDialog(const QWidget *widget, std::any result = {});
