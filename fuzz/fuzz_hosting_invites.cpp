// Arbitrary JSON as the hosting service's answers (status, export) and as an invite list, into
// their readers and pickReusableInvite: reading may only fail by throwing (a key of another kind),
// a picked invite always meets the reuse rules, and the export texts stay well formed for any size
// and lifetime.
#include <QDateTime>

#include <cstdlib>
#include <exception>

#include "core/base/json.h"
#include "core/home/server_menu_rules.h"
#include "core/home/server_status_rules.h"
#include "core/models/hosting_status.h"
#include "core/models/invite.h"
#include "core/models/record_rules.h"
#include "core/services/hosting_service.h"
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
