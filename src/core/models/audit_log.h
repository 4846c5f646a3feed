#pragma once
// One page of a community server's audit log. Every key of an entry is read in its plain text
// form, so no entry fails to parse.
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "core/base/json.h"

class AuditEntry
{
public:
    static AuditEntry fromJson(const Json &object);

    const QString &id() const { return m_id; }
    const QString &actorId() const { return m_actorId; }
    const QString &action() const { return m_action; }
    const std::optional<QString> &targetType() const { return m_targetType; }
    const std::optional<QString> &targetId() const { return m_targetId; }
    const std::optional<QString> &targetName() const { return m_targetName; }
    // The "details" object as sent; an empty object when it was anything else.
    const Json &details() const { return m_details; }
    // In local time; the epoch's first instant when missing or not a date-time.
    const QDateTime &createdAt() const { return m_createdAt; }

private:
    QString m_id;
    QString m_actorId;
    QString m_action;
    std::optional<QString> m_targetType;
    std::optional<QString> m_targetId;
    std::optional<QString> m_targetName;
    Json m_details = Json::object();
    QDateTime m_createdAt;
};

class AuditPage
{
public:
    // Fails only when "entries" is present and not an array.
    static AuditPage fromJson(const Json &object);

    const QList<AuditEntry> &entries() const { return m_entries; }
    // The cursor of the next older page ("before").
    const std::optional<QString> &nextBefore() const { return m_nextBefore; }

private:
    QList<AuditEntry> m_entries;
    std::optional<QString> m_nextBefore;
};
