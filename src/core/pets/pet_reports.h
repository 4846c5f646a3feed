#pragma once
// Reports of what the pet said: the reasons a member picks, one report of the server's moderation
// queue, a page of them, and the excerpt a report carries.
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"

enum class PetReportReason { harassment, sexualViolent, privateInfo, other };

// In the dialog's order.
const QList<PetReportReason> &petReportReasons();
// The code the community server takes ("harassment", "sexual_violent", "private_info", "other").
QString petReportWire(PetReportReason reason);
// The reason the central service takes ("sexual" for sexualViolent).
QString petReportCoreReason(PetReportReason reason);
// The reason of a code; `other` for anything unknown.
PetReportReason petReportReasonFromWire(const QString &wire);
QString petReportReasonLabel(PetReportReason reason);

struct PetReport
{
    QString id;
    QString messageId;
    QString channelId;
    QString reporter;
    PetReportReason reason = PetReportReason::other;
    std::optional<QString> askerMessageId;
    std::optional<QString> askerId;
    QString petText;
    QString askerText;
    QString state = QStringLiteral("open");
    std::optional<QString> handledBy;
    std::optional<QDateTime> createdAt;
    std::optional<QString> personaName;
    std::optional<QString> personaAvatarUrl;
    std::optional<QString> personaVisit;
    bool unnamed = false;

    // Tolerant: a missing or mistyped value takes its default.
    static PetReport fromJson(const Json &object);
    bool isOpen() const { return state == QLatin1String("open"); }
    bool operator==(const PetReport &) const = default;
};

struct PetReportsPage
{
    QList<PetReport> reports;
    qint64 open = 0;
    static PetReportsPage fromJson(const Json &object);
};

// The first 500 UTF-16 units of a reported message, never ending inside a surrogate pair.
QString petReportExcerpt(const QString &text);
