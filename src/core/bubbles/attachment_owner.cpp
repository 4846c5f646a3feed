#include "core/bubbles/attachment_owner.h"

#include <QPointer>

#include "core/api/api_client.h"
#include "core/api/http.h"
#include "core/base/log.h"
#include "core/crypto/e2ee_service.h"
#include "core/crypto/sealed_file_opener.h"

namespace bubbles {

std::optional<QByteArray> SealedFileKeyOpener::open(const QByteArray &envelope, const QString &fileKey)
{
    try {
        return crypto::openSealedFile(envelope, fileKey);
    } catch (const std::exception &) {
        // The reason is the envelope's or the key's; neither belongs in a log line.
        qCInfo(lcAttachments) << "[attachment] sealed file did not open";
    }
    return std::nullopt;
}

std::unique_ptr<PresignCache> makePosterPresigns(ApiClient *core, const Clock &clock)
{
    return std::make_unique<PresignCache>(AttachmentCache::apiPresign(core), clock);
}

AttachmentCache *makeAttachmentCache(QObject &session, ApiClient *core, crypto::E2eeService &encryption)
{
    // The client goes before the cache (children are deleted in the order they came), so a fetch
    // still running at sign-out ends as a failure instead of reaching a dead cache.
    auto *client = http::createHttpClient(&session);
    auto *cache = new AttachmentCache(AttachmentCache::httpFetch(client), AttachmentCache::apiPresign(core),
                                      std::make_unique<SealedFileKeyOpener>(), &session);
    encryption.addLockHook(cache, [guard = QPointer<AttachmentCache>(cache)] {
        if (guard)
            guard->clear();
    });
    return cache;
}

} // namespace bubbles
