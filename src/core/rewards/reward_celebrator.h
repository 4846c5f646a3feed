#pragma once
// When new rewards pop up. RewardMoments is what the user is doing right now (in a call, typing)
// and the first-use actions ("voice", "message"), one per session; the voice engine and the chat
// states feed it. RewardCelebrator, one per home window, runs celebration runs: it loads the
// rewards, picks the grants worth a pop-up, waits for a quiet moment, shows them through the
// unlock queue, wears a hat the user chose and marks everything seen. It also marks the user
// onboarded on the first voice join or message. Everything runs on the UI thread.
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/models/rewards.h"

class TimerHandle;
class TimerSource;
namespace async {
class CompletionSignal;
}

namespace rewards {

class RewardMoments : public QObject
{
    Q_OBJECT
public:
    // Typing ends this long after the last edit of a composer.
    static constexpr std::chrono::milliseconds kTypingQuiet{4000};

    explicit RewardMoments(TimerSource &timers, QObject *parent = nullptr);
    ~RewardMoments() override;

    // Connected to a voice room or call, connecting, or waiting to rejoin after a drop.
    reactive::ValueNotifier<bool> &inCall() { return m_inCall; }
    reactive::ValueNotifier<bool> &typing() { return m_typing; }
    // "voice" after a voice join, "message" after every sent message or sticker.
    reactive::SyncBroadcast<QString> &actions() { return m_actions; }

    void noteVoiceJoined();
    void noteMessageSent();
    // Every edit of a composer's text: typing until kTypingQuiet after the last one.
    void noteTyping();
    // A chat view went away: typing ends now.
    void composerClosed();

    bool isQuiet() const { return !m_inCall.value() && !m_typing.value(); }
    // "call" before "typing"; none when quiet.
    std::optional<QString> busyReason() const;
    // Completes once neither a call nor typing holds (at once when quiet already, and when the
    // moments are destroyed meanwhile).
    QCoro::Task<> whenQuiet();

private:
    void wakeWaiters();

    TimerSource &m_timers;
    std::shared_ptr<TimerHandle> m_typingTimer;
    reactive::ValueNotifier<bool> m_inCall{false};
    reactive::ValueNotifier<bool> m_typing{false};
    reactive::SyncBroadcast<QString> m_actions;
    std::vector<std::shared_ptr<async::CompletionSignal>> m_quietWaiters;
    reactive::Subscription m_callSub;
    reactive::Subscription m_typingSub;
};

// What the queue tells its caller about each pop-up.
struct UnlockCallbacks
{
    std::function<void(const RewardGrant &)> shown;
    std::function<void(const RewardGrant &, bool wear)> closed;
};

// The grants' pop-ups one after another; the hat ref the user chose to wear, if any.
using UnlockQueueRunner =
    std::function<QCoro::Task<std::optional<QString>>(QList<RewardGrant> grants, UnlockCallbacks callbacks)>;

class RewardCelebrator : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<bool()> hostShown;                                  // the home window is there
        std::function<QCoro::Task<std::optional<Rewards>>()> loadRewards; // none: no rewards now
        std::function<QCoro::Task<>(QString hatRef)> wearHat;
        std::function<QCoro::Task<>()> markSeen;
        // True the first time, false when already onboarded, none on failure.
        std::function<QCoro::Task<std::optional<bool>>()> markOnboarded;
        UnlockQueueRunner showQueue;
        std::function<void(const QString &event, Json properties)> capture;
    };

    RewardCelebrator(RewardMoments &moments, Hooks hooks, QObject *parent = nullptr);

    // Asks for a run; completes when the run it started (and the one more any requests during
    // it asked for) ended, at once when a run is in progress or after dispose().
    QCoro::Task<> celebrate();
    // No run starts after this, a run in progress stops at its next step, actions go unheard.
    void dispose();

    bool isRunning() const { return m_running; }
    int runsStarted() const { return m_runsStarted; }

    // The new grants that get a pop-up: the unseen ones but the sign-up gift.
    static QList<RewardGrant> celebratable(const Rewards &rewards);

private:
    QCoro::Task<> onAction(QString action);
    QCoro::Task<> celebrateOnce();

    RewardMoments &m_moments;
    Hooks m_hooks;
    bool m_running = false;
    bool m_again = false;
    bool m_disposed = false;
    bool m_onboarded = false;
    bool m_onboarding = false;
    int m_runsStarted = 0;
    reactive::Subscription m_actionsSub;
};

} // namespace rewards
