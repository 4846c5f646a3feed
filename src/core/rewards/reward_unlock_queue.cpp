/*
 * Shows the pop-ups of a batch in turn and returns the chosen hat. It waits for the Sparks queue
 * to go idle, holds it through a scope object, and before each pop-up waits for quiet and checks
 * the host again.
 */
#include "core/rewards/reward_unlock_queue.h"

#include <QPointer>

#include "core/sparks/sparks_credits.h"

namespace rewards {

namespace {

// Holds the Sparks queue from construction to destruction (a failure and an early end included).
class SparksHold
{
public:
    explicit SparksHold(SparksCelebrations &sparks) : m_sparks(&sparks) { m_sparks->hold(); }
    ~SparksHold()
    {
        if (m_sparks)
            m_sparks->release();
    }
    // A copy would release the same hold twice.
    SparksHold(const SparksHold &) = delete;
    SparksHold &operator=(const SparksHold &) = delete;

private:
    QPointer<SparksCelebrations> m_sparks;
};

} // namespace

QCoro::Task<std::optional<QString>> showRewardUnlockQueue(UnlockQueueHosts hosts, QList<RewardGrant> grants,
                                                          UnlockCallbacks callbacks)
{
    // The references in hosts cannot tell whether their objects still live after an await; these
    // pointers can.
    QPointer<SparksCelebrations> sparks(&hosts.sparks);
    QPointer<RewardMoments> moments(&hosts.moments);
    co_await hosts.sparks.whenIdle();
    if (!sparks || !moments || !hosts.hostShown())
        co_return std::nullopt;

    const int shown = grants.size() <= kMaxUnlockPopups ? int(grants.size()) : kMaxUnlockPopups;
    std::optional<QString> hatRef;
    SparksHold hold(*sparks);
    for (int i = 0; i < shown; ++i) {
        const RewardGrant &grant = grants.at(i);
        co_await moments->whenQuiet();
        if (!moments || !hosts.hostShown())
            break;
        if (callbacks.shown)
            callbacks.shown(grant);
        // Only the last pop-up gets the remainder: five grants show three pop-ups, with 0, 0 and 2
        // as the number.
        const int more = i == shown - 1 ? int(grants.size()) - shown : 0;
        const bool wear = co_await hosts.showOne(grant, more);
        if (callbacks.closed)
            callbacks.closed(grant, wear);
        if (wear && grant.kind() == u"hat")
            hatRef = grant.ref();
    }
    co_return hatRef;
}

} // namespace rewards
