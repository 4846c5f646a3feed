#pragma once
// Optimistic changes: a change shows at once, its request goes out, and a refusal puts the old
// state back, unless a newer change of the same thing was made while the request was under way
// (that newer change is what the user last asked for; the older refusal must not undo it).
//
//     QCoro::Task<bool> Store::mute(QString id)
//     {
//         auto changing = optimistic::change<bool>(this, m_changes, id, {
//             .apply = [this, id] { m_muted.insert(id); },
//             .send = [this, id] { return m_api.mute(id); },
//             .refused = [](const bool &ok) { return !ok; },
//             .rollBack = [this, id] { m_muted.remove(id); },
//         });
//         co_return (co_await std::move(changing)).result;
//     }
//
// A Ledger knows the newest change of every key; outdateAll() (a sign-out, a reset of the store)
// makes every change under way old, so none of them rolls anything back into the new state.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <utility>

namespace optimistic {

template <typename Key> class Ledger
{
public:
    struct Ticket
    {
        Key key{};
        quint64 number = 0;
    };

    // A new change of `key`: every earlier change of it is no longer the newest.
    Ticket begin(const Key &key)
    {
        const quint64 number = ++m_next;
        m_newest.insert(key, number);
        return {key, number};
    }

    // Whether no change of the ticket's key began after it and nothing was outdated since.
    bool isNewest(const Ticket &ticket) const
    {
        return ticket.number > m_floor && m_newest.value(ticket.key) == ticket.number;
    }

    void outdateAll()
    {
        m_floor = m_next;
        m_newest.clear();
    }

private:
    QHash<Key, quint64> m_newest;
    quint64 m_next = 0;
    quint64 m_floor = 0;
};

// How a change ended.
enum class Outcome {
    kept,       // the server took it
    rolledBack, // refused, and the old state is back
    overtaken,  // refused, but a newer change of the key (or an outdateAll) came first: left as is
    ownerGone,  // the owner died during the request: nothing touched
};

template <typename Result> struct Steps
{
    // Shows the change; runs before the request is made (at once, when the task is started).
    std::function<void()> apply;
    // Makes the request.
    std::function<QCoro::Task<Result>()> send;
    // Whether the answer means the server did not take the change.
    std::function<bool(const Result &)> refused;
    // Puts back what apply changed (only while the change is the newest of its key).
    std::function<void()> rollBack;
};

template <typename Result, typename Key> struct Settled
{
    Result result;
    Outcome outcome = Outcome::kept;
    // Ask the ledger later whether a newer change of the key began since (after a reload, say).
    typename Ledger<Key>::Ticket ticket;
};

// Runs one change of `key` (see above). `owner` holds `ledger` and what the steps touch; once it is
// gone after the request, nothing is rolled back and the outcome says so.
template <typename Result, typename Key>
QCoro::Task<Settled<Result, Key>> change(QObject *owner, Ledger<Key> &ledger, Key key, Steps<Result> steps)
{
    const QPointer<QObject> guard(owner);
    const typename Ledger<Key>::Ticket ticket = ledger.begin(key);
    if (steps.apply)
        steps.apply();
    auto sending = steps.send();
    Result result = co_await std::move(sending);
    if (!guard)
        co_return Settled<Result, Key>{std::move(result), Outcome::ownerGone, ticket};
    if (!steps.refused(result))
        co_return Settled<Result, Key>{std::move(result), Outcome::kept, ticket};
    if (!ledger.isNewest(ticket))
        co_return Settled<Result, Key>{std::move(result), Outcome::overtaken, ticket};
    if (steps.rollBack)
        steps.rollBack();
    co_return Settled<Result, Key>{std::move(result), Outcome::rolledBack, ticket};
}

} // namespace optimistic
