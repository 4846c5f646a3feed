// Arbitrary bytes as a server list reply of the central service and as the cached server list
// blob: the list parse may only fail by throwing, and the blob reader may only give a list, none,
// or throw on text that is not JSON. A list written to a blob reads back as its first 200 servers
// with the same ids and positions.
#include <QString>

#include <cstdlib>
#include <exception>

#include "core/base/json.h"
#include "core/services/community/server_list_cache.h"
#include "core/services/community/server_service.h"
#include "fuzz_support.h"

namespace {

void checkRoundTrip(const QList<Server> &servers)
{
    const QString uid = QStringLiteral("me");
    const std::optional<QList<Server>> back = ServerListCache::decode(ServerListCache::encode(uid, servers), uid);
    const qsizetype expected = std::min<qsizetype>(servers.size(), ServerListCache::kMaxServers);
    if (!back || back->size() != expected)
        std::abort();
    for (qsizetype i = 0; i < expected; ++i)
        if (back->at(i).id() != servers.at(i).id() || back->at(i).position() != servers.at(i).position())
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        if (const auto cached = ServerListCache::decode(QString::fromUtf8(bytes), QStringLiteral("me")))
            checkRoundTrip(*cached);
    } catch (const std::exception &) {
        // not JSON: an unreadable blob
    }
    const std::optional<Json> reply = json::parse(bytes);
    if (!reply)
        return 0;
    QList<Server> servers;
    try {
        servers = ServerService::parseServerList(*reply);
    } catch (const std::exception &) {
        return 0; // an entry without a server object fails the list
    }
    checkRoundTrip(servers);
    return 0;
}
