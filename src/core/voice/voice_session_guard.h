#pragma once
// Tells the overlapping chains of a voice session (joins, leaves, reconnects, rejoins) whether
// they are still current: a generation that every join and every user leave moves, the key of
// the join in progress, whether the user is leaving and whether the rejoin loop runs. It also
// keeps the permission bits of the session for the controls.
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/async.h"

namespace voice {

class VoiceSessionGuard
{
public:
    int generation() const { return m_generation; }
    bool isCurrent(int generation) const { return generation == m_generation; }
    bool userLeaving() const { return m_userLeaving; }
    const std::optional<QString> &joiningKey() const { return m_joiningKey; }
    bool rejoining() const { return m_rejoining; }
    void setRejoining(bool on) { m_rejoining = on; }
    qint64 permissions() const { return m_permissions; }
    void setPermissions(qint64 bits) { m_permissions = bits; }

    // A new join of `key`: the new generation. A rejoin keeps the user's leave as it was.
    int beginJoin(const QString &key, bool fromAutoRejoin);
    // Releases the key, unless a newer join holds it.
    void endJoin(int generation);
    bool isDuplicateJoin(const QString &key) const { return m_joiningKey == key; }
    void beginUserLeave();
    // The session is gone: its bits too, unless a join is filling them in.
    void endSession();

private:
    int m_generation = 0;
    bool m_userLeaving = false;
    std::optional<QString> m_joiningKey;
    bool m_rejoining = false;
    qint64 m_permissions = 0;
};

// Lists the audio inputs once, at start, so that the first join does not pay for opening the
// audio device layer. One per voice engine.
class VoicePrewarm
{
public:
    using ListInputs = std::function<QCoro::Task<>()>;
    explicit VoicePrewarm(ListInputs list) : m_state(std::make_shared<State>()) { m_state->list = std::move(list); }

    // Done at once after the first warm-up; callers during one share it. A failure counts as done.
    QCoro::Task<> warm();
    bool warmed() const { return m_state->warmed; }

private:
    // Shared with the running warm-up, which may end after its owner.
    struct State
    {
        ListInputs list;
        bool warmed = false;
        async::SharedTask<void> running;
    };
    static QCoro::Task<> run(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

} // namespace voice
