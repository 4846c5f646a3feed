#pragma once
// Several event subscriptions handled as one: a view cancels, pauses or resumes every listener of
// a service's subscribe call together.
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "core/base/reactive.h"

// One event subscription that can be paused (events are held back, then delivered in order on
// resume) and cancelled (no event is delivered afterwards).
class EventSubscription
{
public:
    virtual ~EventSubscription() = default;
    virtual QCoro::Task<> cancel() = 0;
    // Pauses nest: each pause() needs its resume().
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual bool isPaused() const = 0;
};

// A listener on a reactive::Broadcast with pause and resume. Destroying it stops delivery.
template <typename T> class BroadcastSubscription final : public EventSubscription
{
public:
    // Bound on the events held back while paused; beyond it the oldest are dropped.
    static constexpr std::size_t kMaxHeldBack = 10000;

    BroadcastSubscription(reactive::Broadcast<T> &stream, QObject *owner, std::function<void(const T &)> onEvent)
        : m_gate(std::make_shared<Gate>())
    {
        m_gate->onEvent = std::move(onEvent);
        std::weak_ptr<Gate> weak = m_gate;
        m_subscription = stream.listen(owner, [weak](const T &event) {
            if (auto gate = weak.lock())
                gate->deliver(event);
        });
    }
    ~BroadcastSubscription() override { m_subscription.cancel(); }

    QCoro::Task<> cancel() override
    {
        m_subscription.cancel();
        m_gate->cancelled = true;
        m_gate->heldBack.clear();
        co_return;
    }
    void pause() override { ++m_gate->pauses; }
    void resume() override
    {
        if (m_gate->pauses > 0 && --m_gate->pauses == 0)
            m_gate->flush();
    }
    bool isPaused() const override { return m_gate->pauses > 0; }

private:
    struct Gate
    {
        int pauses = 0;
        bool cancelled = false;
        std::deque<T> heldBack;
        std::function<void(const T &)> onEvent;

        void deliver(const T &event)
        {
            if (cancelled)
                return;
            if (pauses > 0) {
                if (heldBack.size() >= kMaxHeldBack)
                    heldBack.pop_front();
                heldBack.push_back(event);
                return;
            }
            onEvent(event);
        }
        void flush()
        {
            while (!heldBack.empty() && pauses == 0 && !cancelled) {
                T event = std::move(heldBack.front());
                heldBack.pop_front();
                onEvent(event);
            }
        }
    };
    std::shared_ptr<Gate> m_gate;
    reactive::Subscription m_subscription;
};

class CompositeStreamSubscription
{
public:
    explicit CompositeStreamSubscription(std::vector<std::unique_ptr<EventSubscription>> subscriptions);
    ~CompositeStreamSubscription();
    CompositeStreamSubscription(const CompositeStreamSubscription &) = delete;
    CompositeStreamSubscription &operator=(const CompositeStreamSubscription &) = delete;

    // Cancels every subscription in list order, waiting for each, then completes the futures made
    // by asFuture().
    QCoro::Task<> cancel();
    // Pauses every subscription; when `resumeSignal` is given, resumes them once it completes.
    void pause();
    void pause(QCoro::Task<> resumeSignal);
    void resume();
    // True when any subscription is paused.
    bool isPaused() const;
    // Completes with `futureValue` once cancel() has finished (not when the streams end). A later
    // call replaces the value; every future made completes with the value current at that time.
    QCoro::Task<QVariant> asFuture(QVariant futureValue = {});

private:
    struct State;
    static QCoro::Task<> resumeWhenDone(std::weak_ptr<State> weak, QCoro::Task<> signal);
    std::shared_ptr<State> m_state;
};
