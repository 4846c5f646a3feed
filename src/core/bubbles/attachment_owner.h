#pragma once
// How a session's attachment cache is made: one per session context
// (`SessionContext::attachments()`, its child, so the bytes of one account never reach the next),
// fetching through its own HTTP client of the program (the certificate check applies) and
// presigning through the central service. Sealed files open with the encryption's file opener;
// every lock of the encryption empties the cache, so no plain bytes of a sealed file outlive the
// unlocked identity.
#include <memory>
#include <optional>

#include "core/bubbles/attachment_cache.h"

class ApiClient;
class Clock;
class QObject;
namespace crypto {
class E2eeService;
} // namespace crypto

namespace bubbles {

// Opens a sealed file with crypto::openSealedFile; a bad key or envelope gives none.
class SealedFileKeyOpener final : public FileKeyOpener
{
public:
    std::optional<QByteArray> open(const QByteArray &envelope, const QString &fileKey) override;
};

// The session's cache (a child of `session`, after its own HTTP client), presigning through the
// central service's client `core` and emptied by every lock of `encryption`.
// SessionContext::attachments() makes it once.
AttachmentCache *makeAttachmentCache(QObject &session, ApiClient *core, crypto::E2eeService &encryption);
// The session's presigned poster addresses of direct-message videos (through the central
// service's client `core`, timed by `clock`). SessionContext::posterPresigns() makes it once.
std::unique_ptr<PresignCache> makePosterPresigns(ApiClient *core, const Clock &clock);

} // namespace bubbles
