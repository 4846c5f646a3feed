#pragma once
// The unlock pop-ups of a batch of new grants, one after another. The queue starts only once the
// Sparks celebrations are idle and holds them while its pop-ups are open (released on every path),
// so a strike and an unlock pop-up never overlap; each pop-up waits for a quiet moment.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/models/rewards.h"
#include "core/rewards/reward_celebrator.h"

class SparksCelebrations;

namespace rewards {

// More than this many grants show this many pop-ups; the last names how many more there are.
inline constexpr int kMaxUnlockPopups = 3;

struct UnlockQueueHosts
{
    SparksCelebrations &sparks;
    RewardMoments &moments;
    std::function<bool()> hostShown;
    // One pop-up; true when the user chose to wear the item. Must not capture state that can go
    // away while it runs (it is called and awaited here).
    std::function<QCoro::Task<bool>(RewardGrant grant, int more)> showOne;
};

// The ref of the hat the user chose to wear (a later choice wins), none when no hat was chosen.
QCoro::Task<std::optional<QString>> showRewardUnlockQueue(UnlockQueueHosts hosts, QList<RewardGrant> grants,
                                                          UnlockCallbacks callbacks);

} // namespace rewards
