#pragma once
// Where a session's attachment cache lives: one per session context (its child, so the bytes of
// one account never reach the next), fetching through its own HTTP client of the program (the
// certificate check applies) and presigning through the central service. Sealed files open with
// the encryption's file opener; every lock of the encryption empties the cache, so no plain bytes
// of a sealed file outlive the unlocked identity.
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

// The session's cache, made on first use.
AttachmentCache &attachmentCacheOf(SessionContext &session);
// The session's presigned poster addresses of direct-message videos (through the central
// service), made on first use.
PresignCache &posterPresignsOf(SessionContext &session);

} // namespace bubbles
