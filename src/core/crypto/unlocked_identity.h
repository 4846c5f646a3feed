#pragma once
// What the encryption service tells the parts that read its state: the device's status, the
// unlocked identity with its published key id, and a generation that counts every lock and every
// change of identity, so a task that awaited something can tell that the identity it started with
// is gone.
#include <QString>

#include <memory>
#include <optional>

#include "core/crypto/identity.h"

namespace crypto {

enum class E2eeStatus { unknown, unsupported, disabled, storageFault, needsEnrollment, needsRestore, optedOut, ready };

QString statusName(E2eeStatus status);

class UnlockedIdentity
{
public:
    virtual ~UnlockedIdentity() = default;
    virtual E2eeStatus status() const = 0;
    // Present only while unlocked. A holder of the pointer keeps the object alive, not unlocked.
    virtual std::shared_ptr<const Identity> identity() const = 0;
    virtual std::optional<QString> keyId() const = 0;
    virtual quint64 generation() const = 0;
};

} // namespace crypto
