#pragma once
// Encryption keys: identities, look-ups, devices, backup and opt-out.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "service_core.h"

namespace localsvc {

class KeysArea
{
public:
    explicit KeysArea(Core &shared) : core(shared) {}

    // Every keys route answers 503 while encryption is switched off.
    bool encryptionOff() const { return m_encryptionOff; }

    // Encryption keys: identities, look-ups, devices, backup, opt-out (routes_keys.cpp).
    HttpResponse keysRoutes(Ctx &ctx, const QStringList &seg);
    // Operator and test switches the service hands on.
    void setEncryptionAvailable(bool available);

private:
    void ensureKeyTables();
    Json identityKeyJson(const QVariantMap &row);

    Core &core;
    bool m_encryptionOff = false;
    bool m_keyTablesReady = false;
    QHash<QString, QList<qint64>> m_rotations; // account -> times its identity key changed (ms)
};

} // namespace localsvc
