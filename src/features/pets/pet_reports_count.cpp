/*
 * Keeps one server's number of open pet reports current and emits changed when it differs. Loads
 * and socket frames both end in set(), which stores the number. m_generation, shared by load() and
 * set(), lets the latest of them win.
 */
#include "features/pets/pet_reports_count.h"

#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/context/session_context.h"
#include "core/pets/pet_records.h"
#include "core/pets/pet_reports.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_states.h"

namespace pets_ui {

PetReportsCount::PetReportsCount(SessionContext &session, QString serverId, QObject *parent)
    : QObject(parent), m_session(&session), m_serverId(std::move(serverId))
{
    m_socketChanges = session.pets().service().socketChanges().listen(this, [this](const int &) {
        if (m_session && m_session->pets().service().wsOf(m_serverId) != m_socket)
            bindSocket();
    });
    bindSocket();
}

PetReportsCount::~PetReportsCount()
{
    m_socketChanges.cancel();
    for (auto &sub : m_socketSubs)
        sub.cancel();
}

void PetReportsCount::bindSocket()
{
    for (auto &sub : m_socketSubs)
        sub.cancel();
    m_socketSubs.clear();
    // Holding the shared pointer keeps the old socket alive, so the listener's comparison cannot
    // be fooled by a new socket at a reused address.
    m_socket = m_session ? m_session->pets().service().wsOf(m_serverId) : nullptr;
    if (m_socket) {
        m_socketSubs.push_back(m_socket->on(QStringLiteral("pet_reports")).listen(this, [this](const Json &frame) {
            const Json *open = json::member(frame, "open");
            if (open && open->is_number())
                set(pet_json::integer(open));
        }));
        m_socketSubs.push_back(m_socket->connectionStateStream().listen(this, [this](const WsConnectionState &s) {
            if (s == WsConnectionState::connected)
                async::detach(this, load(), "pet reports count");
        }));
    }
    // Runs without a socket too, so a count can still arrive when there are no live frames.
    async::detach(this, load(), "pet reports count");
}

void PetReportsCount::set(std::optional<qint64> open)
{
    ++m_generation; // a frame is newer than a load still running
    if (open == m_open)
        return;
    m_open = open;
    Q_EMIT changed();
}

QCoro::Task<> PetReportsCount::load()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    // If this load takes 1 and a frame then raises the counter to 2, the answer finds 1 != 2 and
    // is dropped.
    const quint64 generation = ++m_generation;
    const Caught<PetReportsPage> page = co_await caught(m_session->pets().service().reports(m_serverId));
    if (!guard || generation != m_generation)
        co_return;
    // A failed reload leaves an earlier count in place.
    if (page.failed()) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] reports count: ") + async::describe(page.error);
        co_return;
    }
    set(page.value->open);
}

} // namespace pets_ui
