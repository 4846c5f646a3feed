/*
 * Fetches a server's hosting status, plan catalogue and subscription one after another and hands
 * them to a card. Each load takes a new number, and after each wait it stops if the widget is gone
 * or a newer load has begun, so one card update never mixes the answers of two loads. The widget
 * stays hidden until a load that got a status has run to its end.
 */
#include "features/server_settings/hosted_section.h"

#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/hosting_service.h"
#include "core/utils/links/open_link.h"
#include "features/hosting/hosted_server_card.h"
#include "features/server_settings/tab_pages.h"

namespace server_settings {

HostedSection::HostedSection(SessionContext &session, const Server &server, DialogToastHost &toasts, QWidget *parent)
    : QWidget(parent), m_session(&session), m_server(server), m_toasts(&toasts), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("server_hosted_section"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    hide();
    reload();
}

void HostedSection::reload() { async::detach(this, load(), "server settings hosting"); }

QCoro::Task<> HostedSection::load()
{
    const async::OwnerGuard guard(this);
    // A reload during an earlier load makes that one give up: the first holds 1, the second raises
    // the member to 2, and the first then finds 1 != 2 after its wait.
    const int generation = ++m_generation;
    auto core = m_session->api().coreApi;
    const QString id = m_server.id();
    auto asking = caught(hosting::status(core, id));
    Caught<HostingStatus> status = co_await std::move(asking);
    if (!guard || generation != m_generation)
        co_return;
    if (status.error) // not hosted (404), or the service did not answer: no card
        co_return;
    auto catalogue = hosting::loadCatalog(m_session->app().mode(), core);
    const HostingCatalog catalog = co_await std::move(catalogue);
    if (!guard || generation != m_generation)
        co_return;
    auto subscribing = caught(getSubscription(core, id));
    Caught<std::optional<SubscriptionInfo>> subscription = co_await std::move(subscribing);
    if (!guard || generation != m_generation)
        co_return;

    hosting_ui::HostedServerCard::Inputs inputs;
    inputs.status = *status.value;
    inputs.plan = catalog.planOfSize(inputs.status.size());
    inputs.memberCount = m_server.memberCount();
    // A failed subscription request does not hold back the card; it appears without a subscription
    // and without the manage action.
    if (!subscription.error)
        inputs.subscription = *subscription.value;
    if (inputs.subscription) {
        QPointer<HostedSection> self(this);
        QPointer<DialogToastHost> toasts = m_toasts;
        inputs.onManageSubscription = [self, core, id, toasts] {
            if (!self)
                return;
            // The coroutine lambda captures nothing: its closure is a temporary that dies with
            // this statement, while parameters are kept in the coroutine's frame across the waits.
            async::detach(
                self,
                [](std::shared_ptr<ApiClient> client, QString server,
                   QPointer<DialogToastHost> notices) -> QCoro::Task<> {
                    auto asking = caught(client->getPortalUrl(std::nullopt, server));
                    Caught<QString> url = co_await std::move(asking);
                    // Stays false when the address request fails as well as when the link does not
                    // open, so both end in the same toast.
                    bool opened = false;
                    if (!url.error) {
                        auto opening = links::openSecureLink(QUrl(*url.value));
                        opened = co_await std::move(opening);
                    }
                    if (!opened && notices)
                        showStatus(*notices, i18n::tr(QStringLiteral("billing_portal_failed")), true);
                }(core, id, toasts),
                "hosted subscription portal");
        };
    }
    // Later loads refresh the card in place, so the pointer from card() stays the same.
    if (!m_card) {
        QPointer<DialogToastHost> toasts = m_toasts;
        m_card =
            new hosting_ui::HostedServerCard(*m_session, std::move(inputs), [toasts](const QString &text, bool error) {
                if (toasts)
                    showStatus(*toasts, text, error);
            });
        m_layout->addWidget(m_card);
    } else {
        m_card->setInputs(std::move(inputs));
    }
    show();
}

} // namespace server_settings
