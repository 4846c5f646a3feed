/*
 * Two inputs decide whether the band shows: the state of one watched socket, which must stay down
 * for the grace period, and reports of requests that reached no server, which count at once.
 * follow() binds to the current sockets and evaluate() judges the watched one; heard() handles the
 * reports and remembers the failing address in m_unreached. Both paths end in setLost(), which
 * changes the visibility.
 */
#include "features/home/connection_band.h"

#include <QHBoxLayout>
#include <QPainter>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/banners/banner_icons.h"
#include "kit/controls/buttons/kit_text.h"

namespace {
constexpr int kSpinner = 14;
} // namespace

ConnectionBand::ConnectionBand(SessionContext &session, QWidget *parent) : QWidget(parent), m_session(&session)
{
    setObjectName(QStringLiteral("home-connection-lost"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->addStretch(1);
    row->addWidget(new banners::BusySpinner(kSpinner));
    auto *text = new KitText(i18n::tr(QStringLiteral("connection_lost_reconnecting")), TextStyleSpec{12, 600},
                             [] { return AppColors::onSurface(); });
    text->setObjectName(QStringLiteral("home-connection-lost-text"));
    row->addWidget(text);
    row->addStretch(1);
    hide();
    // The community socket is made again when the open server changes.
    m_epochSub = session.api().communityWsEpoch.listen(this, [this](const qint64 &) { follow(); });
    m_reachSub = session.api().reach->listen(this, [this](const RequestReach &reach) { heard(reach); });
    follow();
}

ConnectionBand::~ConnectionBand()
{
    if (m_grace)
        m_grace->cancel();
}

WsClient *ConnectionBand::watched() const
{
    if (!m_session)
        return nullptr;
    ApiClients &api = m_session->api();
    // The core socket wins whenever it exists and is enabled; the community socket is watched only
    // in its absence.
    if (api.coreWs && !api.coreWs->isDisabled())
        return api.coreWs.get();
    return api.communityWs && !api.communityWs->isDisabled() ? api.communityWs.get() : nullptr;
}

bool ConnectionBand::watches(const QString &baseUrl) const
{
    if (!m_session || baseUrl.isEmpty())
        return false;
    ApiClients &api = m_session->api();
    QString open = api.communitySocketBase();
    // The addresses are compared exactly, so trailing slashes are taken off the open server's base
    // first.
    while (open.endsWith(QLatin1Char('/')))
        open.chop(1);
    return baseUrl == open || (api.coreApi && !api.coreApi->disabled() && baseUrl == api.coreApi->baseUrl());
}

void ConnectionBand::heard(const RequestReach &reach)
{
    if (!watches(reach.baseUrl))
        return;
    if (!reach.answered) {
        m_unreached = reach.baseUrl;
        // The band shows now, so a grace period still running has nothing left to decide.
        if (m_grace)
            m_grace->cancel();
        m_grace.reset();
        setLost(true);
        return;
    }
    // An answer clears only the failure of the same server: if the central service failed last, a
    // reply from the open server leaves the band up.
    if (reach.baseUrl != m_unreached)
        return;
    m_unreached.clear();
    // With the socket still down the band stays; evaluate() hides it once the socket connects.
    WsClient *socket = watched();
    if (!socket || socket->state() == WsConnectionState::connected)
        setLost(false);
}

void ConnectionBand::follow()
{
    // The sockets may have been replaced, so the old subscriptions go before new ones are made.
    m_coreSub.cancel();
    m_communitySub.cancel();
    if (!m_session)
        return;
    ApiClients &api = m_session->api();
    if (api.coreWs)
        m_coreSub = api.coreWs->connectionStateStream().listen(this, [this](const WsConnectionState &) { evaluate(); });
    if (api.communityWs)
        m_communitySub =
            api.communityWs->connectionStateStream().listen(this, [this](const WsConnectionState &) { evaluate(); });
    evaluate();
}

void ConnectionBand::evaluate()
{
    WsClient *socket = watched();
    // No socket to watch counts as not lost. A connected one also wipes a remembered request
    // failure.
    if (!socket || socket->state() == WsConnectionState::connected) {
        if (m_grace)
            m_grace->cancel();
        m_grace.reset();
        m_unreached.clear();
        setLost(false);
        return;
    }
    // A running grace period is not restarted: a socket that drops at 0 ms and changes state again
    // at 1000 ms without connecting still brings the band up at 1500 ms.
    if (m_lost || (m_grace && m_grace->isActive()) || !m_session)
        return;
    const QPointer<ConnectionBand> self(this);
    m_grace = m_session->app().timers().start(this, kGrace, [self] {
        if (!self)
            return;
        // The watched socket is looked up again on expiry, since it may be another one by now or
        // gone.
        WsClient *socket = self->watched();
        self->setLost(socket && socket->state() != WsConnectionState::connected);
    });
}

void ConnectionBand::setLost(bool lost)
{
    if (m_lost == lost)
        return;
    m_lost = lost;
    setVisible(lost);
}

void ConnectionBand::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), AppColors::warnFill());
}
