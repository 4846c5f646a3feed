/*
 * Remembers the identity blob first seen for each peer and flags peers whose blob later differs.
 * An in-memory cache for one own user at a time sits in front of the preferences; the mutating
 * calls first run load, which fills or switches that cache, then change memory and write the
 * change through. pinned and isChanged take no own user and read whatever is cached, so load must
 * have run for the right user before them.
 */
#include "core/crypto/identity_pin_store.h"

#include "core/base/preferences.h"
#include "core/crypto/crypto_log.h"
#include "core/crypto/primitives.h"

namespace crypto {

namespace {

const auto kPinBase = QStringLiteral("e2ee_pin@");
const auto kChangedBase = QStringLiteral("e2ee_pin_changed@");

} // namespace

IdentityPinStore::IdentityPinStore(Preferences &preferences) : m_preferences(preferences) {}

// Must build the same text as the prefixes in load. Everything after the prefix is read back as
// the peer id, so an id that itself contains ':' survives.
QString IdentityPinStore::pinKey(const QString &ownUserId, const QString &peerUserId) const
{
    return kPinBase + userNamespace(ownUserId) + QLatin1Char(':') + peerUserId;
}

QString IdentityPinStore::changedKey(const QString &ownUserId, const QString &peerUserId) const
{
    return kChangedBase + userNamespace(ownUserId) + QLatin1Char(':') + peerUserId;
}

void IdentityPinStore::load(const QString &ownUserId)
{
    // An unset m_loadedUser equals no id, so the first call reads the preferences; repeated calls
    // for the same user cost nothing more.
    if (m_loadedUser == ownUserId)
        return;
    m_pins.clear();
    m_changed.clear();
    m_loadedUser = ownUserId;
    const QString ns = userNamespace(ownUserId);
    const QString pinPrefix = kPinBase + ns + QLatin1Char(':');
    const QString changedPrefix = kChangedBase + ns + QLatin1Char(':');
    for (const QString &key : m_preferences.keys()) {
        // The two prefixes part at their ninth character ('@' against '_'), so a changed flag is
        // never taken for a pin.
        if (key.startsWith(pinPrefix)) {
            const std::optional<Json> value = m_preferences.value(key);
            // A stored value that is not a string is skipped, which leaves that peer without a
            // pin; its next observe counts as a first sighting.
            if (value && value->is_string())
                m_pins.insert(key.mid(pinPrefix.size()), QString::fromStdString(value->get<std::string>()));
        } else if (key.startsWith(changedPrefix) && m_preferences.flag(key)) {
            m_changed.insert(key.mid(changedPrefix.size()));
        }
    }
}

PinVerdict IdentityPinStore::observe(const QString &blob, const QString &ownUserId, const QString &peerUserId)
{
    load(ownUserId);
    const auto pin = m_pins.constFind(peerUserId);
    if (pin == m_pins.constEnd()) {
        m_pins.insert(peerUserId, blob);
        writePin(ownUserId, peerUserId, blob);
        return PinVerdict::firstSighting;
    }
    if (*pin == blob)
        return PinVerdict::unchanged;
    // The old pin stays in place, and the flag is written just once however often the new blob is
    // seen. With pin A, observing B gives changed; observing A again gives unchanged, yet the flag
    // remains until acknowledge.
    if (!m_changed.contains(peerUserId)) {
        m_changed.insert(peerUserId);
        writeChanged(ownUserId, peerUserId, true);
    }
    return PinVerdict::changed;
}

void IdentityPinStore::acknowledge(const QString &blob, const QString &ownUserId, const QString &peerUserId)
{
    // Has to come before the changes: a later load for another user would clear them, and they
    // would mix with the previous user's entries.
    load(ownUserId);
    m_pins.insert(peerUserId, blob);
    m_changed.remove(peerUserId);
    writePin(ownUserId, peerUserId, blob);
    writeChanged(ownUserId, peerUserId, false);
}

void IdentityPinStore::markChanged(const QString &ownUserId, const QString &peerUserId)
{
    load(ownUserId);
    if (m_changed.contains(peerUserId))
        return;
    m_changed.insert(peerUserId);
    writeChanged(ownUserId, peerUserId, true);
}

void IdentityPinStore::lock()
{
    m_pins.clear();
    m_changed.clear();
    // Without this reset, the next load for the same user would return early and leave the cache
    // empty.
    m_loadedUser.reset();
}

std::optional<QString> IdentityPinStore::pinned(const QString &peerUserId) const
{
    const auto pin = m_pins.constFind(peerUserId);
    return pin == m_pins.constEnd() ? std::nullopt : std::optional<QString>(*pin);
}

void IdentityPinStore::writePin(const QString &ownUserId, const QString &peerUserId, const QString &blob)
{
    if (!m_preferences.setValue(pinKey(ownUserId, peerUserId), Json(blob.toStdString())))
        e2eeLog(QStringLiteral("a pin could not be saved; it holds for this run"));
}

void IdentityPinStore::writeChanged(const QString &ownUserId, const QString &peerUserId, bool changed)
{
    const QString key = changedKey(ownUserId, peerUserId);
    // A cleared flag is removed rather than stored as false, so acknowledged peers leave no entry
    // behind.
    const bool written = changed ? m_preferences.setValue(key, Json(true)) : m_preferences.remove(key);
    if (!written)
        e2eeLog(QStringLiteral("a key-change flag could not be saved; it holds for this run"));
}

} // namespace crypto
