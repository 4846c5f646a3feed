// The central service's hosting answers for communities it hosts: the state of a hosted one
// (set by a test hook, or suspended) and its data export, the plans and their prices, the Sparks
// packs and their checkout, and the test hooks that make a community hosted, suspended or
// unreachable.
#include <QTcpServer>

#include "database.h"
#include "handler_support.h"

namespace localsvc {

namespace {
// 3.5 MiB, or 3,670,016 bytes.
constexpr qint64 kExportBytes = 3 * 1024 * 1024 + 512 * 1024; // size of the prepared archive
constexpr qint64 kExportLifetimeSecs = 900;                   // how long the link works

// The sizes named here return as "hosting_small" and the like in prices and sparksCheckout; a new
// size has to be added in all three.
Json plansJson()
{
    return Json::array({Json{{"size", "small"}, {"recommended_members", 50}},
                        Json{{"size", "medium"}, {"recommended_members", 250}},
                        Json{{"size", "large"}, {"recommended_members", 1000}}});
}

struct Pack
{
    const char *key;
    int sparks;
    int amount;
};
// Shared by the price list, the pack list and the checkout, so a new row shows up in all of them.
// Sparks must be above 0, since the checkout takes 0 to mean an unknown pack.
constexpr Pack kPacks[] = {{"s", 10, 199}, {"m", 30, 499}, {"l", 60, 899}, {"xl", 150, 1999}};
} // namespace

// Without a time the status answer has no "delete_after". A second call for the same community
// replaces the first.
void CentralArea::suspendHostedServer(const QString &communityId, std::optional<qint64> deleteAfterMs)
{
    m_suspended.insert(communityId, deleteAfterMs);
}

void CentralArea::makeServerUnreachable(const QString &communityId)
{
    // A port that was free a moment ago and has nobody listening on it now.
    QTcpServer probe;
    // Port 0 lets the system choose a free port.
    probe.listen(QHostAddress::LocalHost, 0);
    // Must be read before close(), after which the server no longer reports a port.
    const quint16 port = probe.serverPort();
    probe.close();
    m_unreachableUrls.insert(communityId, QStringLiteral("http://127.0.0.1:%1/c/%2").arg(port).arg(communityId));
}

QString CentralArea::listedApiUrl(const QString &communityId) const
{
    // The override wins where there is one; otherwise the community's normal address is given.
    return m_unreachableUrls.value(communityId, core.communityUrl(communityId));
}

bool CentralArea::listedOnline(const QString &communityId) const
{
    // A state set through setHostedStatus plays no part here, even if it says "suspended".
    return !m_unreachableUrls.contains(communityId) && !m_suspended.contains(communityId);
}

// A null status takes the entry away, so the community counts as hosted only if it is also in the
// suspended list.
void CentralArea::setHostedStatus(const QString &communityId, const Json &status)
{
    if (status.is_null()) {
        m_hostedStatus.remove(communityId);
        return;
    }
    Json body = status;
    // Overrides a server_id in the given status, so the answer always names the community it is
    // stored under.
    body["server_id"] = s(communityId);
    m_hostedStatus.insert(communityId, body);
}

HttpResponse CentralArea::hosting(Ctx &ctx, const QStringList &seg)
{
    // seg: "status"|"export", community id
    const QString myId = ctx.userId();
    // value() gives an empty string for a missing segment, which ends in the refusals below
    // instead of an index out of range.
    const QString id = seg.value(1);
    const auto hosted = m_hostedStatus.constFind(id);
    const auto suspended = m_suspended.constFind(id);
    // A non-member gets the same answer as for a community that is not hosted, so the reply does
    // not reveal which it is.
    if ((hosted == m_hostedStatus.cend() && suspended == m_suspended.cend()) || !core.community->isMember(id, myId))
        refuse(404, "NOT_FOUND", QStringLiteral("Not a hosted server"));
    // A set state takes precedence over a suspension when a community has both.
    if (hosted != m_hostedStatus.cend()) {
        if (seg.value(0) == QLatin1String("status"))
            return jsonResponse(200, *hosted);
        // A stored state without a "status" field reads as empty and so cannot be exported.
        const std::string state = hosted->value("status", std::string());
        if (state != "running" && state != "suspended")
            refuse(409, "NOT_EXPORTABLE", QStringLiteral("Only a running or suspended server can be exported"));
    } else if (seg.value(0) == QLatin1String("status")) {
        Json body{{"server_id", s(id)}, {"status", "suspended"}, {"done", true}};
        // The first star follows the iterator to the optional time; the second, below, reads the
        // time itself.
        if (*suspended)
            body["delete_after"] = s(iso(**suspended));
        return jsonResponse(200, body);
    }
    // Reached for a running or suspended state and for a plain suspension, so a suspended
    // community can still take its data along.
    return jsonResponse(200, Json{{"download_url", s(QStringLiteral("https://exports.localhost/%1.zip").arg(id))},
                                  {"size_bytes", kExportBytes},
                                  {"expires_in", kExportLifetimeSecs}});
}

HttpResponse CentralArea::hostingPlans(Ctx &)
{
    return jsonResponse(200, Json{{"plans", plansJson()}});
}

HttpResponse CentralArea::prices(Ctx &)
{
    Json prices = Json::object();
    const std::pair<const char *, int> monthly[] = {{"small", 500}, {"medium", 1200}, {"large", 2500}};
    // A year costs ten months: small is 500 a month and 5000 a year.
    for (const auto &[size, amount] : monthly) {
        prices[std::string("hosting_") + size + "_monthly"] = Json{{"amount", amount}, {"currency", "usd"}};
        prices[std::string("hosting_") + size + "_yearly"] = Json{{"amount", amount * 10}, {"currency", "usd"}};
    }
    for (const Pack &pack : kPacks)
        prices[std::string("sparks_") + pack.key] = Json{{"amount", pack.amount}, {"currency", "usd"}};
    return jsonResponse(200, Json{{"prices", prices}});
}

HttpResponse CentralArea::sparksPacks(Ctx &)
{
    Json packs = Json::array();
    for (const Pack &pack : kPacks)
        packs.push_back(Json{{"key", pack.key}, {"sparks", pack.sparks}, {"amount", pack.amount}, {"currency", "usd"}});
    return jsonResponse(200, Json{{"packs", packs}});
}

HttpResponse CentralArea::sparksCheckout(Ctx &ctx)
{
    if (ctx.user().value(QStringLiteral("is_guest")).toBool())
        refuse(403, "GUEST_CANNOT_BUY", QStringLiteral("A guest account cannot buy Sparks"));
    const QString pack = *ctx.text("pack");
    // Stays 0 when no key matches, which the test after the loop reads as an unknown pack.
    qint64 packSparks = 0;
    for (const Pack &p : kPacks)
        if (pack == QLatin1String(p.key))
            packSparks = p.sparks;
    if (packSparks == 0)
        refuse(400, "INVALID_FIELD", QStringLiteral("Unknown pack"), QStringLiteral("pack"));
    const std::optional<QString> server = ctx.text("server_id", false);
    const std::optional<QString> plan = ctx.text("start_plan", false);
    // Past this point a plan implies a server, so the plan needs checking only inside the server
    // branch.
    if (plan && !server)
        refuse(400, "INVALID_FIELD", QStringLiteral("A plan starts on a server"), QStringLiteral("server_id"));
    if (server) {
        // Starting a plan takes the right to manage the server; without a plan, being a member is
        // enough.
        if (plan) {
            if (*plan != QLatin1String("hosting_small") && *plan != QLatin1String("hosting_medium") &&
                *plan != QLatin1String("hosting_large"))
                refuse(400, "INVALID_FIELD", QStringLiteral("Unknown plan"), QStringLiteral("start_plan"));
            manageableServer(ctx, *server); // only those who run the server start its plan
        } else if (!core.community->isMember(*server, ctx.userId())) {
            refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
        }
    }
    // Counts only checkouts that passed every check above.
    ++m_sparksCheckouts;
    // The returned session goes into the checkout address, which ties the page to this buyer and
    // pack.
    const QString session = recordSparksCheckout(ctx.userId(), pack, packSparks);
    return jsonResponse(
        200, Json{{"checkout_url", s(core.baseUrl() + QStringLiteral("/billing/portal-page?session=") + session)}});
}

} // namespace localsvc
