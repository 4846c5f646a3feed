#pragma once
// The staff view of one account: names, the account ban, and the servers it owns with the state
// of their public listing. No equality of its own.
#include <QList>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/record_rules.h"

class StaffUserServer
{
public:
    static StaffUserServer fromJson(const Json &object);

    const QString &id() const { return m_id; }
    const QString &name() const { return m_name; }
    // Barred from the public server listing.
    bool publicListingBanned() const { return m_publicListingBanned; }

private:
    QString m_id;
    QString m_name;
    bool m_publicListingBanned = false;
};

class StaffUser
{
public:
    // Throws RecordParseError only when "servers" is present and not an array.
    static StaffUser fromJson(const Json &object);

    const QString &id() const { return m_id; }
    const QString &username() const { return m_username; }
    const std::optional<QString> &displayName() const { return m_displayName; }
    // None: not banned.
    const std::optional<rules::TimeText> &bannedAt() const { return m_bannedAt; }
    const std::optional<QString> &banReason() const { return m_banReason; }
    const QList<StaffUserServer> &servers() const { return m_servers; }

private:
    QString m_id;
    QString m_username;
    std::optional<QString> m_displayName;
    std::optional<rules::TimeText> m_bannedAt;
    std::optional<QString> m_banReason;
    QList<StaffUserServer> m_servers;
};
