#pragma once
// Gives a dialog its own toast messenger, so a toast raised inside the dialog shows at the
// dialog's bottom edge and not behind it on the window underneath.
#include <QWidget>

class QScrollArea;

class DialogToastHost : public QWidget
{
    Q_OBJECT
public:
    // `child` becomes the host's content. With `fitContent` the host is as tall as its content
    // (up to the room it has, after which the content scrolls); without it the host fills the
    // space the dialog gives it.
    DialogToastHost(QWidget *child, bool fitContent, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    bool fitContent() const { return m_fit; }
    // Fitted mode: the scroll view around the content.
    QScrollArea *scrollArea() const { return m_scroll; }

    // The height the fitted host may take: its maximum height when one is set, else the height
    // of the window the dialog belongs to (the screen's when there is none).
    int room() const;
    // Fitted mode: the content's natural height at the host's width.
    int contentHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int fittedHeight() const;

    QWidget *m_child;
    bool m_fit;
    QScrollArea *m_scroll = nullptr;
};
