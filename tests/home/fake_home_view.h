#pragma once
// A HomeView that records what the home state asked of its window and answers from a script:
// confirmations take the next scripted answer (false when none), the first frame runs when the
// test says so, moderation notices close at once.
#include <QList>

#include <deque>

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
    QList<Json> notices;
    std::deque<std::optional<home::OffgridLogin>> offgridLogins;
    int offgridLoginPrompts = 0;
    int offgridConnectPrompts = 0;

    QCoro::Task<> showModerationNotice(Json notice) override
    {
        notices << notice;
        co_return;
    }
    QCoro::Task<std::optional<home::OffgridLogin>> promptOffgridLogin(OffgridBookmark) override
    {
        ++offgridLoginPrompts;
        co_return takeLogin();
    }
    QCoro::Task<std::optional<home::OffgridLogin>> promptOffgridConnect() override
    {
        ++offgridConnectPrompts;
        co_return takeLogin();
    }

    // ---- events and timers (D) ----
    // filled by D

    // ---- left panel, links, payloads, share (E) ----
    // filled by E

private:
    std::optional<home::OffgridLogin> takeLogin()
    {
        if (offgridLogins.empty())
            return std::nullopt;
        auto login = offgridLogins.front();
        offgridLogins.pop_front();
        return login;
    }
};

} // namespace testsupport
