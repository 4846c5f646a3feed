#pragma once
// What the core socket says of Sparks: a credit to the user ("sparks_credited": a bought pack or a
// quest's reward), a gift to one of the user's servers ("sparks_received") and a grant with a
// note ("sparks_granted"); and the session's queue of credits that play one at a time as strikes.
// A frame that does not qualify gives none; one whose numbers or note are of the wrong kind (or
// out of range) throws RecordParseError, so the caller can log and drop it.
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/base/async.h"
#include "core/base/json_fwd.h"
#include "core/base/reactive.h"

struct SparksCredit
{
    qint64 sparks = 0;
    QString pack;
    QString serverId;
    QString serverName;
    QString topupId;
    QString source; // "quest", "pack", or "gift" for the user's own gifts
    QString quest;
    QString id;

    // None when "sparks" is absent or below 1 after cutting toward zero.
    static std::optional<SparksCredit> fromEvent(const Json &event);
    // The credit a give of `amount` plays for the giver; its id is "gift:" + the request id.
    static SparksCredit gift(qint64 amount, const QString &serverName, const QString &requestId);
    // The identity of a credit for de-duplication: the id, else the top-up id; empty for neither.
    QString key() const { return id.isEmpty() ? topupId : id; }
    bool isQuest() const { return source == QLatin1String("quest"); }
    bool operator==(const SparksCredit &) const = default;
};

struct SparksGift
{
    QString serverId;
    QString serverName;
    QString fromName;
    qint64 amount = 0;
    qint64 givers = 1;

    // None when "amount" is below 1 or "server_id" is empty.
    static std::optional<SparksGift> fromEvent(const Json &event);
    QString message() const;
};

struct SparksGrant
{
    qint64 amount = 0;
    QString note; // trimmed

    // None unless "amount" is a number above 0.
    static std::optional<SparksGrant> fromEvent(const Json &event);
    QString message() const;
};

// The credits waiting to play, oldest first; the head plays while the app is in the foreground.
// A credit whose key was seen before (by this account) is not queued again. A hold freezes what
// plays: the credit current when it began may finish, but none starts until the last release.
class SparksCelebrations : public QObject
{
    Q_OBJECT
public:
    explicit SparksCelebrations(QObject *parent = nullptr);

    // Queues the credit unless its key was seen; false when it was left out.
    bool add(const SparksCredit &credit);
    std::optional<SparksCredit> current() const;
    // Ends the head's celebration; a credit other than the head is ignored.
    void finish(const SparksCredit &credit);
    void hold();
    void release();
    int holdCount() const { return m_holds; }
    // Completes when the queue is next empty (at once when it is).
    QCoro::Task<> whenIdle();
    bool isIdle() const { return m_queue.empty(); }
    qsizetype size() const { return qsizetype(m_queue.size()); }

    bool foreground() const { return m_foreground; }
    void setForeground(bool foreground);
    // Follows the application's state (active is foreground) from now on; once.
    void observeLifecycle();

    // Every change of what plays; credits whose celebration ended; raised once per finish.
    reactive::SyncBroadcast<int> &changed() { return m_changed; }
    reactive::SyncBroadcast<SparksCredit> &finished() { return m_finished; }
    reactive::ValueNotifier<qint64> &walletChanges() { return m_walletChanges; }

private:
    void notify() { m_changed.add(0); }

    std::vector<SparksCredit> m_queue;
    QSet<QString> m_seen;
    bool m_foreground = true;
    bool m_observing = false;
    int m_holds = 0;
    std::optional<SparksCredit> m_held;
    std::vector<std::shared_ptr<async::CompletionSignal>> m_idleWaiters;
    reactive::SyncBroadcast<int> m_changed;
    reactive::SyncBroadcast<SparksCredit> m_finished;
    reactive::ValueNotifier<qint64> m_walletChanges{0};
};
