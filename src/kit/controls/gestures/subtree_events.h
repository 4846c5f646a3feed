#pragma once
// Watches the pointer events of a widget and of every widget inside it, children added later
// included. An event that Qt hands on from a child to its parent reaches the handler once.
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

class QWidget;

class SubtreeEvents : public QObject
{
public:
    // `handler` gets the receiving widget and the event; true consumes the event.
    using Handler = std::function<bool(QWidget *receiver, QEvent *event)>;

    SubtreeEvents(QWidget *root, Handler handler);
    QWidget *root() const { return m_root; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *object);
    bool seenBefore(QEvent *event);

    QPointer<QWidget> m_root;
    Handler m_handler;
    // The last pointer event handled: a parent's copy has the same type, time and place.
    QEvent::Type m_lastType = QEvent::None;
    quint64 m_lastTimestamp = 0;
    QPointF m_lastGlobal;
    bool m_lastConsumed = false;
};
