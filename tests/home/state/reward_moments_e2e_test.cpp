// The road of a first feedback on the local service, through the session and the home
// controller: the feedback earns its reward, the service tells the socket, and the pop-up waits
// until 4 s have passed on the app's timer source since the user's last keystroke in chat.
#include <QtTest>

#include "await.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/rewards/reward_celebrator.h"
#include "core/rewards/rewards_state.h"
#include "core/services/env.h"
#include "core/shell/feedback_service.h"
#include "home/fake_home_view.h"
#include "home/fake_voice_session.h"
#include "localsvc/localsvc_fixture.h"
#include "manual_timers.h"
#include "test_context.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {

// The home view that records the reward pop-ups it was asked to show.
class PopupView : public testsupport::FakeHomeView
{
public:
    QStringList shown;
    QCoro::Task<bool> showRewardUnlock(RewardGrant grant, int) override
    {
        shown.append(grant.itemId());
        co_return false;
    }
};

} // namespace

class TestRewardMomentsEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theFirstFeedbacksPopupWaitsForTypingToEnd()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        // The app's timers are manual before anything of the session reads them.
        testsupport::ManualTimers timers;
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        await(ApiConfig::initApiClients(fx.session.app()));
        const Account ada = fx.signUp(QStringLiteral("ada"));
        fx.useSession(ada);
        SessionContext &session = fx.session.session();
        rewards::RewardMoments &moments = session.rewardMoments();

        PopupView view;
        testsupport::FakeVoiceSession voice;
        auto home = std::make_unique<HomeController>(session, view, voice);
        home->start();
        view.runFrame();
        QTRY_VERIFY(!home->rewardCelebrator()->isRunning());
        QVERIFY(view.shown.isEmpty());

        // Ada's first message in chat makes her onboarded; she goes on typing, then sends her first
        // feedback: the service grants its reward.
        moments.noteTyping();
        moments.noteMessageSent();
        QTRY_VERIFY(session.rewards().rewards().read().rewards &&
                    session.rewards().rewards().read().rewards->onboarded());
        QTRY_VERIFY(!home->rewardCelebrator()->isRunning());
        moments.noteTyping();
        const FeedbackResult sent = await(FeedbackService::send(
            FeedbackRoute{session.api().coreApi, false, &session.app().rewards()}, QStringLiteral("general"),
            QStringLiteral("The voice rooms are great, but the join sound is far too loud for me.")));
        QCOMPARE(sent, FeedbackResult::sent);
        QTRY_VERIFY(home->rewardCelebrator()->isRunning());

        // She types again: the wait starts over, one typing timer stays; nothing shows meanwhile.
        moments.noteTyping();
        const auto granted = [&session] {
            const std::optional<Rewards> &r = session.rewards().rewards().read().rewards;
            return r && r->ownedByItemId().contains(QStringLiteral("hat:graduation"));
        };
        QTRY_VERIFY(granted());
        QVERIFY(home->rewardCelebrator()->isRunning());
        QVERIFY(moments.typing().value());
        QVERIFY(view.shown.isEmpty());

        // 4 s after her last keystroke typing ends, and the reward's pop-up shows.
        QVERIFY(timers.fire(std::chrono::milliseconds(4000)));
        QVERIFY(!moments.typing().value());
        QTRY_COMPARE(view.shown, QStringList{QStringLiteral("hat:graduation")});
        QTRY_VERIFY(!home->rewardCelebrator()->isRunning());

        home.reset();
        EnvFile::unload();
    }
};

VEBRIN_TEST(TestRewardMomentsEndToEnd)
#include "reward_moments_e2e_test.moc"
