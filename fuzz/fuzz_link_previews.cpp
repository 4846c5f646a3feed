// The link-preview readers on arbitrary input: an unfurl answer through the sanitising rules and
// the signed picture test, a signing answer, and a text through every link classifier and the
// YouTube start-time reader. The first byte picks the kind of input.
#include "core/base/json.h"
#include "core/services/media/embed_image_proxy.h"
#include "core/services/media/link_preview_service.h"
#include "fuzz_support.h"

namespace {
const QString kBase = QStringLiteral("https://api.example.com:8443/c/1");

void checkPreview(const std::optional<Json> &preview)
{
    if (!preview)
        return;
    // Only texts survive, and pictures only through the server's own signed path.
    for (auto it = preview->begin(); it != preview->end(); ++it)
        if (!it.value().is_string() || it.value().get<std::string>().empty())
            __builtin_trap();
    for (const char *key : {"image", "favicon"})
        if (const Json *picture = json::member(*preview, key);
            picture && !LinkPreviewService::isProxiedImage(*json::text(*picture), kBase))
            __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (mode % 3 == 0) {
        if (const auto answer = json::parse(bytes)) {
            checkPreview(LinkPreviewService::sanitizePreview(*answer, kBase));
            for (const QString &signedUrl : embed_images::signedUrlsOf(*answer, kBase))
                if (!LinkPreviewService::isProxiedImage(signedUrl, kBase))
                    __builtin_trap();
        }
        return 0;
    }
    const QString text = fuzzing::textOf(data + 1, size - 1, mode & 4);
    LinkPreviewService::isYouTubeUrl(text);
    LinkPreviewService::isYouTubeShorts(text);
    LinkPreviewService::isTwitterUrl(text);
    LinkPreviewService::isInstagramUrl(text);
    LinkPreviewService::isFacebookUrl(text);
    LinkPreviewService::extractInstagramType(text);
    LinkPreviewService::extractFacebookType(text);
    if (const auto id = LinkPreviewService::extractYouTubeId(text); id && id->size() != 11)
        __builtin_trap();
    if (const auto start = LinkPreviewService::extractYouTubeStartSeconds(text); start && *start <= 0)
        __builtin_trap();
    if (const auto seconds = LinkPreviewService::parseYouTubeTime(text); seconds && *seconds <= 0)
        __builtin_trap();
    // A picture test of the text against itself and against the fixed base.
    const qsizetype half = text.size() / 2;
    LinkPreviewService::isProxiedImage(text.left(half), text.mid(half));
    LinkPreviewService::isProxiedImage(text, kBase);
    embed_images::isOnHost(text, kBase);
    return 0;
}
