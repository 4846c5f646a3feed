/*
 * Fetches, edits and groups the stickers of community servers, and turns failures and file names
 * into what the upload screen shows. Lists from the server go through parse, which drops single
 * bad stickers instead of failing the list. loadAll awaits the open server first and only then
 * starts the requests to the others, whose groups are delivered by deliverOther as they arrive.
 * The flag for external emojis lives either in the installed policy cache or in the service's own
 * field, and both accessors choose between the two.
 */
#include "core/services/sticker_service.h"

#include <QRegularExpression>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/models/record_rules.h"
#include "core/services/community/community_support.h"
#include "core/services/community/server_service.h"

using community::need;

namespace {

QString stickerPath(const QString &id)
{
    return QStringLiteral("/stickers/") + api::pathSegment(id);
}

// loadAll compares the result with the target's base URL, which is not stripped itself.
QString withoutTrailingSlashes(QString url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

QCoro::Task<StickerList> fetchList(std::shared_ptr<ApiClient> client, std::optional<QString> serverId)
{
    const Json reply = co_await need(client)->get(QStringLiteral("/stickers"));
    StickerList list;
    if (const Json *items = json::member(reply, "stickers"))
        list.stickers = StickerService::parse(*items, serverId);
    // Only a JSON true grants the right: a missing member, null, 1 or "true" all leave it off.
    const Json *canManage = json::member(reply, "can_manage");
    list.canManage = canManage && canManage->is_boolean() && canManage->get<bool>();
    co_return list;
}

// One other server's group, handed over when it has stickers; a failure is skipped.
QCoro::Task<> deliverOther(std::shared_ptr<ApiClient> client, Server server,
                           std::function<void(const StickerGroup &)> onGroup)
{
    // need() runs inside the lambda, so that a missing client is handled under caught like a
    // failed request. The handler holds server and onGroup by copy because it runs only once the
    // reply is there.
    auto request = caught([&] { return need(client)->get(QStringLiteral("/stickers")); },
                          [server, onGroup](const Json &reply) {
                              StickerGroup group;
                              group.name = server.name();
                              group.iconUrl = server.iconUrl();
                              group.isCurrent = false;
                              if (const Json *items = json::member(reply, "stickers"))
                                  group.stickers = StickerService::parse(*items, server.id());
                              if (!group.stickers.isEmpty())
                                  onGroup(group);
                          });
    const Caught<void> delivered = co_await std::move(request);
    if (delivered.error)
        community::logFailure(QStringLiteral("stickers of another server skipped: "), delivered.error);
}

} // namespace

StickerService::StickerService(ApiClients &api, ServerService &servers) : m_api(api), m_servers(servers) {}

QList<Sticker> StickerService::parse(const Json &value, const std::optional<QString> &serverId)
{
    QList<Sticker> out;
    if (!value.is_array())
        return out;
    for (const Json &element : value) {
        if (!element.is_object())
            continue;
        try {
            // The id is written into a copy before parsing, since the reply is const and the given
            // id has to win over the one in the element.
            if (serverId) {
                Json copy = element;
                copy["server_id"] = *serverId;
                out.append(Sticker::fromJson(copy));
            } else {
                out.append(Sticker::fromJson(element));
            }
        } catch (const RecordParseError &e) {
            // Only RecordParseError is absorbed here; any other exception ends the whole parse.
            community::log(QStringLiteral("sticker skipped: bad \"%1\"").arg(QString::fromStdString(e.key())));
        }
    }
    return out;
}

QCoro::Task<StickerList> StickerService::listCurrent(CommunityTarget server, std::optional<QString> serverId)
{
    auto client = m_api.clientFor(server);
    co_return co_await fetchList(std::move(client), std::move(serverId));
}

QCoro::Task<> StickerService::loadAll(CommunityTarget target, std::function<void(const StickerGroup &)> onGroup)
{
    const ListLoad<Server> load = co_await m_servers.loadServers();
    // The reference points into load, which stays in the coroutine frame across every co_await
    // below.
    const QList<Server> &servers = load.items; // none on failure: the open server's group still loads
    const QString current = target.baseUrl;
    std::optional<Server> open;
    // The first match wins. Trailing slashes are removed on the list's side only, so the target's
    // base URL has to come without them to match.
    for (const Server &s : servers) {
        if (withoutTrailingSlashes(s.apiUrl()) == current) {
            open = s;
            break;
        }
    }

    StickerGroup first;
    first.isCurrent = true;
    if (open) {
        first.name = open->name();
        first.iconUrl = open->iconUrl();
    }
    // Without a match no id is passed on, and the stickers keep the server ids they came with.
    std::optional<QString> openId;
    if (open)
        openId = open->id();
    auto fetching = caught(fetchList(m_api.clientFor(target), std::move(openId)));
    const Caught<StickerList> list = co_await std::move(fetching);
    if (list.error)
        community::logFailure(QStringLiteral("stickers of the open server: "), list.error);
    else
        first.stickers = list.value->stickers;
    // Called even with no stickers or after a failure, and before any other request starts, so the
    // open server's group is sure to be the first one.
    onGroup(first);

    // Every other server's request starts now; each hands over its own group when it answers.
    std::vector<QCoro::Task<>> running;
    // Servers without an API URL are left out, as is the open one, whose group has already been
    // handed over.
    for (const Server &s : servers) {
        if (s.apiUrl().isEmpty() || (open && s.id() == open->id()))
            continue;
        running.push_back(deliverOther(m_api.clientFor(s.apiUrl()), s, onGroup));
    }
    // This loop only waits for the end and does not set the order: if the third server answers
    // before the first, its group has been delivered by then.
    for (auto &task : running)
        co_await std::move(task);
}

QCoro::Task<Sticker> StickerService::upload(CommunityTarget server, QString name, QString emoji, QByteArray bytes,
                                            QString fileName, QString mimeType)
{
    auto client = need(m_api.clientFor(server));
    ApiClient::Fields fields{{QStringLiteral("name"), name}, {QStringLiteral("emoji"), emoji}};
    const Json reply = co_await client->uploadFile(QStringLiteral("/stickers"), std::move(bytes), std::move(fileName),
                                                   std::move(mimeType), std::move(fields));
    co_return Sticker::fromJson(reply);
}

QCoro::Task<Sticker> StickerService::update(CommunityTarget server, QString id, std::optional<QString> name,
                                            std::optional<QString> emoji)
{
    // Starting from an object makes the body {} rather than null when neither value is given. A
    // value that is given but empty is still sent, as empty text.
    Json body = Json::object();
    if (name)
        body["name"] = *name;
    if (emoji)
        body["emoji"] = *emoji;
    auto client = need(m_api.clientFor(server));
    const Json reply = co_await client->patch(stickerPath(id), std::move(body));
    co_return Sticker::fromJson(reply);
}

QCoro::Task<> StickerService::remove(CommunityTarget server, QString id)
{
    auto client = need(m_api.clientFor(server));
    co_await client->del(stickerPath(id));
}

// An installed reader has the last word: when it answers none, the service's own field is not
// consulted. Reader and writer are tested separately, so a cache has to provide both, or a stored
// flag would go to one place and be read from the other.
std::optional<bool> StickerService::cachedAllowsExternal() const
{
    return m_policy.read ? m_policy.read() : m_allowsExternal;
}

void StickerService::storeAllowsExternal(bool allows)
{
    if (m_policy.write)
        m_policy.write(allows);
    else
        m_allowsExternal = allows;
}

QCoro::Task<std::optional<bool>> StickerService::readAllowsExternal(CommunityTarget server)
{
    // The handler captures this, so the service has to outlive the request.
    auto request = caught([&] { return need(m_api.clientFor(server))->get(QStringLiteral("/settings")); },
                          [this](const Json &reply) {
                              const Json *flag = json::member(reply, "allow_external_emojis");
                              // Only a JSON false forbids; null, 0 or the text "false" count as
                              // allowed, like a missing member.
                              const bool allows = !(flag && flag->is_boolean() && !flag->get<bool>());
                              storeAllowsExternal(allows);
                              return allows;
                          });
    const Caught<bool> allows = co_await std::move(request);
    if (allows.error) {
        community::logFailure(QStringLiteral("server settings for the sticker picker: "), allows.error);
        co_return std::nullopt;
    }
    co_return allows.value;
}

// Anything that is not an API error, such as a lost connection, gets the general upload message.
QString StickerService::errorKey(std::exception_ptr error)
{
    const auto api = community::apiError(error);
    if (!api)
        return QStringLiteral("sticker_upload_failed");
    const QString &text = api->error;
    switch (api->status) {
    case 400:
        // The order of these tests decides: a text like "dimensions must be 512x512" also contains
        // "512", and would be reported as a file that is too large if that test came first. The
        // matches are case-sensitive, and a text that fits none is taken as a wrong type.
        if (text.contains(QLatin1String("dimensions")))
            return QStringLiteral("sticker_too_big");
        if (text.contains(QLatin1String("512")))
            return QStringLiteral("sticker_file_too_large");
        if (text.contains(QLatin1String("name")))
            return QStringLiteral("sticker_name_invalid");
        return QStringLiteral("sticker_invalid_type");
    case 403:
        return text.contains(QLatin1String("limit")) ? QStringLiteral("sticker_limit_reached")
                                                     : QStringLiteral("sticker_no_permission");
    case 409:
        return QStringLiteral("sticker_name_taken");
    case 503:
        return QStringLiteral("emoji_storage_unavailable");
    default:
        return QStringLiteral("sticker_upload_failed");
    }
}

std::optional<QString> StickerService::mimeForExtension(const std::optional<QString> &extension)
{
    if (!extension)
        return std::nullopt;
    // The extension is expected without its dot: "PNG" is recognised, ".png" is not.
    const QString ext = extension->toLower();
    if (ext == QLatin1String("png") || ext == QLatin1String("apng"))
        return QStringLiteral("image/png");
    if (ext == QLatin1String("gif"))
        return QStringLiteral("image/gif");
    if (ext == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    return std::nullopt;
}

QString StickerService::nameFromFile(const QString &fileName)
{
    static const QRegularExpression dashes(QStringLiteral("[_-]+"));
    // The Unicode option makes \s match white space beyond ASCII too, such as the no-break space.
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString name = fileName;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at the very start is not taken as the beginning of an extension, so ".png" stays
    // whole. Only the last extension goes: "cat.tar.gz" becomes "cat.tar".
    if (dot > 0)
        name.truncate(dot);
    // Dashes go first because the blanks they leave can meet existing ones, which the second pass
    // then merges: "__my--cool _cat" becomes " my cool  cat", then " my cool cat", and "my cool
    // cat" once trimmed.
    name.replace(dashes, QStringLiteral(" "));
    name.replace(spaces, QStringLiteral(" "));
    name = name.trimmed();
    // The cut can fall just behind a blank, hence the second trim: 29 letters, a blank and more
    // text give a name of 29.
    if (name.size() > kMaxNameLength)
        name = name.left(kMaxNameLength).trimmed();
    return name.size() >= kMinNameLength ? name : QStringLiteral("sticker");
}
