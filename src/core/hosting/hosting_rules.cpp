/*
 * Turns a hosted server's status, its subscription and the current time into what the screens
 * show, as plain values and texts. The functions keep no state between calls and take the time and
 * the locale name as arguments, so the same input gives the same result as long as the language
 * stays the same. Texts come from i18n at the moment of the call, so a result has to be computed
 * again after a language change. Where several conditions can hold at once, the order of the tests
 * decides which one is shown.
 */
#include "core/hosting/hosting_rules.h"

#include <QRegularExpression>

#include <cmath>

#include "core/home/server_status_rules.h"
#include "core/l10n/translations.h"

namespace hosting {

namespace {

constexpr qint64 kSlowSeconds = 180;

// Two is a minimum width and nothing is cut off: 5 gives "05", 100 gives "100".
QString two(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString date(const std::optional<QDateTime> &when, const QString &localeName)
{
    return when ? home::mediumDate(when->date(), localeName) : QString();
}

} // namespace

QString hostOf(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[a-z][a-z0-9+.-]*://"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression trailing(QStringLiteral("/+$"));
    QString out = text;
    out.remove(scheme);
    out.remove(trailing);
    return out;
}

QString formatHoldRemaining(qint64 seconds)
{
    // Clamped because provisioningView can hand out a negative hold once the reservation has
    // passed. 3725 s gives h = 1, m = 62 % 60 = 2 and sec = 5, so "1:02:05"; 3599 s has no hour
    // and gives "59:59".
    const qint64 s = std::max<qint64>(0, seconds);
    const qint64 h = s / 3600;
    const qint64 m = (s / 60) % 60;
    const qint64 sec = s % 60;
    if (h >= 1)
        return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(sec);
    return two(m) + QLatin1Char(':') + two(sec);
}

QString mmss(qint64 seconds)
{
    const qint64 s = std::max<qint64>(0, seconds);
    // The minutes are neither padded nor wrapped into hours: 65 s is "1:05" and 3725 s is "62:05",
    // where formatHoldRemaining gives "01:05" and "1:02:05".
    return QString::number(s / 60) + QLatin1Char(':') + two(s % 60);
}

const std::array<ProvisioningStep, 4> &provisioningSteps()
{
    // The order matters, since completedSteps turns the index of a matching phase into the number
    // of steps done. The table holds translation keys and not texts, so it can stay static across
    // language changes.
    static const std::array<ProvisioningStep, 4> steps{{{"hosted_step_space", "pool_selected"},
                                                        {"hosted_step_built", "container_ready"},
                                                        {"hosted_step_address", "dns_synced"},
                                                        {"hosted_step_starting", nullptr}}};
    return steps;
}

std::optional<int> completedSteps(const HostingStatus &status)
{
    // Tested before the running case, so a server that is still starting up stays at 3, with the
    // last step open, even if it also counts as running and reachable.
    if (status.isStartingUp())
        return 3;
    if (status.isRunning() && status.reachable())
        return 4;
    if (status.isProvisioning() && !status.phase().isEmpty()) {
        const auto &steps = provisioningSteps();
        // The null phase of the last step has to be skipped before the comparison.
        // "container_ready" sits at index 1 and gives 2; a phase that is not in the table falls
        // through to no value.
        for (int i = 0; i < int(steps.size()); ++i)
            if (steps[std::size_t(i)].phase && status.phase() == QLatin1String(steps[std::size_t(i)].phase))
                return i + 1;
    }
    return std::nullopt;
}

ProvisioningView provisioningView(const ProvisioningInputs &in)
{
    ProvisioningView view;
    const QString url = in.status ? in.status->url() : QString();
    view.address = hostOf(url.isEmpty() ? in.fallbackAddress : url);
    // The server's own start time wins over the time the screen was opened, so opening the screen
    // again does not restart the wait that counts as slow.
    const QDateTime since = in.status && in.status->startedAt() ? *in.status->startedAt() : in.openedAt;
    // An invalid start time never counts as slow. The limit itself is not slow yet: 180 s is
    // false, 181 s is true.
    view.slow = since.isValid() && since.secsTo(in.now) > kSlowSeconds;
    const QString offline = i18n::tr(QStringLiteral("hosted_poll_offline"));
    // An error hides even a known status. Address and slow are already filled in at this point, so
    // the error and checking panels carry them too.
    if (!in.error.isEmpty()) {
        view.panel = Panel::Error;
        return view;
    }
    if (!in.status) {
        view.panel = Panel::Checking;
        return view;
    }
    const HostingStatus &s = *in.status;
    if (s.isRunning() && !s.isStartingUp()) {
        view.panel = Panel::Ready;
    } else if (s.isFailed()) {
        // A suspended server that is resuming has to be caught before the plain suspended case
        // below, which would match it as well.
        view.panel = Panel::Failed;
    } else if (s.isSuspended() && s.resuming()) {
        view.panel = Panel::Restoring;
        if (view.slow)
            view.notes << i18n::tr(QStringLiteral("hosted_taking_longer"));
    } else if (s.isSuspended()) {
        view.panel = Panel::Suspended;
    } else if (s.isAwaitingPayment()) {
        if (s.reservedUntil())
            view.holdSeconds = in.now.secsTo(*s.reservedUntil());
        // A hold of exactly 0 s still awaits payment and only a negative one has expired. Without
        // a reservation time holdSeconds stays empty and the hold never expires here.
        if (view.holdSeconds && *view.holdSeconds < 0) {
            view.panel = Panel::HoldExpired;
        } else {
            view.panel = Panel::AwaitingPayment;
            view.notes << i18n::tr(QStringLiteral("hosted_close_safe_payment"));
            if (in.failedPolls >= 3)
                view.notes << offline;
        }
    } else {
        // Catches whatever the tests above leave over, including a server that is running but
        // still starting up. The notes are shown in the order they are added: offline, taking
        // longer, close safe.
        view.panel = Panel::Building;
        if (in.failedPolls >= 3)
            view.notes << offline;
        if (view.slow)
            view.notes << i18n::tr(QStringLiteral("hosted_taking_longer"));
        view.notes << i18n::tr(QStringLiteral("hosted_close_safe"));
    }
    return view;
}

QString paymentBody(const QString &priceText, const QString &size)
{
    // A separate text is used without a price, so that no sentence appears with an empty amount.
    if (priceText.isEmpty())
        return i18n::tr(QStringLiteral("hosted_finish_payment_body_noprice"));
    return i18n::trArgs(QStringLiteral("hosted_finish_payment_body"),
                        {{QStringLiteral("amount"), priceText}, {QStringLiteral("plan"), tier_info::hostingSizeLabel(size)}});
}

Chip statusChip(const QString &status)
{
    struct Row
    {
        const char *status;
        const char *key;
        Tone tone;
    };
    static const Row rows[] = {{"running", "hosted_state_running", Tone::Green},
                               {"provisioning", "hosted_state_setting_up", Tone::Blue},
                               {"awaiting_payment", "hosted_state_awaiting_payment", Tone::Orange},
                               {"suspended", "hosted_state_suspended", Tone::Orange},
                               {"failed", "hosted_state_failed", Tone::Red},
                               {"deleting", "hosted_state_deleting", Tone::Red},
                               {"downgrading", "hosted_state_downgrading", Tone::Blue}};
    for (const Row &row : rows)
        if (status == QLatin1String(row.status))
            return {i18n::tr(QString::fromLatin1(row.key)), row.tone};
    // A status without a row is shown as its raw text in the neutral tone. The comparison is
    // exact, so a different letter case also ends up here.
    return {status, Tone::Secondary};
}

QString planLine(const HostingStatus &status, const std::optional<SubscriptionInfo> &subscription,
                 const QString &localeName)
{
    QStringList parts;
    if (!status.size().isEmpty())
        parts << tier_info::hostingSizeLabel(status.size());
    if (subscription) {
        // A canceled subscription adds no part, and one that is being canceled adds its end only
        // when the date is known. Neither may reach the renewal text below.
        if (subscription->isCanceled() || subscription->isCanceling()) {
            if (subscription->isCanceling() && subscription->cancelAt())
                parts << i18n::trArgs(QStringLiteral("sub_ends"),
                                      {{QStringLiteral("date"), date(subscription->cancelAt(), localeName)}});
        } else {
            parts << i18n::trArgs(QStringLiteral("sub_renews"),
                                  {{QStringLiteral("date"), date(subscription->currentPeriodEnd(), localeName)}});
        }
    }
    return parts.join(QStringLiteral(" · "));
}

Lifecycle lifecycle(const HostingStatus &status, const std::optional<SubscriptionInfo> &subscription,
                    const QString &localeName)
{
    using i18n::tr;
    using i18n::trArgs;
    // The first match wins, so the state of the server outranks that of the subscription: a
    // suspended server with a past due subscription shows the suspended banner.
    if (status.isFailed())
        return {Tone::Red, QStringLiteral("error_outline"), tr(QStringLiteral("hosted_life_failed"))};
    if (status.isSuspended()) {
        const QString sentence = status.deleteAfter()
                                     ? trArgs(QStringLiteral("hosted_life_suspended"),
                                              {{QStringLiteral("date"), date(status.deleteAfter(), localeName)}})
                                     : tr(QStringLiteral("hosted_life_suspended_nodate"));
        return {Tone::Orange, QStringLiteral("pause_circle"), sentence, true};
    }
    // Comes before the cancellation tests, so a subscription that is both past due and ending
    // shows the payment warning.
    if (subscription && subscription->isPastDue())
        return {Tone::Red, QStringLiteral("warning"),
                trArgs(QStringLiteral("hosted_life_past_due"), {{QStringLiteral("days"), QStringLiteral("7")}})};
    if (subscription && subscription->isCanceling() && subscription->cancelAt())
        return {Tone::Orange, QStringLiteral("schedule"),
                trArgs(QStringLiteral("hosted_life_cancelling"),
                       {{QStringLiteral("date"), date(subscription->cancelAt(), localeName)}})};
    if (subscription && subscription->isCanceled())
        return {Tone::Secondary, QStringLiteral("cancel"), tr(QStringLiteral("hosted_life_canceled"))};
    if (!subscription)
        return {Tone::Green, QStringLiteral("check_circle"), tr(QStringLiteral("hosted_life_running"))};
    return {Tone::Green, QStringLiteral("check_circle"),
            trArgs(QStringLiteral("hosted_life_active"),
                   {{QStringLiteral("date"), date(subscription->currentPeriodEnd(), localeName)}})};
}

bool canExport(const HostingStatus &status) { return status.isRunning() || status.isSuspended(); }

bool inProgress(const HostingStatus &status) { return status.isProvisioning() || status.isAwaitingPayment(); }

bool overRecommendation(const std::optional<HostingPlan> &plan, qint64 memberCount)
{
    // A recommendation of 0 or less means there is none. Reaching the number is not over it: with
    // 50 recommended, 50 members give false and 51 give true.
    return plan && plan->recommendedMembers > 0 && memberCount > plan->recommendedMembers;
}

QString formatBytes(qint64 bytes)
{
    // Units are steps of 1024 and MB is the largest. 1023 gives "1023 B", 1536 is 1.5 and rounds
    // to "2 KB", 1572864 gives "1.5 MB".
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(double(bytes) / 1024.0, 'f', 0) + QStringLiteral(" KB");
    return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QString exportReadyText(const HostingExport &done)
{
    return i18n::trArgs(QStringLiteral("hosted_export_ready"),
                        {{QStringLiteral("size"), formatBytes(done.sizeBytes)},
                         {QStringLiteral("minutes"), QString::number(home::exportMinutes(done.expiresInSeconds))}});
}

QString exportFailureText(int status, const QString &errorText)
{
    // 429 is HTTP's "Too Many Requests". It is tested first so that the translated text wins over
    // the server's own message; other refusals show that message if there is one.
    if (status == 429)
        return i18n::tr(QStringLiteral("hosted_export_too_many"));
    if (status > 0 && !errorText.isEmpty())
        return errorText;
    return i18n::tr(QStringLiteral("hosted_export_failed"));
}

} // namespace hosting
