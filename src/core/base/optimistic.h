#pragma once
// Optimistic changes: a change shows at once, its request goes out, and a refusal puts the old
// state back. Changes of one key (one user, one channel's flags) may overlap; each is undone only
// while nothing newer of that key stands: a refusal that comes back while a newer change is under
// way or was taken leaves the newer state alone, and is undone after all only if every newer
// change is refused too (the rollbacks then run newest first, so each puts back what it found).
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
// A Ledger holds the changes of every key under way; outdateAll() (a sign-out, a reset of the
// store) forgets them, so none of them rolls anything back into the new state.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <algorithm>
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

    // A new change of `key`, with what undoes it: every earlier change of it is no longer the newest.
    Ticket begin(const Key &key, std::function<void()> rollBack = {})
    {
        const quint64 number = ++m_next;
        m_newest.insert(key, number);
        m_open[key].push_back({number, State::pending, std::move(rollBack)});
        return {key, number};
    }

    // Whether no change of the ticket's key began after it and nothing was outdated since.
    bool isNewest(const Ticket &ticket) const
    {
        return ticket.number > m_floor && m_newest.value(ticket.key) == ticket.number;
    }

    // The server took the change: it stands, and so nothing older of its key will be undone.
    void taken(const Ticket &ticket)
    {
        settle(ticket, State::taken);
    }

    // The server refused the change: true when it was undone now (nothing newer stood), false
    // when it waits for the newer ones (or was outdated).
    bool refused(const Ticket &ticket)
    {
        return settle(ticket, State::refused);
    }

    void outdateAll()
    {
        m_floor = m_next;
        m_newest.clear();
        m_open.clear();
    }

private:
    enum class State { pending, taken, refused };
    struct Open
    {
        quint64 number = 0;
        State state = State::pending;
        std::function<void()> rollBack;
    };

    bool settle(const Ticket &ticket, State state)
    {
        const auto it = m_open.find(ticket.key);
        if (it == m_open.end())
            return false;
        QList<Open> &open = *it;
        const auto at = std::find_if(open.begin(), open.end(), [&](const Open &o) { return o.number == ticket.number; });
        if (at == open.end())
            return false;
        at->state = state;
        bool undone = false;
        // Only the newest change decides; undo newest first while the newest was refused.
        QList<std::function<void()>> undo;
        while (!open.isEmpty() && open.last().state == State::refused) {
            Open last = open.takeLast();
            undone = undone || last.number == ticket.number;
            undo.push_back(std::move(last.rollBack));
        }
        // A newest change that stands ends everything older of its key.
        if (!open.isEmpty() && open.last().state == State::taken)
            open.clear();
        if (open.isEmpty())
            m_open.erase(it);
        // Last, as a rollback may start another change.
        for (const std::function<void()> &step : std::as_const(undo))
            if (step)
                step();
        return undone;
    }

    QHash<Key, quint64> m_newest;
    QHash<Key, QList<Open>> m_open;
    quint64 m_next = 0;
    quint64 m_floor = 0;
};

// How a change ended.
enum class Outcome {
    kept,       // the server took it
    rolledBack, // refused, and the old state is back
    overtaken,  // refused while a newer change of the key stood (or after an outdateAll): left as is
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
    // Puts back what apply changed (see above for when it runs).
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
    const typename Ledger<Key>::Ticket ticket = ledger.begin(key, std::move(steps.rollBack));
    if (steps.apply)
        steps.apply();
    auto sending = steps.send();
    Result result = co_await std::move(sending);
    if (!guard)
        co_return Settled<Result, Key>{std::move(result), Outcome::ownerGone, ticket};
    if (!steps.refused(result)) {
        ledger.taken(ticket);
        co_return Settled<Result, Key>{std::move(result), Outcome::kept, ticket};
    }
    const bool undone = ledger.refused(ticket);
    co_return Settled<Result, Key>{std::move(result), undone ? Outcome::rolledBack : Outcome::overtaken, ticket};
}

} // namespace optimistic
