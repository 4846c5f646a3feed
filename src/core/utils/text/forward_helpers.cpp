/*
 * Builds the share for a forwarded message and converts it to the form the inbox takes.
 * buildForwardShare drops placeholder text, resolves the attachment address and then picks one
 * path: openSealed when the reference carries a non-empty fk, download otherwise. Both complete
 * with one attachment or none, and what they throw is caught in buildForwardShare. The loader that
 * openSealed calls is process-wide state set through setSealedAttachmentLoader; until it is set,
 * sealed attachments are left out.
 */
#include "core/utils/text/forward_helpers.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include <chrono>
#include <memory>

#include "core/api/api_config.h"
#include "core/api/http.h"
#include "core/base/log.h"
#include "core/utils/media/attachment_kinds.h"

namespace messages {
namespace {

using namespace std::chrono_literals;

constexpr auto kDownloadTimeout = 120s;
constexpr auto kFallbackName = "attachment";
constexpr auto kUnknownType = "application/octet-stream"; // a file whose source named no type

SealedAttachmentLoader &sealedLoader()
{
    static SealedAttachmentLoader loader;
    return loader;
}

// An address without a scheme or a host, such as a path that is still relative, fails here and is
// not requested.
bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The last segment of the URL's path; a name that could step out of a folder is not kept.
QString nameFromUrl(const QUrl &url)
{
    const QString name = url.fileName(QUrl::FullyDecoded);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString::fromLatin1(kFallbackName);
    return name;
}

// Takes the address by value so that the coroutine frame owns it; a reference could dangle once
// the caller moves on during the co_await.
QCoro::Task<std::optional<share::SharedAttachment>> download(QString resolved)
{
    const QUrl url(resolved);
    if (!isWebUrl(url))
        co_return std::nullopt;
    std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
    const http::Result result = co_await http::send(client.get(), QNetworkRequest(url), QByteArrayLiteral("GET"),
                                                    QByteArray(), kDownloadTimeout, nullptr, kMaxForwardBytes);
    // Only status 200 with a body counts: another success code such as 204, or an empty file,
    // gives no attachment.
    if (!result.ok() || result.status != 200 || result.body.isEmpty()) {
        qCInfo(lcAttachments).noquote() << "[attachment] forward: no attachment (status" << result.status << ")";
        co_return std::nullopt;
    }
    share::SharedAttachment a;
    a.bytes = result.body;
    a.fileName = nameFromUrl(url);
    // Without this header contentType stays unset, which lets inboxShareOf fill in kUnknownType.
    const QByteArray type = result.header(QByteArrayLiteral("content-type"));
    if (!type.isEmpty())
        a.contentType = QString::fromLatin1(type);
    a.video = media::isVideoUrl(resolved);
    a.audio = media::isAudioUrl(resolved);
    a.file = media::isFileUrl(resolved);
    co_return a;
}

QCoro::Task<std::optional<share::SharedAttachment>> openSealed(AttachmentRef ref, QString resolved)
{
    // A copy, so that setSealedAttachmentLoader may replace the stored function while this call is
    // suspended in the old one.
    const SealedAttachmentLoader loader = sealedLoader();
    if (!loader)
        co_return std::nullopt;
    QByteArray bytes = co_await loader(ref, resolved);
    share::SharedAttachment a;
    a.bytes = std::move(bytes);
    a.fileName = ref.n().isEmpty() ? QString::fromLatin1(kFallbackName) : ref.n();
    a.contentType = ref.m();
    const AttachmentKind kind = media::attachmentKindFor(&ref, resolved);
    a.video = kind == AttachmentKind::video;
    a.audio = kind == AttachmentKind::audio;
    a.file = kind == AttachmentKind::file;
    co_return a;
}

} // namespace

void setSealedAttachmentLoader(SealedAttachmentLoader loader)
{
    sealedLoader() = std::move(loader);
}

QCoro::Task<share::PendingShare> buildForwardShare(ForwardedMessage message, std::optional<AttachmentRef> ref)
{
    share::PendingShare out;
    out.forward = true;
    out.text = media::isMediaOnlyContent(message.content) ? QString() : message.content;
    if (!message.attachmentUrl || message.attachmentUrl->isEmpty())
        co_return out;
    const QString resolved = ApiConfig::resolveAttachmentUrl(*message.attachmentUrl, message.serverBaseUrl);
    std::optional<share::SharedAttachment> attachment;
    // Covers both awaits: an exception that leaves either coroutine is rethrown at its co_await,
    // and the share then goes out with its text alone.
    try {
        const bool sealed = ref && ref->fk() && !ref->fk()->isEmpty();
        if (sealed)
            attachment = co_await openSealed(*ref, resolved);
        else
            attachment = co_await download(resolved);
    } catch (...) {
        qCInfo(lcAttachments).noquote() << "[attachment] forward: attachment could not be opened";
    }
    if (attachment)
        out.attachments.append(std::move(*attachment));
    co_return out;
}

PendingShare inboxShareOf(const share::PendingShare &built)
{
    PendingShare out;
    out.text = built.text;
    out.forwarded = built.forward;
    for (const share::SharedAttachment &a : built.attachments) {
        SharedAttachment file;
        file.bytes = a.bytes;
        file.fileName = a.fileName;
        file.contentType = a.contentType.value_or(QString::fromLatin1(kUnknownType));
        // Video wins over audio when both flags are set; with neither set the kind is file,
        // whatever a.file says.
        file.kind = a.video   ? SharedAttachment::Kind::video
                    : a.audio ? SharedAttachment::Kind::audio
                              : SharedAttachment::Kind::file;
        out.files.append(file);
    }
    return out;
}

} // namespace messages
