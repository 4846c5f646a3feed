#pragma once
// Trust on first use: the identity blob first seen for each peer (its pin) and the peers whose
// published identity no longer matches their pin until the user accepts the new one. Pins and
// changed flags persist in the preferences per own user ("e2ee_pin@ns:peer",
// "e2ee_pin_changed@ns:peer"); `lock` forgets only the memory.
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

class Preferences;

namespace crypto {

enum class PinVerdict { firstSighting, unchanged, changed };

class IdentityPinStore
{
public:
    explicit IdentityPinStore(Preferences &preferences);

    void load(const QString &ownUserId);
    PinVerdict observe(const QString &blob, const QString &ownUserId, const QString &peerUserId);
    void acknowledge(const QString &blob, const QString &ownUserId, const QString &peerUserId);
    void markChanged(const QString &ownUserId, const QString &peerUserId);
    void lock();

    bool isChanged(const QString &peerUserId) const { return m_changed.contains(peerUserId); }
    std::optional<QString> pinned(const QString &peerUserId) const;

private:
    QString pinKey(const QString &ownUserId, const QString &peerUserId) const;
    QString changedKey(const QString &ownUserId, const QString &peerUserId) const;
    void writePin(const QString &ownUserId, const QString &peerUserId, const QString &blob);
    void writeChanged(const QString &ownUserId, const QString &peerUserId, bool changed);

    Preferences &m_preferences;
    QHash<QString, QString> m_pins;
    QSet<QString> m_changed;
    std::optional<QString> m_loadedUser;
};

} // namespace crypto
