#pragma once
// A HomeView that records what the home state asked of its window and answers from a script:
// confirmations take the next scripted answer (false when none), the first frame runs when the
// test says so, moderation notices close at once.
#include <QList>

#include <deque>
#include <stdexcept>

#include "core/home/home_view.h"
#include "core/services/offgrid_server_store.h"

namespace testsupport {

class FakeHomeView : public HomeView
{
public:
    // ---- shared (C) ----
    QList<home::Snack> snacks;
    QList<home::Confirmation> confirmations;
    std::deque<bool> confirmAnswers;
    std::vector<std::function<void()>> frameCallbacks;

    void showSnack(const home::Snack &snack) override { snacks << snack; }
    QCoro::Task<bool> confirm(home::Confirmation question) override
    {
        confirmations << question;
        bool answer = false;
        if (!confirmAnswers.empty()) {
            answer = confirmAnswers.front();
            confirmAnswers.pop_front();
        }
        co_return answer;
    }
    void afterFirstFrame(std::function<void()> fn) override { frameCallbacks.push_back(std::move(fn)); }
    // Runs the callbacks waiting for the first frame, in order (also those they add).
    void runFrame()
    {
        for (std::size_t i = 0; i < frameCallbacks.size(); ++i) {
            auto fn = frameCallbacks[i];
            fn();
        }
        frameCallbacks.clear();
    }
    QStringList snackKeys() const
    {
        QStringList keys;
        for (const auto &s : snacks)
            keys << s.key;
        return keys;
    }

    // ---- state and main road (C) ----
    QList<ModerationNotice> notices;
    std::deque<std::optional<offgrid_session::OffgridSessionResult>> offgridLogins;
    int offgridLoginPrompts = 0;
    int offgridConnectPrompts = 0;

    QCoro::Task<> showModerationNotice(ModerationNotice notice) override
    {
        notices << notice;
        co_return;
    }
    QCoro::Task<std::optional<offgrid_session::OffgridSessionResult>> promptOffgridLogin(OffgridBookmark) override
    {
        ++offgridLoginPrompts;
        co_return takeLogin();
    }
    QCoro::Task<std::optional<offgrid_session::OffgridSessionResult>> promptOffgridConnect() override
    {
        ++offgridConnectPrompts;
        co_return takeLogin();
    }
    int passwordChanges = 0;
    QCoro::Task<> openForcedPasswordChange() override
    {
        ++passwordChanges;
        co_return;
    }
    int guestBanners = 0;
    void showGuestUpgradeBanner() override { ++guestBanners; }

    // ---- events and timers (D) ----
    QList<QPair<QString, QString>> kickedBannedDialogs; // reason, ban reason

    void showKickedBannedDialog(const QString &reason, const QString &banReason) override
    {
        kickedBannedDialogs.append({reason, banReason});
    }

    // ---- left panel, links, payloads, share (E) ----
    // The share sheet: each offer is recorded, `onShareSheet` runs while it is open (a test
    // publishes another share there), then the next scripted answer (none: dismissed) or a throw.
    QList<PendingShare> sharesOffered;
    std::deque<std::optional<home::ShareDestination>> shareAnswers;
    std::function<void()> onShareSheet;
    bool shareSheetThrows = false;
    std::deque<std::optional<QString>> statusAnswers;
    std::deque<std::optional<QString>> addMenuAnswers;
    QStringList sparksOpened;
    QList<home::RoundResult> announcedResults;
    std::vector<std::function<void()>> resultViewActions;
    QList<home::RoundResult> resultCards;
    std::deque<bool> resultCardAnswers;
    bool resultCardThrows = false;
    QStringList voiceViewModes;
    int windowsClosed = 0;

    QCoro::Task<std::optional<home::ShareDestination>> pickShareDestination(PendingShare share) override
    {
        sharesOffered << share;
        if (onShareSheet)
            onShareSheet();
        if (shareSheetThrows)
            throw std::runtime_error("share sheet broke");
        co_return takeFront(shareAnswers, std::optional<home::ShareDestination>());
    }
    QCoro::Task<std::optional<QString>> pickStatus(QString) override
    {
        co_return takeFront(statusAnswers, std::optional<QString>());
    }
    QCoro::Task<std::optional<QString>> showServerAddMenu() override
    {
        co_return takeFront(addMenuAnswers, std::optional<QString>());
    }
    void showServerSparks(const Server &server) override { sparksOpened << server.id(); }
    void announceRoundResult(const home::RoundResult &result, std::function<void()> onView) override
    {
        announcedResults << result;
        resultViewActions.push_back(std::move(onView));
    }
    QCoro::Task<bool> showRoundResultCard(home::RoundResult result) override
    {
        resultCards << result;
        if (resultCardThrows)
            throw std::runtime_error("result card broke");
        co_return takeFront(resultCardAnswers, false);
    }
    QCoro::Task<> requestVoiceViewMode(voice_view::VoiceViewMode mode) override
    {
        voiceViewModes << voice_view::modeName(mode);
        co_return;
    }
    void closeWindowsAbove() override { ++windowsClosed; }
    // The settings pages asked for, in order (none: the first page).
    QList<std::optional<QString>> settingsOpened;
    void openSettings(std::optional<QString> tab) override { settingsOpened << tab; }

private:
    template <typename T> static T takeFront(std::deque<T> &answers, T fallback)
    {
        if (answers.empty())
            return fallback;
        T answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
    std::optional<offgrid_session::OffgridSessionResult> takeLogin()
    {
        if (offgridLogins.empty())
            return std::nullopt;
        auto login = offgridLogins.front();
        offgridLogins.pop_front();
        return login;
    }
};

} // namespace testsupport
