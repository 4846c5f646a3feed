#pragma once
// Slows password guessing: after repeated failed sign-ins an account (by the name it was asked
// for, known or not) from one network, or a network, is refused for a while. The account's count
// is kept per network, so guessing from elsewhere never locks its owner out. Kept in memory; a
// restart forgets it.
#include <QHash>
#include <QString>

namespace localsvc {

class SignInGuard
{
public:
    struct Limits
    {
        int perAccount = 5;               // failures of one account from one network before it waits
        int perNetwork = 20;              // failures from one network before it waits
        qint64 windowMs = 15 * 60 * 1000; // failures older than this are forgotten
        qint64 lockMs = 15 * 60 * 1000;   // how long the wait lasts
    };

    SignInGuard() = default;
    explicit SignInGuard(Limits limits) : m_limits(limits) {}

    // Milliseconds until the account or the network may try again; 0 when it may now. An empty
    // account is not counted (a caller that keeps its own lock per account).
    qint64 waitMs(const QString &account, const QString &network, qint64 nowMs);
    void failed(const QString &account, const QString &network, qint64 nowMs);
    // A right password clears the account's failures from that network (not the network's own).
    void succeeded(const QString &account, const QString &network);

private:
    struct Tally
    {
        QList<qint64> failures;
        qint64 lockedUntilMs = 0;
    };
    qint64 waitOf(QHash<QString, Tally> &tallies, const QString &key, qint64 nowMs);
    void count(QHash<QString, Tally> &tallies, const QString &key, int limit, qint64 nowMs);
    static QString accountKey(const QString &account, const QString &network);

    Limits m_limits;
    QHash<QString, Tally> m_accounts; // by account and network
    QHash<QString, Tally> m_networks;
};

} // namespace localsvc
