#pragma once
// A modal sheet that rises from the bottom edge of a window over a dimmed barrier: it opens at 60 %
// of the window's height, its handle drags it between 30 % and 90 %, and dragging it down to the
// least height, Escape or a click on the barrier dismisses it. It holds any content (the sticker
// and GIF pickers); the content ends it with finish(), and run() waits for the end.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class QVBoxLayout;

class BottomSheet : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kInitialFraction = 0.6;
    static constexpr qreal kMinFraction = 0.3;
    static constexpr qreal kMaxFraction = 0.9;
    static constexpr int kHandleHeight = 20; // px, the strip that takes the drag
    static constexpr int kMaxWidth = 720;    // px

    // Covers `context`'s overlay host (its session's root, else its window); hidden until open().
    explicit BottomSheet(QWidget *context);
    ~BottomSheet() override;

    // The sheet's content under the handle; the sheet takes ownership.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    QWidget *panel() const { return m_panel; }
    QWidget *handle() const { return m_handle; }

    // Height of the panel as a share of the window's height.
    qreal fraction() const { return m_fraction; }
    // Clamped to the sheet's bounds ([kMinFraction, kMaxFraction] unless set).
    void setFraction(qreal fraction);
    // Bounds of this sheet's height (as shares of the window's), and its height now.
    void setBounds(qreal minFraction, qreal maxFraction, qreal fraction);
    qreal minFraction() const { return m_minFraction; }
    qreal maxFraction() const { return m_maxFraction; }

    void open();
    // Ends the sheet: `accepted` tells whether its content gave a result. Deletes it later.
    void finish(bool accepted);
    void dismiss() { finish(false); }
    bool isFinished() const { return m_finished; }

    // Opens the sheet and waits until it ends; whether it was accepted (false when it was
    // destroyed first).
    static QCoro::Task<bool> run(QPointer<BottomSheet> sheet);

signals:
    void finished(bool accepted);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class SheetHandle;
    void place();

    QWidget *m_panel;
    QWidget *m_handle;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    qreal m_fraction = kInitialFraction;
    qreal m_minFraction = kMinFraction;
    qreal m_maxFraction = kMaxFraction;
    bool m_finished = false;
};
