/*
 * Decides when new rewards may pop up and carries each run through to the end. Changes in the call
 * and typing notifiers wake coroutines parked in whenQuiet, while the action broadcast drives the
 * onboarding step, which finishes by asking for a run. A run loads the rewards, picks grants, sits
 * out a busy moment and loads again, shows the queue, wears the chosen hat and marks seen last. An
 * awaited step can return after dispose() or destruction, so guards and m_disposed are checked
 * before the work goes on.
 */
#include "core/rewards/reward_celebrator.h"

#include <QPointer>

#include "core/base/async.h"
#include "core/base/clock.h"

namespace rewards {

// ---- RewardMoments

RewardMoments::RewardMoments(TimerSource &timers, QObject *parent) : QObject(parent), m_timers(timers)
{
    m_callSub = m_inCall.listen(this, [this](const bool &) { wakeWaiters(); });
    m_typingSub = m_typing.listen(this, [this](const bool &) { wakeWaiters(); });
}

RewardMoments::~RewardMoments()
{
    // The timer's callback writes to this object, so it is stopped before the waiters are
    // released.
    if (m_typingTimer)
        m_typingTimer->cancel();
    // Nobody is left to say the moment is quiet: the waiters go on and find the moments gone.
    auto waiters = std::move(m_quietWaiters);
    m_quietWaiters.clear();
    for (const auto &w : waiters)
        w->complete();
}

void RewardMoments::noteVoiceJoined()
{
    m_actions.add(QStringLiteral("voice"));
}

void RewardMoments::noteMessageSent()
{
    m_actions.add(QStringLiteral("message"));
}

void RewardMoments::noteTyping()
{
    // Each edit restarts the countdown: edits at 0 ms and 3000 ms end typing at 7000 ms, not at
    // 4000.
    if (m_typingTimer)
        m_typingTimer->cancel();
    m_typing.set(true);
    m_typingTimer = m_timers.start(this, kTypingQuiet, [this] {
        m_typingTimer.reset();
        m_typing.set(false);
    });
}

void RewardMoments::composerClosed()
{
    if (m_typingTimer)
        m_typingTimer->cancel();
    m_typingTimer.reset();
    // When typing was on, this change reaches wakeWaiters through m_typingSub, so whenQuiet need
    // not sit out the rest of the countdown.
    m_typing.set(false);
}

std::optional<QString> RewardMoments::busyReason() const
{
    if (m_inCall.value())
        return QStringLiteral("call");
    if (m_typing.value())
        return QStringLiteral("typing");
    return std::nullopt;
}

void RewardMoments::wakeWaiters()
{
    // Each waiter checks both notifiers again; the copy keeps the signals alive while they wake.
    auto waiters = std::move(m_quietWaiters);
    // A moved-from vector has no guaranteed content, so it is emptied before the wake: a waiter
    // that resumes and still finds the moment busy adds a fresh signal here, which the loop over
    // the local list does not touch.
    m_quietWaiters.clear();
    for (const auto &w : waiters)
        w->complete();
}

QCoro::Task<> RewardMoments::whenQuiet()
{
    QPointer<RewardMoments> self(this);
    // A wake does not prove quiet, since the listeners ignore the new value. If a call ends while
    // the user types, the waiter wakes, finds typing set and parks again until the next change.
    while (self && !self->isQuiet()) {
        auto signal = std::make_shared<async::CompletionSignal>();
        self->m_quietWaiters.push_back(signal);
        co_await signal->wait();
    }
}

// ---- RewardCelebrator

RewardCelebrator::RewardCelebrator(RewardMoments &moments, Hooks hooks, QObject *parent)
    : QObject(parent), m_moments(moments), m_hooks(std::move(hooks))
{
    m_actionsSub = m_moments.actions().listen(
        this, [this](const QString &action) { async::detach(this, onAction(action), "reward onboarding"); });
}

void RewardCelebrator::dispose()
{
    // A coroutine already suspended is not cancelled; it reads this flag when it resumes and stops
    // there.
    m_disposed = true;
    m_actionsSub.cancel();
}

QList<RewardGrant> RewardCelebrator::celebratable(const Rewards &rewards)
{
    QList<RewardGrant> out;
    for (const RewardGrant &grant : rewards.unseen())
        if (grant.source() != u"register")
            out.append(grant);
    return out;
}

QCoro::Task<> RewardCelebrator::onAction(QString action)
{
    // An action that comes while an earlier one is still being handled is dropped, not queued.
    if (m_disposed || m_onboarded || m_onboarding)
        co_return;
    async::OwnerGuard guard(this);
    m_onboarding = true;
    std::optional<bool> first;
    try {
        first = co_await m_hooks.markOnboarded();
    } catch (...) {
        if (guard)
            m_onboarding = false;
        throw;
    }
    if (!guard)
        co_return;
    // None leaves m_onboarded unset, so the next action tries again. A false answer goes on to a
    // run as true does, but sends no "onboarded" event.
    if (!first || m_disposed) {
        m_onboarding = false;
        co_return;
    }
    m_onboarded = true;
    if (*first && m_hooks.capture)
        m_hooks.capture(QStringLiteral("onboarded"), Json{{"via", action.toStdString()}});
    try {
        // The load inside the run may set m_onboarded back to false, so m_onboarding stays up
        // until the run has ended and keeps further actions out.
        co_await celebrate();
    } catch (...) {
        if (guard)
            m_onboarding = false;
        throw;
    }
    if (guard)
        m_onboarding = false;
}

QCoro::Task<> RewardCelebrator::celebrate()
{
    if (m_disposed)
        co_return;
    // Requests during a run only raise a flag: three of them lead to one more run, not three.
    if (m_running) {
        m_again = true;
        co_return;
    }
    async::OwnerGuard guard(this);
    m_running = true;
    for (;;) {
        // Cleared before the run starts, so that a request arriving during it is still seen at the
        // check below.
        m_again = false;
        try {
            co_await celebrateOnce();
        } catch (...) {
            // Left up after a failure, the flag would turn away every later request.
            if (guard)
                m_running = false;
            throw;
        }
        if (!guard)
            co_return;
        if (!m_again || m_disposed) {
            m_running = false;
            co_return;
        }
    }
}

QCoro::Task<> RewardCelebrator::celebrateOnce()
{
    async::OwnerGuard guard(this);
    ++m_runsStarted;
    std::optional<Rewards> rewards = co_await m_hooks.loadRewards();
    if (!guard || !rewards || m_disposed)
        co_return;
    m_onboarded = rewards->onboarded();
    QList<RewardGrant> grants = celebratable(*rewards);
    if (!rewards->onboarded()) {
        // The grants wait for the first voice join or message.
        if (!grants.isEmpty() && m_hooks.capture)
            m_hooks.capture(QStringLiteral("reward_unlock_deferred"),
                            Json{{"reason", "not_onboarded"}, {"count", grants.size()}});
        co_return;
    }
    // Unseen grants that get no pop-up still count: with one unseen "register" grant the list is
    // empty but the count is 1, so the run skips the pop-ups and goes on to markSeen.
    if (grants.isEmpty() && rewards->unseenCount() < 1)
        co_return;

    std::optional<QString> hatRef;
    if (!grants.isEmpty()) {
        const std::optional<QString> waitedFor = m_moments.busyReason();
        if (waitedFor) {
            if (m_hooks.capture)
                m_hooks.capture(QStringLiteral("reward_unlock_deferred"),
                                Json{{"reason", waitedFor->toStdString()}, {"count", grants.size()}});
            // whenQuiet also returns when the moments are destroyed; only this pointer tells that
            // apart from real quiet.
            QPointer<RewardMoments> moments(&m_moments);
            co_await m_moments.whenQuiet();
            if (!guard || m_disposed || !moments)
                co_return;
            // The wait has no upper limit, so the first list may be out of date by now and the
            // grants are picked afresh.
            rewards = co_await m_hooks.loadRewards();
            if (!guard || !rewards || m_disposed)
                co_return;
            m_onboarded = rewards->onboarded();
            grants = celebratable(*rewards);
            if (grants.isEmpty())
                co_return;
        }
        // Leaving here skips markSeen, so this run does not use up the grants when there is no
        // window to show them.
        if (!m_hooks.hostShown || !m_hooks.hostShown())
            co_return;

        const std::string waited = waitedFor ? waitedFor->toStdString() : std::string("nothing");
        // The callbacks hold copies of the hook and the reason instead of this object, so they
        // stay usable if the celebrator goes away while the queue runs.
        auto capture = m_hooks.capture;
        UnlockCallbacks callbacks;
        callbacks.shown = [capture, waited](const RewardGrant &grant) {
            if (capture)
                capture(QStringLiteral("reward_unlock_shown"), Json{{"item_id", grant.itemId().toStdString()},
                                                                    {"source", grant.source().toStdString()},
                                                                    {"rarity", grant.rarity().toStdString()},
                                                                    {"waited_for", waited}});
        };
        callbacks.closed = [capture](const RewardGrant &grant, bool wear) {
            if (capture)
                capture(QStringLiteral("reward_unlock_closed"),
                        Json{{"item_id", grant.itemId().toStdString()}, {"wear", wear}});
        };
        hatRef = co_await m_hooks.showQueue(grants, std::move(callbacks));
        if (!guard || m_disposed)
            co_return;
        if (hatRef)
            co_await m_hooks.wearHat(*hatRef);
        if (!guard || m_disposed)
            co_return;
    }
    // Comes last so that an early return or an exception above leaves the grants unmarked.
    co_await m_hooks.markSeen();
}

} // namespace rewards
