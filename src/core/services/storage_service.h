#pragma once
// Uploads of pictures and files: pictures for the central service (profile pictures, bot avatars,
// direct-message attachments), pictures of a community server (icon, banner, welcome picture, role
// icons), a member's avatar on one community server, and files attached to a channel message.
// Each is one multipart upload (the file in the form field "file") and answers with a result
// instead of failing: the text to show, or the URL of the stored file. A community upload goes to
// the server its caller names, through the session's client of it (`api`).
#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class ApiClients;
class AppModeState;
struct CommunityTarget;

// The result of a central-service picture upload: on success `url` (and the storage `key` when the
// service gave one), else `error`.
struct UploadResult
{
    std::optional<QString> error;
    std::optional<QString> key;
    std::optional<QString> url;
};

// The result of a community-server upload: `url` on success, else `error`.
struct CommunityUploadResult
{
    std::optional<QString> error;
    std::optional<QString> url;
    friend bool operator==(const CommunityUploadResult &, const CommunityUploadResult &) = default;
};

class StorageService
{
public:
    // POST "/uploads/image" on the central service with the form field "purpose" ("avatar" or
    // "attachment"). The error is the server's text, "No URL returned" when the answer has no
    // URL, or the transport's text (a transport failure and any other failure are also logged).
    static QCoro::Task<UploadResult> uploadCoreImage(ApiClients &api, QByteArray bytes, QString fileName,
                                                     QString contentType, QString purpose);
    // POST "/uploads/image?purpose=<purpose>" on the community server `target`, the purpose ("icon",
    // "banner", "welcome_image", "role_icon") also in the form field "purpose". A refused avatar's
    // code becomes its translated text (avatarUploadError).
    static QCoro::Task<CommunityUploadResult> uploadCommunityImage(ApiClients &api, const CommunityTarget &target,
                                                                   QByteArray bytes, QString fileName,
                                                                   QString contentType, QString purpose);
    // POST "/uploads?channel_id=<id>" on the community server `target`, the id also in the form field
    // "channel_id".
    static QCoro::Task<CommunityUploadResult> uploadChannelAttachment(ApiClients &api, const CommunityTarget &target,
                                                                      QByteArray bytes, QString channelId,
                                                                      QString fileName, QString contentType);
    // POST "/uploads/image?purpose=member_avatar" on the community server `target`.
    static QCoro::Task<CommunityUploadResult> uploadMemberAvatar(ApiClients &api, const CommunityTarget &target,
                                                                 QByteArray bytes, QString fileName,
                                                                 QString contentType);
    // The own profile picture: in offgrid `mode` a member avatar of the self-hosted server `offgrid`
    // names, else a central-service picture with the purpose "avatar" (its key dropped).
    static QCoro::Task<CommunityUploadResult> uploadProfileImage(ApiClients &api, const AppModeState &mode,
                                                                 CommunityTarget offgrid, QByteArray bytes,
                                                                 QString fileName, QString contentType);

    // "avatar_flashing", "avatar_animated_not_gif" and "avatar_animation_unavailable" become their
    // translated texts; any other text, and none, come back unchanged.
    static std::optional<QString> avatarUploadError(const std::optional<QString> &error);
};
