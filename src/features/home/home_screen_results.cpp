// The home window's side of the shared world game's round results: the toast that announces one
// while the member is busy, and the card.
#include "features/home/home_screen.h"

#include <chrono>

#include "core/home/round_results.h"
#include "core/l10n/translations.h"
#include "features/voice/activities/quorin_world/round_result_card.h"
#include "kit/controls/toasts/toast_messenger.h"

void HomeScreen::announceRoundResult(const home::RoundResult &result, std::function<void()> onView)
{
    ToastMessenger *toasts = ToastMessenger::of(this);
    if (!toasts)
        return;
    Toast toast;
    toast.text = home::roundResultHeadline(result);
    toast.duration = std::chrono::milliseconds(8000);
    toast.actionLabel = i18n::tr(QStringLiteral("qk_results_view"));
    toast.onAction = std::move(onView);
    toast.key = QStringLiteral("round_result_toast");
    toast.actionKey = QStringLiteral("round_result_view");
    toasts->show(toast);
}

QCoro::Task<bool> HomeScreen::showRoundResultCard(home::RoundResult result)
{
    return quorin_world_view::showRoundResultCard(this, std::move(result));
}
