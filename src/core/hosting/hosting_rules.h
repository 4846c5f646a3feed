#pragma once
// What the hosted server's screens show, worked out without widgets: the provisioning screen's
// panel and its four steps, and the hosted server card's chip, plan line, lifecycle banner and
// export texts.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

#include "core/models/hosting_status.h"
#include "core/models/subscription_info.h"
#include "core/services/hosting_service.h"

namespace hosting {

// Removes one leading "scheme://" (a letter, then letters, digits, "+", "." or "-") and every
// trailing slash.
QString hostOf(const QString &text);
// "h:mm:ss" from an hour up, else "mm:ss"; negative counts as 0.
QString formatHoldRemaining(qint64 seconds);
// Whole minutes, ":", two-digit seconds; negative counts as 0.
QString mmss(qint64 seconds);

struct ProvisioningStep
{
    const char *labelKey;
    const char *phase; // the status's "phase" that marks it; none for the last
};
const std::array<ProvisioningStep, 4> &provisioningSteps();
// How many steps are done: 3 while starting up, 4 once running and reachable, the step of a
// known phase plus 1 while provisioning; none otherwise (no step list).
std::optional<int> completedSteps(const HostingStatus &status);

enum class Panel { Error, Checking, Ready, Failed, Restoring, Suspended, AwaitingPayment, HoldExpired, Building };

struct ProvisioningInputs
{
    std::optional<HostingStatus> status;
    QString error;          // replaces every other panel
    QString fallbackAddress;
    QString interval;       // "monthly" or "yearly"
    int failedPolls = 0;
    QDateTime openedAt;
    QDateTime now;
};

struct ProvisioningView
{
    Panel panel = Panel::Checking;
    QString address;                    // through hostOf
    bool slow = false;                  // over 180 s since the start
    std::optional<qint64> holdSeconds;  // awaiting payment with a known hold
    QStringList notes;                  // texts, in order
};

// The panel and its texts, the first rule that applies. `priceText` is the plan's price for the
// awaiting-payment text ("" when unknown).
ProvisioningView provisioningView(const ProvisioningInputs &in);
// The awaiting-payment sentence: with a price, the amount and the plan's size label.
QString paymentBody(const QString &priceText, const QString &size);

// The card.
enum class Tone { Green, Blue, Orange, Red, Secondary };

struct Chip
{
    QString label;
    Tone tone;
};
Chip statusChip(const QString &status);

// The size label and the renewal or end, joined by " · ".
QString planLine(const HostingStatus &status, const std::optional<SubscriptionInfo> &subscription,
                 const QString &localeName);

struct Lifecycle
{
    Tone tone;
    QString icon;     // a Material icon name
    QString sentence;
    bool bringBack = false; // the suspended banner's "Bring it back"
};
Lifecycle lifecycle(const HostingStatus &status, const std::optional<SubscriptionInfo> &subscription,
                    const QString &localeName);

bool canExport(const HostingStatus &status);
bool inProgress(const HostingStatus &status);
bool overRecommendation(const std::optional<HostingPlan> &plan, qint64 memberCount);
QString formatBytes(qint64 bytes);
// The size (formatBytes) and the link's lifetime in whole minutes (home::exportMinutes).
QString exportReadyText(const HostingExport &done);
// The text of a failed export: `status` 0 for a failure that is not a refusal.
QString exportFailureText(int status, const QString &errorText);

} // namespace hosting
