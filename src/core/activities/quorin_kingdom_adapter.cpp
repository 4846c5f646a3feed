/*
 * Keeps one saved game text per call object in memory and serves it to the page. The adapter
 * settles on a call at the first need, offers that call's save as "resume" in its start data, and
 * replaces or clears it on each "qk.save". It holds the store by reference, so the store must
 * outlive it.
 */
#include "core/activities/quorin_kingdom_adapter.h"

#include "core/base/async.h"

namespace activities {

std::optional<QString> QuorinKingdomSaves::of(const QObject *call) const
{
    const auto it = m_saves.constFind(call);
    if (!call || it == m_saves.cend())
        return std::nullopt;
    return it->state;
}

void QuorinKingdomSaves::keep(QObject *call, QString state)
{
    if (!call)
        return;
    auto it = m_saves.find(call);
    // Only a new entry connects to the call's end; a later save replaces the text alone, so a call
    // has one connection.
    if (it == m_saves.end()) {
        // The entry lives exactly as long as its call.
        Entry entry;
        entry.gone = QObject::connect(call, &QObject::destroyed, call, [this, call] { m_saves.remove(call); });
        it = m_saves.insert(call, std::move(entry));
    }
    it->state = std::move(state);
}

void QuorinKingdomSaves::remove(const QObject *call)
{
    const auto it = m_saves.find(call);
    if (it == m_saves.end())
        return;
    QObject::disconnect(it->gone);
    m_saves.erase(it);
}

QuorinKingdomSaves::~QuorinKingdomSaves()
{
    // The connected lambdas capture this store, so they must be cut before it goes.
    for (const Entry &e : std::as_const(m_saves))
        QObject::disconnect(e.gone);
}

QuorinKingdomAdapter::QuorinKingdomAdapter(QuorinKingdomSaves &saves, CurrentCall currentCall, Report report)
    : m_saves(saves), m_currentCall(std::move(currentCall)), m_report(std::move(report))
{}

QObject *QuorinKingdomAdapter::call() const
{
    // Without a call yet, the question is asked again next time.
    if (!m_hasCall) {
        QObject *now = m_currentCall ? m_currentCall() : nullptr;
        if (now) {
            m_call = now;
            m_hasCall = true;
        }
    }
    // A call that ended has no saves any more; a gone call is never taken again.
    return m_call.data();
}

Json QuorinKingdomAdapter::initData() const
{
    Json out{{"mode", "local"}};
    if (const auto save = m_saves.of(call()))
        out["resume"] = *save;
    return out;
}

void QuorinKingdomAdapter::onX(const QString &name, const Json &message)
{
    if (name == QLatin1String("qk.save")) {
        QObject *c = call();
        if (!c)
            return;
        const Json *state = json::member(message, "state");
        // An explicit null clears the save, while a missing or non-text state leaves it alone.
        if (state && state->is_null()) {
            m_saves.remove(c);
        } else if (state && state->is_string()) {
            QString text = QString::fromStdString(state->get<std::string>());
            if (text.size() <= QuorinKingdomSaves::kLongest)
                m_saves.keep(c, std::move(text));
        }
    } else if (name == QLatin1String("qk_entered")) {
        if (m_entered)
            return;
        // Set before reporting, so a failed report is not repeated.
        m_entered = true;
        if (m_report)
            async::detach(m_report(), "quorin kingdom report");
    }
}

} // namespace activities
