#pragma once
// Pictures and files: link previews, signed pictures, GIFs, uploads and their quota, custom
// emoji and stickers.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "service_core.h"
#include "upload_quota.h"

namespace localsvc {

class MediaArea
{
public:
    explicit MediaArea(Core &shared) : core(shared) {}

    // Refuses (429 with the wait) an upload of `bytes` past the quota; counts it otherwise
    // (upload_quota.cpp).
    void chargeUpload(Ctx &ctx, const QString &userId, qint64 bytes);
    // Stickers of a community (routes_stickers.cpp).
    std::optional<HttpResponse> stickerRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                              const QString &myId);
    // Link previews of the fixture pages, signed pictures, GIF search and favourites, community
    // uploads (routes_media.cpp). The public routes answer before sign-in.
    std::optional<HttpResponse> mediaRoutes(Ctx &ctx, const QStringList &seg);
    std::optional<HttpResponse> publicCommunityMediaRoute(Ctx &ctx, const QStringList &seg);
    std::optional<HttpResponse> communityMediaRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                                     const QString &myId);
    qint64 mediaBodyLimit(const QByteArray &method, const QByteArray &path) const; // 0: not a media route
    // Uploads by byte range, presigned upload addresses and their downloads, join-link previews by
    // server slug (routes_attachments.cpp).
    HttpResponse attachmentDownload(Ctx &ctx, const QString &uploadId);
    HttpResponse presignUpload(Ctx &ctx);
    HttpResponse presignedDownload(Ctx &ctx, const QString &uploadId);
    HttpResponse slugPreview(Ctx &ctx, const QString &slug);
    // A private upload (a channel's attachment, a direct message's file) is served only through a
    // signed address or to an account that may read it; others are public pictures.
    // The address of a stored reference as a reader gets it: an own private upload's carries the
    // signature that lets it load.
    Json readableUrl(const QVariant &stored);
    bool mayRead(const QVariantMap &upload, const QString &userId);
    // Custom emoji (routes_emoji.cpp).
    std::optional<HttpResponse> emojiRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                            const QString &myId);
    HttpResponse personalEmojis(Ctx &ctx, const QStringList &seg);
    // Operator and test switches the service hands on.
    void setEmojiStorageAvailable(bool available);
    void setEmojiLimit(int limit);
    void setStickerStorageAvailable(bool available);
    void setUploadQuota(qint64 perAccountBytes, qint64 perGuestNetworkBytes);

private:
    Json stickerJson(const QVariantMap &row);
    QByteArray readSignature(const QString &uploadId);
    HttpResponse serveUpload(Ctx &ctx, const QVariantMap &upload);
    QByteArray unfurlKey();
    QString signPicture(const QString &apiBase, const QString &pictureUrl);
    std::optional<QByteArray> ownPicture(const QString &pictureUrl, QByteArray *type);
    HttpResponse signedPicture(Ctx &ctx);
    HttpResponse signPictures(Ctx &ctx, const QString &apiBase);
    Json unfurlAnswer(const QString &link, const QString &apiBase);
    std::optional<QByteArray> gifMedia(const QString &file);
    HttpResponse gifPage(Ctx &ctx, bool search);
    Json gifFavoritesJson(const QString &userId);
    HttpResponse gifFavorites(Ctx &ctx, const QString &myId);
    Json emojiJson(const QVariantMap &row);
    Json createEmoji(Ctx &ctx, const QString &kind, const QString &scopeId, const QString &userId,
                     std::optional<int> limit);

    Core &core;
    UploadQuota m_uploadQuota;
    bool m_stickerStorageDown = false;
    QByteArray m_unfurlKey; // the picture signing key, made at the first start
    bool m_emojiStorage = true;
    int m_emojiLimit = 50;
};

} // namespace localsvc
