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

class SessionContext;

namespace bubbles {

// Opens a sealed file with crypto::openSealedFile; a bad key or envelope gives none.
class SealedFileKeyOpener final : public FileKeyOpener
{
public:
    std::optional<QByteArray> open(const QByteArray &envelope, const QString &fileKey) override;
};

// The session's cache (its child, after its own HTTP client), emptied by every lock of the
// session's encryption. SessionContext::attachments() makes it once.
AttachmentCache *makeAttachmentCache(SessionContext &session);
// The session's presigned poster addresses of direct-message videos (through the central
// service). SessionContext::posterPresigns() makes it once.
std::unique_ptr<PresignCache> makePosterPresigns(SessionContext &session);

} // namespace bubbles
