// The central service's hosting answers for communities it hosts: the state of a suspended one
// and the data export of it, and the test hooks that make a community suspended or unreachable.
#include <QTcpServer>

#include "database.h"
#include "handler_support.h"

namespace localsvc {

namespace {
constexpr qint64 kExportBytes = 3 * 1024 * 1024 + 512 * 1024; // size of the prepared archive
constexpr qint64 kExportLifetimeSecs = 900;                   // how long the link works
} // namespace

void CentralArea::suspendHostedServer(const QString &communityId, std::optional<qint64> deleteAfterMs)
{
    m_suspended.insert(communityId, deleteAfterMs);
}

void CentralArea::makeServerUnreachable(const QString &communityId)
{
    // A port that was free a moment ago and has nobody listening on it now.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    m_unreachableUrls.insert(communityId, QStringLiteral("http://127.0.0.1:%1/c/%2").arg(port).arg(communityId));
}

QString CentralArea::listedApiUrl(const QString &communityId) const
{
    return m_unreachableUrls.value(communityId, core.communityUrl(communityId));
}

bool CentralArea::listedOnline(const QString &communityId) const
{
    return !m_unreachableUrls.contains(communityId) && !m_suspended.contains(communityId);
}

HttpResponse CentralArea::hosting(Ctx &ctx, const QStringList &seg)
{
    // seg: "status"|"export", community id
    const QString myId = ctx.userId();
    const QString id = seg.value(1);
    const auto suspended = m_suspended.constFind(id);
    if (suspended == m_suspended.cend() || !core.community->isMember(id, myId))
        refuse(404, "NOT_FOUND", QStringLiteral("Not a hosted server"));
    if (seg.value(0) == QLatin1String("status")) {
        Json body{{"server_id", s(id)}, {"status", "suspended"}, {"done", true}};
        if (*suspended)
            body["delete_after"] = s(iso(**suspended));
        return jsonResponse(200, body);
    }
    return jsonResponse(200, Json{{"download_url", s(QStringLiteral("https://exports.localhost/%1.zip").arg(id))},
                                  {"size_bytes", kExportBytes},
                                  {"expires_in", kExportLifetimeSecs}});
}

} // namespace localsvc
