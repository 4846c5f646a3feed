/*
 * Sends a picture or file to a server and turns whatever happens into a result holding either a
 * URL or a text to show. The public methods choose the client, path and form fields, sendStored
 * runs the request and keeps a thrown exception as a value, and failureOf makes the display text
 * from it. The community uploads share communityUpload, while uploadCoreImage fills its own result
 * because it also returns a key. uploadProfileImage picks one of these two routes by mode. The
 * class keeps no state between calls.
 */
#include "core/services/storage_service.h"

#include <QUrl>

#include <memory>
#include <stdexcept>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"

namespace {
// Each code doubles as the key passed to i18n::tr, so a code added here needs a translation under
// the same key.
constexpr const char *kAvatarCodes[] = {"avatar_flashing", "avatar_animated_not_gif", "avatar_animation_unavailable"};

// How one operation reports its failures.
struct Operation
{
    const char *name;      // in "Network error in <name>: ..."
    const char *otherLine; // the line printed before any other failure
    bool avatarCodes;      // a refusal's text goes through avatarUploadError
};

// Refusals keep their raw code at this stage; uploadProfileImage translates them afterwards for
// profile pictures.
constexpr Operation kCoreImage{"uploadCoreImage", "Error uploading image: ", false};
// The flag applies whatever purpose the picture has, so a code from kAvatarCodes is translated for
// an icon or banner too.
constexpr Operation kCommunityImage{"uploadCommunityImage", "Error uploading community image: ", true};
constexpr Operation kChannelAttachment{"uploadChannelAttachment", "Error uploading channel attachment: ", false};
constexpr Operation kMemberAvatar{"uploadMemberAvatar", "Error uploading member avatar: ", true};

// The upload's answer, or its failure.
using StoredSent = Caught<Json>;

// Not a coroutine itself: the lambda copies the arguments, so the request does not refer to this
// function's parameters after it has returned.
QCoro::Task<StoredSent> sendStored(std::shared_ptr<ApiClient> client, QString path, QByteArray bytes, QString fileName,
                                   QString contentType, ApiClient::Fields fields)
{
    return caught([=] {
        // Thrown inside the lambda so that an absent client reaches the caller as
        // StoredSent::error, the same way as a failed request.
        if (!client)
            throw std::runtime_error("no client for this server");
        return client->uploadFile(path, bytes, fileName, std::optional<QString>(contentType), fields);
    });
}

// The text to show for a failed upload; transport and other failures are logged.
QString failureOf(const Operation &op, std::exception_ptr error)
{
    const RequestFailure failure = describeFailure(error);
    // A refusal is the server's own answer, so its text is returned without a log entry.
    if (failure.refusal) {
        const QString &refused = failure.refusal->error;
        // avatarUploadError gives none only for none, so value_or merely unwraps the text here.
        return op.avatarCodes ? StorageService::avatarUploadError(refused).value_or(refused) : refused;
    }
    const QString text = failureText(error);
    // The log line gets the text through logsafe::text, while the caller gets it unaltered.
    if (failure.isTransport())
        qCWarning(lcApi).noquote() << QStringLiteral("Network error in ") + QLatin1String(op.name) +
                                          QStringLiteral(": ") + logsafe::text(text);
    else
        qCWarning(lcApi).noquote() << QLatin1String(op.otherLine) + logsafe::text(text);
    return text;
}

// An absent field and an empty text both come back as none, so callers have one case to test: an
// answer of {"url": ""} counts as having no URL.
std::optional<QString> textField(const Json &answer, const char *key)
{
    const Json *value = json::member(answer, key);
    if (!value)
        return std::nullopt;
    const auto text = json::text(*value);
    return text && !text->isEmpty() ? text : std::nullopt;
}

CommunityUploadResult communityResult(const Operation &op, const StoredSent &sent)
{
    // The error has to be tested first, since the answer is dereferenced below without a further
    // check.
    if (sent.error)
        return {failureOf(op, sent.error), std::nullopt};
    if (auto url = textField(*sent.value, "url"))
        return {std::nullopt, url};
    // The request succeeded but gave nothing to link to, which callers must see as a failure;
    // nothing is logged for it.
    return {QStringLiteral("No URL returned"), std::nullopt};
}

// Keeps a value from breaking out of its query parameter: "a&b" becomes "a%26b". The encoded form
// is plain ASCII, so reading it as Latin-1 loses nothing.
QString queryComponent(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Everything is taken by value because a coroutine keeps its parameters in its frame: the callers
// pass temporaries that are gone once it first suspends. The shared pointer also keeps the client
// alive until the answer is in.
QCoro::Task<CommunityUploadResult> communityUpload(Operation op, std::shared_ptr<ApiClient> client, QString path,
                                                   QByteArray bytes, QString fileName, QString contentType,
                                                   ApiClient::Fields fields)
{
    auto sending = sendStored(client, path, bytes, fileName, contentType, fields);
    const StoredSent sent = co_await std::move(sending);
    co_return communityResult(op, sent);
}
} // namespace

std::optional<QString> StorageService::avatarUploadError(const std::optional<QString> &error)
{
    if (!error)
        return std::nullopt;
    // The match is exact and case-sensitive; "No URL returned" or a server's free text falls
    // through to the end unchanged.
    for (const char *code : kAvatarCodes)
        if (*error == QLatin1String(code))
            return i18n::tr(*error);
    return error;
}

QCoro::Task<UploadResult> StorageService::uploadCoreImage(ApiClients &api, QByteArray bytes, QString fileName,
                                                          QString contentType, QString purpose)
{
    // The client is copied out before the first suspension, so replacing api.coreApi during the
    // upload does not affect this request.
    const std::shared_ptr<ApiClient> core = api.coreApi;
    auto sending = sendStored(core, QStringLiteral("/uploads/image"), bytes, fileName, contentType,
                              {{QStringLiteral("purpose"), purpose}});
    const StoredSent sent = co_await std::move(sending);
    UploadResult result;
    if (sent.error) {
        result.error = failureOf(kCoreImage, sent.error);
        co_return result;
    }
    result.url = textField(*sent.value, "url");
    result.key = textField(*sent.value, "key");
    // The key is left as read, so a result can hold an error and a key together.
    if (!result.url)
        result.error = QStringLiteral("No URL returned");
    co_return result;
}

QCoro::Task<CommunityUploadResult> StorageService::uploadCommunityImage(ApiClients &api, const CommunityTarget &target,
                                                                        QByteArray bytes, QString fileName,
                                                                        QString contentType, QString purpose)
{
    // This is a plain function returning the coroutine's task: target is resolved to a client
    // before it returns, so the reference need not outlive the call. The query part is encoded,
    // the form field carries the raw purpose.
    return communityUpload(kCommunityImage, api.clientFor(target),
                           QStringLiteral("/uploads/image?purpose=") + queryComponent(purpose), bytes, fileName,
                           contentType, {{QStringLiteral("purpose"), purpose}});
}

QCoro::Task<CommunityUploadResult> StorageService::uploadChannelAttachment(ApiClients &api,
                                                                           const CommunityTarget &target,
                                                                           QByteArray bytes, QString channelId,
                                                                           QString fileName, QString contentType)
{
    // The id is encoded for the URL and sent raw in the form field, so both name the same channel.
    return communityUpload(kChannelAttachment, api.clientFor(target),
                           QStringLiteral("/uploads?channel_id=") + queryComponent(channelId), bytes, fileName,
                           contentType, {{QStringLiteral("channel_id"), channelId}});
}

QCoro::Task<CommunityUploadResult> StorageService::uploadMemberAvatar(ApiClients &api, const CommunityTarget &target,
                                                                      QByteArray bytes, QString fileName,
                                                                      QString contentType)
{
    return communityUpload(kMemberAvatar, api.clientFor(target), QStringLiteral("/uploads/image?purpose=member_avatar"),
                           bytes, fileName, contentType,
                           {{QStringLiteral("purpose"), QStringLiteral("member_avatar")}});
}

QCoro::Task<CommunityUploadResult> StorageService::uploadProfileImage(ApiClients &api, const AppModeState &mode,
                                                                      CommunityTarget offgrid, QByteArray bytes,
                                                                      QString fileName, QString contentType)
{
    // The mode is read once at the start; a switch during the upload does not change the route. A
    // refused member avatar arrives already translated through kMemberAvatar.
    if (mode.offgrid()) {
        auto member = uploadMemberAvatar(api, offgrid, bytes, fileName, contentType);
        CommunityUploadResult result = co_await std::move(member);
        co_return result;
    }
    auto core = uploadCoreImage(api, bytes, fileName, contentType, QStringLiteral("avatar"));
    const UploadResult uploaded = co_await std::move(core);
    // kCoreImage left the refusal untranslated, so its code is translated here. On success the
    // error is none and stays none.
    co_return CommunityUploadResult{avatarUploadError(uploaded.error), uploaded.url};
}
