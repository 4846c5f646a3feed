#pragma once
// The arithmetic of one channel's permission overrides: which bits a channel of each type offers,
// the tri-state of one bit, a toggle change, and granting or taking away access (bit 0x1). Also a
// queue that runs the saves of one target one after another, so a quick second change never
// lands before the first.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace async {
class CompletionSignal;
}

namespace channel_overrides {

enum class PermState { allow, deny, inherit };

struct Bits
{
    qint64 allow = 0;
    qint64 deny = 0;
    friend bool operator==(const Bits &, const Bits &) = default;
};

// The rows a channel offers, in catalogue order: five for a text channel, all twelve for a voice
// channel, and for any other type the access bit with the seven voice bits.
QList<qint64> rowBits(const QString &channelType);

// Allow wins over deny; neither set is inherit.
PermState stateOf(const Bits &bits, qint64 bit);

// The override after one toggle: the bit cleared from both sets, then set in the chosen one.
Bits withState(const Bits &bits, qint64 bit, PermState state);

// Granting access: 0x1 added to allow and cleared from deny; every other bit kept.
Bits granted(const std::optional<Bits> &current);

// Taking access away touches only 0x1. When the override then allows and denies nothing it is
// deleted; otherwise it is saved with the remaining bits. Without an override nothing is sent.
struct Revoke
{
    enum class Action { nothing, save, remove };
    Action action = Action::nothing;
    Bits bits;
    friend bool operator==(const Revoke &, const Revoke &) = default;
};
Revoke revoked(const std::optional<Bits> &current);

// Runs the saves of one target ("role:<id>", "member:<id>") one after another, in the order they
// were asked for; different targets run side by side.
class SaveQueue
{
public:
    SaveQueue();
    ~SaveQueue();
    SaveQueue(const SaveQueue &) = delete;
    SaveQueue &operator=(const SaveQueue &) = delete;

    // Waits for the target's earlier saves, then runs `save`; answers its result.
    QCoro::Task<bool> run(QString target, std::function<QCoro::Task<bool>()> save);
    // Targets with a save running or waiting.
    int busyTargets() const;

private:
    struct State;
    static QCoro::Task<bool> runAfter(std::shared_ptr<State> state, QString target,
                                      std::shared_ptr<async::CompletionSignal> before,
                                      std::shared_ptr<async::CompletionSignal> mine,
                                      std::function<QCoro::Task<bool>()> save);
    std::shared_ptr<State> m_state;
};

} // namespace channel_overrides
