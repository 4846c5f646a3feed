/*
 * Computes a channel's permission overrides with bit arithmetic on allow and deny sets, and runs
 * the saves of one target in order. The bit functions keep no state and return new values, leaving
 * the caller's override as it was. The queue is a chain: a map holds the signal of each target's
 * newest save, and the next call waits on that signal before it starts its own. Queue and running
 * coroutines share the map.
 */
#include "core/channel_list/channel_overrides.h"

#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/utils/permissions/permissions.h"

namespace channel_overrides {

namespace {
constexpr qint64 kTextRows[] = {permissions::kViewChannel, permissions::kSendMessages, permissions::kManageMessages,
                                permissions::kManageChannels, permissions::kAttachFiles};
constexpr qint64 kVoiceRows[] = {permissions::kConnect,      permissions::kSpeak,       permissions::kStream,
                                 permissions::kUseCamera,    permissions::kMuteMembers, permissions::kDeafenMembers,
                                 permissions::kUseSoundboard};
} // namespace

QList<qint64> rowBits(const QString &channelType)
{
    QList<qint64> rows;
    if (channelType == QLatin1String("text")) {
        for (qint64 bit : kTextRows)
            rows.append(bit);
        return rows;
    }
    if (channelType == QLatin1String("voice")) {
        for (qint64 bit : kTextRows)
            rows.append(bit);
    } else {
        rows.append(permissions::kViewChannel);
    }
    for (qint64 bit : kVoiceRows)
        rows.append(bit);
    return rows;
}

PermState stateOf(const Bits &bits, qint64 bit)
{
    if (bits.allow & bit)
        return PermState::allow;
    if (bits.deny & bit)
        return PermState::deny;
    return PermState::inherit;
}

Bits withState(const Bits &bits, qint64 bit, PermState state)
{
    // Clearing both sets first means the bit can't end up in both, and leaves nothing more to do
    // for inherit. With allow 1, deny 2 and bit 2 set to allow, the result is allow 3, deny 0.
    Bits next{bits.allow & ~bit, bits.deny & ~bit};
    if (state == PermState::allow)
        next.allow |= bit;
    else if (state == PermState::deny)
        next.deny |= bit;
    return next;
}

Bits granted(const std::optional<Bits> &current)
{
    const Bits base = current.value_or(Bits{});
    return {base.allow | permissions::kViewChannel, base.deny & ~permissions::kViewChannel};
}

Revoke revoked(const std::optional<Bits> &current)
{
    if (!current)
        return {};
    // Deny is kept whole: allow 0x1 with deny 0x1 leaves deny 0x1, so that override is saved, not
    // removed.
    const Bits rest{current->allow & ~permissions::kViewChannel, current->deny};
    if (rest.allow == 0 && rest.deny == 0)
        return {Revoke::Action::remove, rest};
    return {Revoke::Action::save, rest};
}

struct SaveQueue::State
{
    QHash<QString, std::shared_ptr<async::CompletionSignal>> tails;
};

SaveQueue::SaveQueue() : m_state(std::make_shared<State>()) {}
SaveQueue::~SaveQueue() = default;

int SaveQueue::busyTargets() const
{
    return int(m_state->tails.size());
}

QCoro::Task<bool> SaveQueue::run(QString target, std::function<QCoro::Task<bool>()> save)
{
    // Reading the old tail and storing the new one happen in this plain function, before any wait,
    // so saves line up in call order: of A, B and C, B waits for A and C for B.
    auto before = m_state->tails.value(target);
    auto mine = std::make_shared<async::CompletionSignal>();
    m_state->tails.insert(target, mine);
    return runAfter(m_state, std::move(target), std::move(before), std::move(mine), std::move(save));
}

// Static, with the state held by value, so a save still waiting keeps the map alive after the
// queue is destroyed.
QCoro::Task<bool> SaveQueue::runAfter(std::shared_ptr<State> state, QString target,
                                      std::shared_ptr<async::CompletionSignal> before,
                                      std::shared_ptr<async::CompletionSignal> mine,
                                      std::function<QCoro::Task<bool>()> save)
{
    if (before)
        co_await before->wait();
    // An exception is held as a value here; if it escaped, the signal below would not complete and
    // later saves of the target would keep waiting.
    auto task = caught([&save] { return save(); });
    const Caught<bool> saved = co_await std::move(task);
    const std::exception_ptr error = saved.error;
    const bool ok = saved.value.value_or(false);
    mine->complete();
    // A later call may have put its own signal here; removing that would let the next save start
    // beside it.
    if (state->tails.value(target) == mine)
        state->tails.remove(target);
    if (error)
        std::rethrow_exception(error);
    co_return ok;
}

} // namespace channel_overrides
