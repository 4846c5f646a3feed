/*
 * Passes cancel, pause and resume on to a list of subscriptions kept in a shared State. The
 * coroutines hold that State through their own pointers, so they can outlast the object that
 * started them.
 */
#include "core/utils/text/composite_subscription.h"

#include "core/base/async.h"
#include "core/base/log.h"

struct CompositeStreamSubscription::State
{
    std::vector<std::unique_ptr<EventSubscription>> subscriptions;
    QVariant futureValue;
    std::shared_ptr<async::CompletionSignal> completed;
    bool alive = true;
};

CompositeStreamSubscription::CompositeStreamSubscription(std::vector<std::unique_ptr<EventSubscription>> subscriptions)
    : m_state(std::make_shared<State>())
{
    m_state->subscriptions = std::move(subscriptions);
}

// Clears the flag because a running cancel() or asFuture() may still own the State; a late resume
// signal then changes nothing.
CompositeStreamSubscription::~CompositeStreamSubscription()
{
    m_state->alive = false;
}

QCoro::Task<> CompositeStreamSubscription::cancel()
{
    // This copy keeps the list alive across each co_await, even if the composite is destroyed
    // meanwhile.
    auto state = m_state;
    for (auto &subscription : state->subscriptions)
        co_await subscription->cancel();
    if (state->completed)
        state->completed->complete();
}

void CompositeStreamSubscription::pause()
{
    for (auto &subscription : m_state->subscriptions)
        subscription->pause();
}

void CompositeStreamSubscription::resume()
{
    for (auto &subscription : m_state->subscriptions)
        subscription->resume();
}

bool CompositeStreamSubscription::isPaused() const
{
    for (const auto &subscription : m_state->subscriptions)
        if (subscription->isPaused())
            return true;
    return false;
}

QCoro::Task<QVariant> CompositeStreamSubscription::asFuture(QVariant futureValue)
{
    auto state = m_state;
    state->futureValue = std::move(futureValue);
    // One signal serves every future, so a single cancel() completes them together.
    if (!state->completed)
        state->completed = std::make_shared<async::CompletionSignal>();
    auto completed = state->completed;
    co_await completed->wait();
    co_return QVariant(state->futureValue);
}

// Static and given a weak pointer, so waiting for a signal doesn't prolong the subscriptions'
// life.
QCoro::Task<> CompositeStreamSubscription::resumeWhenDone(std::weak_ptr<State> weak, QCoro::Task<> signal)
{
    auto waiting = caught(std::move(signal));
    const Caught<void> signalled = co_await std::move(waiting);
    // A failed signal resumes as well.
    if (signalled.error)
        qCInfo(lcEvents).noquote() << QStringLiteral("[events] resume signal failed, resuming: ") +
                                          async::describe(signalled.error);
    auto state = weak.lock();
    if (!state || !state->alive)
        co_return;
    for (auto &subscription : state->subscriptions)
        subscription->resume();
}

void CompositeStreamSubscription::pause(QCoro::Task<> resumeSignal)
{
    // Pausing comes first, so that a signal which is already complete finds a pause to undo;
    // otherwise the subscriptions could stay paused.
    pause();
    async::detach(resumeWhenDone(m_state, std::move(resumeSignal)), "composite subscription resume");
}
