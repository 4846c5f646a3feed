#pragma once
// Stickers of community servers: the open server's list with the right to manage it, the groups
// of every joined server for the picker, upload, rename and delete, and the keys of the messages
// shown for a refused upload or edit. One per session context (SessionContext::stickers()).
//
// Each call names the server it goes to (a CommunityTarget the screen took when the user acted);
// the other joined servers of loadAll go through the clients of their API URLs. listCurrent,
// upload, update and remove raise the request's ApiException / NetworkException to the caller.
#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

#include "core/api/community_target.h"
#include "core/base/json_fwd.h"
#include "core/models/sticker.h"

class ApiClients;
class ServerService;

// The open server's stickers, in the server's order, and whether the user may manage them.
struct StickerList
{
    QList<Sticker> stickers;
    bool canManage = false;
};

// One section of the sticker picker: a joined server and its stickers.
struct StickerGroup
{
    QString name; // empty when the open server is not in the server list
    std::optional<QString> iconUrl;
    bool isCurrent = false;
    QList<Sticker> stickers;
};

// Where the open server's "allow_external_emojis" is kept between readers (the emoji service
// holds the same flag); without one installed the sticker service keeps it itself.
struct EmojiPolicyCache
{
    std::function<std::optional<bool>()> read;
    std::function<void(bool)> write;
};

class StickerService
{
public:
    // A sticker file's size limit in bytes; exactly this many pass.
    static constexpr qint64 kMaxFileBytes = 524288;
    static constexpr int kMinNameLength = 2;
    static constexpr int kMaxNameLength = 30;

    StickerService(ApiClients &api, ServerService &servers);
    StickerService(const StickerService &) = delete;
    StickerService &operator=(const StickerService &) = delete;

    // GET "/stickers" of `server`; a given server id replaces each sticker's own.
    QCoro::Task<StickerList> listCurrent(CommunityTarget server, std::optional<QString> serverId = std::nullopt);
    // The group of `open` (the server the picker was opened on) first (empty when its list
    // fails), then each other joined server that has stickers, in the order the answers come;
    // ends when every server has answered.
    QCoro::Task<> loadAll(CommunityTarget open, std::function<void(const StickerGroup &)> onGroup);
    // Multipart upload of the picture with the fields "name" and "emoji"; the new sticker.
    QCoro::Task<Sticker> upload(CommunityTarget server, QString name, QString emoji, QByteArray bytes,
                                QString fileName, QString mimeType);
    // PATCH with "name" and "emoji" where given; the changed sticker.
    QCoro::Task<Sticker> update(CommunityTarget server, QString id, std::optional<QString> name,
                                std::optional<QString> emoji);
    QCoro::Task<> remove(CommunityTarget server, QString id);

    // The open server's "allow_external_emojis" as last read (none before any read).
    std::optional<bool> cachedAllowsExternal() const;
    void storeAllowsExternal(bool allows);
    void setPolicyCache(EmojiPolicyCache cache) { m_policy = std::move(cache); }
    // GET "/settings" of `server` (the open one): its "allow_external_emojis" (missing counts as
    // true), stored in the cache; none, and the cache untouched, when the read fails.
    QCoro::Task<std::optional<bool>> readAllowsExternal(CommunityTarget server);

    // The stickers of a list value: objects only (others, and objects that do not parse, are
    // skipped); a given server id replaces each sticker's own. Anything but a list is empty.
    static QList<Sticker> parse(const Json &value, const std::optional<QString> &serverId = std::nullopt);
    // The translation key of the message for a failed upload or edit.
    static QString errorKey(std::exception_ptr error);
    // "png"/"apng" -> "image/png", "gif" -> "image/gif", "webp" -> "image/webp" (any case); else none.
    static std::optional<QString> mimeForExtension(const std::optional<QString> &extension);
    // A proposed sticker name from a file name: extension cut, "_"/"-" runs and white-space runs
    // made single blanks, trimmed, at most 30 characters; "sticker" when under 2 remain.
    static QString nameFromFile(const QString &fileName);

private:
    ApiClients &m_api;
    ServerService &m_servers;
    EmojiPolicyCache m_policy;
    std::optional<bool> m_allowsExternal;
};
