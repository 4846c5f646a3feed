// Arbitrary JSON as the hosting service's answers (status, export, plans), the price catalogue,
// the Sparks packs and a subscription, and as an invite list, into their readers, the hosted
// screens' rules and pickReusableInvite: reading may only fail by throwing (a key of another
// kind), a picked invite always meets the reuse rules, the export texts stay well formed for any
// size and lifetime, a chosen pack is the smallest that holds a week, and a price is written with
// its sign.
#include <QDateTime>

#include <cstdlib>
#include <exception>

#include "core/base/json.h"
#include "core/home/server_menu_rules.h"
#include "core/home/server_status_rules.h"
#include "core/models/hosting_status.h"
#include "core/models/invite.h"
#include "core/models/record_rules.h"
#include "core/hosting/hosting_rules.h"
#include "core/models/subscription_info.h"
#include "core/services/hosting_service.h"
#include "core/services/price_catalog.h"
#include "core/sparks/sparks_service.h"
#include "fuzz_support.h"

namespace {

const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

void checkPick(const QList<Invite> &invites, const QString &userId)
{
    const std::optional<Invite> picked = home::pickReusableInvite(invites, userId, kNow);
    if (!picked)
        return;
    if (userId.isEmpty() || picked->createdBy() != userId || picked->code().isEmpty() ||
        picked->maxUses().value_or(0) > 0)
        std::abort();
    if (const std::optional<QString> &expiry = picked->expiresAt(); expiry && !expiry->isEmpty()) {
        const std::optional<QDateTime> at = rules::parseTime(*expiry);
        if (!at || *at <= kNow.addSecs(home::kReuseMinLifetimeSecs))
            std::abort();
    }
}

void checkExport(const HostingExport &answer)
{
    const QString size = home::formatExportSize(answer.sizeBytes);
    if (size.isEmpty() || !size.endsWith(QLatin1Char('B')))
        std::abort();
    (void)home::exportMinutes(answer.expiresInSeconds);
}

void checkHostedRules(const Json &reply)
{
    std::optional<HostingStatus> status;
    try {
        status = HostingStatus::fromJson(reply);
    } catch (const std::exception &) {
        return;
    }
    std::optional<SubscriptionInfo> subscription;
    try {
        if (const Json *sub = json::member(reply, "subscription"); sub && sub->is_object())
            subscription = SubscriptionInfo::fromJson(*sub);
    } catch (const std::exception &) {
        // an unreadable subscription: the card shows none
    }
    const std::optional<int> steps = hosting::completedSteps(*status);
    if (steps && (*steps < 1 || *steps > 4))
        std::abort();
    hosting::ProvisioningInputs in{status, QString(), QStringLiteral("x.example"), QStringLiteral("monthly"), 3, kNow, kNow};
    const hosting::ProvisioningView view = hosting::provisioningView(in);
    if (view.panel == hosting::Panel::HoldExpired && (!view.holdSeconds || *view.holdSeconds >= 0))
        std::abort();
    (void)hosting::planLine(*status, subscription, QStringLiteral("en_US"));
    (void)hosting::lifecycle(*status, subscription, QStringLiteral("en_US"));
    (void)hosting::statusChip(status->status());
    if (hosting::hostOf(status->url()).endsWith(QLatin1Char('/')))
        std::abort();
}

void checkCatalogues(const Json &reply)
{
    try {
        const HostingCatalog catalog = HostingCatalog::fromJson(reply);
        for (const HostingPlan &plan : catalog.plans)
            if (const auto next = catalog.largerThan(plan.size); next && !catalog.planOfSize(plan.size))
                std::abort();
    } catch (const std::exception &) {
        // an unreadable catalogue: the empty one
    }
    try {
        const PriceCatalog prices = PriceCatalog::fromJson(reply);
        for (auto it = prices.prices().cbegin(); it != prices.prices().cend(); ++it)
            if (PriceCatalog::money(it->amount, it->currency).isEmpty() || it->currency != it->currency.toLower())
                std::abort();
    } catch (const std::exception &) {
        // an unreadable price list: the empty catalogue
    }
    try {
        const QList<SparksPack> packs = sparks::packsFromJson(reply);
        const std::optional<SparksPack> pick = sparks::packToStart(packs, 2);
        for (const SparksPack &pack : packs) {
            if (pack.key.isEmpty() || pack.sparks <= 0)
                std::abort();
            if (pack.sparks >= 14 && (!pick || pick->sparks > pack.sparks))
                std::abort();
        }
        if (pick && pick->sparks < 14)
            std::abort();
    } catch (const std::exception &) {
        // unreadable packs: the checkout fails
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Json> parsed = json::parse(bytes);
    if (!parsed)
        return 0;
    const Json &reply = *parsed;
    try {
        const HostingStatus status = HostingStatus::fromJson(reply);
        home::HostingCheckGate gate;
        if (gate.mayAsk(status.serverId(), kNow)) {
            gate.failed(status.serverId(), kNow, status.isSuspended());
            if (gate.mayAsk(status.serverId(), kNow))
                std::abort(); // just failed or answered: no question at the same moment
        }
    } catch (const std::exception &) {
        // an unreadable status: the hosting question counts as failed
    }
    try {
        checkExport(HostingExport::fromJson(reply));
    } catch (const std::exception &) {
        // an unreadable export answer: the export counts as failed
    }

    checkHostedRules(reply);
    checkCatalogues(reply);

    QList<Invite> invites;
    const auto add = [&invites](const Json &item) {
        try {
            invites << Invite::fromJson(item);
        } catch (const std::exception &) {
            // an unreadable invite is left out
        }
    };
    if (const Json *list = json::member(reply, "invites"); list && list->is_array())
        for (const Json &item : *list)
            add(item);
    else if (reply.is_array())
        for (const Json &item : reply)
            add(item);
    for (const Invite &invite : invites)
        checkPick(invites, invite.createdBy());
    checkPick(invites, QStringLiteral("me"));
    checkPick(invites, QString());
    return 0;
}
