#include "core/home/home_view.h"

// The defaults of the window's later parts: nothing is offered, so nothing is picked or opened.

QCoro::Task<std::optional<home::ShareDestination>> HomeView::pickShareDestination(PendingShare)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> HomeView::pickStatus(QString)
{
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> HomeView::showServerAddMenu()
{
    co_return std::nullopt;
}

void HomeView::showServerSparks(const Server &)
{
    // Placeholder until the Sparks wallet exists: say where the gift went.
    showSnack({QStringLiteral("home_sparks_gift_placeholder"), {}, home::Snack::kDuration});
}

void HomeView::announceRoundResult(const home::RoundResult &, std::function<void()>)
{
    // Placeholder until the in-voice activities exist: a plain notice without the card.
    showSnack({QStringLiteral("home_round_result_placeholder"), {}, std::chrono::milliseconds(8000)});
}

QCoro::Task<bool> HomeView::showRoundResultCard(home::RoundResult)
{
    co_return false;
}

QCoro::Task<> HomeView::requestVoiceViewMode(voice_view::VoiceViewMode)
{
    co_return;
}

void HomeView::closeWindowsAbove() {}

QCoro::Task<bool> HomeView::showRewardUnlock(RewardGrant, int)
{
    co_return false;
}
