// The forge and the rewards end to end: Ada in the program's own window on the local service,
// Bob in the chat driver's process.
// - Granted 100 Sparks, Ada buys the fedora from the forge: 50 are left before the show opens, the
//   show plays, she wears the fedora from it, and Bob reads it on her profile.
// - A purchase whose answer is lost (the service does the work, then drops the connection, every
//   time the request comes) says so; buying it again is answered without a second charge.
// - Ada's first feedback earns its reward; the pop-up waits until 4 s after her last keystroke in
//   the chat's composer (the typing timer is the test's), then shows.
// - Rewards granted to Bob show on his profile card when Ada opens it from the member pane.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

#include "core/base/clock.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/rewards/reward_celebrator.h"
#include "core/rewards/rewards_state.h"
#include "features/composer/composer_field.h"
#include "features/forge/forge_celebration.h"
#include "features/forge/forge_grid.h"
#include "features/forge/forge_pinned.h"
#include "features/forge/spark_forge_screen.h"
#include "features/home/home_screen.h"
#include "features/members/members_sidebar.h"
#include "features/profiles/profile_card.h"
#include "features/rewards/feedback_dialog.h"
#include "features/rewards/reward_collection_strip.h"
#include "features/rewards/reward_unlock_dialog.h"
#include "features/settings/settings_window.h"
#include "home/channel_driver.h"
#include "kit/controls/settings/settings_nav.h"
#include "localsvc/localsvc_fixture.h"
#include "localsvc/second_client.h"
#include "test_context.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace svctest;

namespace forge_e2e {

// The app's timers, but the typing timer of the reward moments fires only when the test says so.
class TypingTimers final : public TimerSource
{
public:
    TypingTimers() : m_real(makeQtTimerSource()) { testsupport::app().setTimers(this); }
    ~TypingTimers() override { testsupport::app().setTimers(nullptr); }

    std::shared_ptr<TimerHandle> start(QObject *context, std::chrono::milliseconds delay,
                                       std::function<void()> fn) override
    {
        if (!qobject_cast<rewards::RewardMoments *>(context))
            return m_real->start(context, delay, std::move(fn));
        auto handle = std::make_shared<Handle>();
        m_typing.push_back({delay, std::move(fn), context, handle});
        return handle;
    }
    // Typing timers not cancelled.
    int live() const
    {
        int n = 0;
        for (const Pending &p : m_typing)
            n += p.handle->active && p.context ? 1 : 0;
        return n;
    }
    // Fires the live typing timer of `delay`; false when there is none.
    bool fire(std::chrono::milliseconds delay)
    {
        for (Pending &p : m_typing)
            if (p.handle->active && p.context && p.delay == delay) {
                p.handle->active = false;
                p.fn();
                return true;
            }
        return false;
    }

private:
    struct Handle final : TimerHandle
    {
        bool active = true;
        void cancel() override { active = false; }
        bool isActive() const override { return active; }
    };
    struct Pending
    {
        std::chrono::milliseconds delay;
        std::function<void()> fn;
        QPointer<QObject> context;
        std::shared_ptr<Handle> handle;
    };
    std::unique_ptr<TimerSource> m_real;
    std::vector<Pending> m_typing;
};

// The visible widget of type T (named `name` when given), waited for.
template <typename T = QWidget> T *shown(const QString &name = QString(), int patienceMs = kPatienceMs)
{
    T *found = nullptr;
    spinUntil(
        [&] {
            for (QWidget *w : QApplication::allWidgets())
                if (auto *t = qobject_cast<T *>(w); t && t->isVisible() && (name.isEmpty() || t->objectName() == name))
                    found = t;
            return found != nullptr;
        },
        patienceMs);
    return found;
}

} // namespace forge_e2e

class TestForgeEndToEnd : public QObject, private testsupport::ChannelDriver
{
    Q_OBJECT

    Account ada, bob;
    QString adaId, bobId, serverId, apiUrl, general;

    SettingsWindow *settings() const { return programWindow ? programWindow->findChild<SettingsWindow *>() : nullptr; }
    SparkForgeScreen *forge() const { return settings() ? settings()->findChild<SparkForgeScreen *>() : nullptr; }
    members::MembersSidebar *pane() const { return find<members::MembersSidebar>(QStringLiteral("member-list")); }

    // Ada's Tea Room with Bob in it; Ada signed in to the program's window with its general
    // channel open, Bob signed in to the driver when `b` is given.
    bool bothInTheTeaRoom(SecondClient *b)
    {
        ada = fx->signUp(QStringLiteral("ada"));
        bob = fx->signUp(QStringLiteral("bob"));
        adaId = fx->userId(ada);
        bobId = fx->userId(bob);
        std::tie(serverId, apiUrl) = makeCommunity(ada, QStringLiteral("Tea Room"));
        general = *json::text(
            request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access).body["channels"][0]["id"]);
        joinCommunity(apiUrl, ada, bob);
        request("POST", fx->base() + QStringLiteral("/me/servers/") + serverId, Json::object(), bob.access);
        if (b && (!b->start() || !b->signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", general}})))
            return false;
        startProgramWindow();
        return signInHere(ada) && openChannel(serverId, general);
    }
    // The settings window on its forge tab, opened from the home window; true once the shop shows.
    bool openForge()
    {
        testsupport::click(home()->settingsButton());
        if (!spinUntil([&] { return settings() && settings()->isVisible(); }))
            return false;
        testsupport::click(settings()->navRow(QStringLiteral("forge")));
        return spinUntil([&] { return forge() && forge()->isVisible() && forge()->shop(); }, kPatienceMs);
    }
    // A click on the item's card in the forge's grid.
    bool pick(const QString &itemId)
    {
        ForgeGrid *grid = forge()->grid();
        for (int i = 0; i < grid->cards().size(); ++i)
            if (grid->cards().at(i).item.id() == itemId) {
                QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cardRect(i).center().toPoint());
                return forge()->selected() && forge()->selected()->id() == itemId;
            }
        return false;
    }
    // `button` clicked, then the confirmation answered with its buy button.
    static bool clickAndConfirm(QAbstractButton *button)
    {
        if (!button || !button->isEnabled())
            return false;
        testsupport::click(button);
        QDialog *ask = forge_e2e::shown<QDialog>(QStringLiteral("forge_confirm_dialog"));
        auto *yes = ask ? ask->findChild<QPushButton *>(QStringLiteral("forge_confirm")) : nullptr;
        if (!yes)
            return false;
        testsupport::click(yes);
        return true;
    }
    // The shop as the service holds it for Ada.
    Json serviceShop() const
    {
        return request("GET", fx->base() + QStringLiteral("/shop"), std::nullopt, ada.access).body;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init() { QVERIFY(startService()); }
    void cleanup() { stopService(); }

    void theFedoraIsBoughtWornAndSeen()
    {
        SecondClient b;
        QVERIFY2(bothInTheTeaRoom(&b), "VEBRIN_CHAT_DRIVER names the chat driver");
        fx->service->grantSparks(adaId, 100, QString());
        QVERIFY(openForge());
        QVERIFY(spinUntil([&] { return forge()->shop()->balance == 100; }, kPatienceMs));
        QVERIFY(pick(QStringLiteral("hat:fedora")));
        QVERIFY(clickAndConfirm(forge()->pinned()->buyButton()));

        // The shop answered by the purchase shows before the show opens.
        auto *show = forge_e2e::shown<ForgeCelebration>();
        QVERIFY2(show, "no show after the purchase");
        QCOMPARE(forge()->shop()->balance, 50);
        QVERIFY(forge()->shop()->owned.contains(QStringLiteral("hat:fedora")));
        QCOMPARE(forge()->findChild<QLabel *>(QStringLiteral("forge_balance_amount"))->text(), QStringLiteral("50"));
        QCOMPARE(fx->service->sparksBalance(adaId), 50);

        // It plays through its three strikes to the still final frame, then wears the fedora.
        QPointer<ForgeCelebration> watched = show;
        QVERIFY(spinUntil([&] { return watched && watched->elapsedMs() >= 2000; }, kPatienceMs));
        QVERIFY(show->grab().save(QDir(testsupport::screensDir()).filePath(QStringLiteral("forge-e2e-show.png"))));
        QVERIFY(spinUntil([&] { return watched && !watched->running(); }, kPatienceMs));
        QCOMPARE(show->elapsedMs(), 3500.0);
        QVERIFY(!show->worn());
        auto *wearIt = show->findChild<QPushButton *>(QStringLiteral("forge_celebration_wear"));
        QVERIFY(wearIt && wearIt->isVisible());
        testsupport::click(wearIt);
        QVERIFY(spinUntil([&] { return watched && watched->worn(); }, kPatienceMs));
        testsupport::click(show->findChild<QPushButton *>(QStringLiteral("forge_celebration_close")));
        QVERIFY(spinUntil([&] { return !watched || !watched->isVisible(); }));

        // The forge shows it worn, and Bob reads the fedora on Ada's profile.
        QVERIFY(spinUntil(
            [&] {
                const QList<forge::Card> &cards = forge()->grid()->cards();
                return std::any_of(cards.begin(), cards.end(),
                                   [](const forge::Card &c) { return c.item.id() == u"hat:fedora" && c.worn; });
            },
            kPatienceMs));
        QVERIFY(
            settings()->grab().save(QDir(testsupport::screensDir()).filePath(QStringLiteral("forge-e2e-worn.png"))));
        b.command(Json{{"cmd", "profile"}, {"user_id", adaId}});
        const std::optional<Json> profile = b.waitFor("profile");
        QVERIFY(profile && profile->value("ok", false));
        QCOMPARE(json::text(profile->value("worn_hat_id", Json())), std::optional<QString>(QStringLiteral("fedora")));
        QCOMPARE(fx->service->sparksBalance(adaId), 50);
    }

    void aLostPurchaseBoughtAgainChargesOnce()
    {
        QVERIFY(bothInTheTeaRoom(nullptr));
        fx->service->grantSparks(adaId, 600, QString());
        QVERIFY(openForge());
        QVERIFY(spinUntil([&] { return forge()->shop()->balance == 600; }, kPatienceMs));
        auto *perkBuy = forge()->perkCard()->findChild<QPushButton *>(QStringLiteral("forge_animate_buy"));
        QVERIFY(perkBuy);

        // Every copy of the purchase is done by the service and its answer lost.
        QStringList requestIds; // of every copy the service handled
        fx->service->setRequestObserver(
            [&requestIds](const localsvc::HttpRequest &req, const localsvc::HttpResponse &) {
                if (req.method == "POST" && req.path == "/shop/buy")
                    requestIds << json::text(json::parse(req.body).value_or(Json()).value("request_id", Json()))
                                      .value_or(QString());
            });
        fx->service->holdRequests(
            [](const localsvc::HttpRequest &req) { return req.method == "POST" && req.path == "/shop/buy"; });
        QVERIFY(clickAndConfirm(perkBuy));
        QVERIFY(spinUntil([&] { return forge()->busy(); }));
        while (forge()->busy()) {
            QVERIFY(spinUntil([&] { return fx->service->heldRequests() > 0 || !forge()->busy(); }, kPatienceMs));
            fx->service->dropHeld();
        }
        QVERIFY(!requestIds.isEmpty());
        QCOMPARE(forge()->statusKey(), QStringLiteral("forge_failed"));
        QCOMPARE(forge()->strikes(), 0); // nothing celebrated a purchase the forge never heard of
        QCOMPARE(fx->service->sparksBalance(adaId), 300);
        QVERIFY(spinUntil([&] { return forge()->shop()->balance == 300; }, kPatienceMs));
        const std::optional<QString> until = json::text(serviceShop().value("avatar_animated_until", Json()));
        QVERIFY(until);

        // Bought again, the same purchase is answered without a second charge.
        fx->service->holdRequests({});
        QVERIFY(clickAndConfirm(perkBuy));
        QVERIFY(spinUntil([&] { return forge()->statusKey() == u"forge_animate_done"; }, kPatienceMs));
        QCOMPARE(forge()->strikes(), 1);
        QCOMPARE(fx->service->sparksBalance(adaId), 300);
        QCOMPARE(forge()->shop()->balance, 300);
        QCOMPARE(json::text(serviceShop().value("avatar_animated_until", Json())), until);
        fx->service->setRequestObserver({});
        QVERIFY(requestIds.size() >= 2);
        QCOMPARE(requestIds.count(requestIds.first()), requestIds.size()); // one purchase, one id
    }

    void theFirstFeedbacksPopUpWaitsForTheComposerToRest()
    {
        forge_e2e::TypingTimers timers; // before the session reads the app's timers
        QVERIFY(bothInTheTeaRoom(nullptr));
        SessionContext &session = *home()->controller().session();
        rewards::RewardCelebrator *celebrator = home()->controller().rewardCelebrator();
        QVERIFY(celebrator);
        ComposerField *composer = chat()->composer();

        // Ada's first message makes her onboarded; the run it starts has nothing to show.
        composer->setFocus();
        QTest::keyClicks(composer, QStringLiteral("hello, tea room"));
        QTest::keyClick(composer, Qt::Key_Return);
        const auto rewards = [&session] { return session.rewards().rewards().read().rewards; };
        QVERIFY(spinUntil([&] { return rewards() && rewards()->onboarded(); }, kPatienceMs));
        QVERIFY(spinUntil([&] { return !celebrator->isRunning(); }, kPatienceMs));
        QVERIFY(timers.fire(rewards::RewardMoments::kTypingQuiet));

        // She starts another message, then sends her first feedback from the settings.
        composer->setFocus();
        QTest::keyClicks(composer, QStringLiteral("about the join sound"));
        QCOMPARE(timers.live(), 1);
        testsupport::click(home()->settingsButton());
        QVERIFY(spinUntil([&] { return settings() && settings()->isVisible(); }));
        auto *row = settings()->findChild<QAbstractButton *>(QStringLiteral("account_feedback"));
        QVERIFY(row);
        testsupport::click(row);
        auto *form = forge_e2e::shown<FeedbackDialog>();
        QVERIFY(form);
        form->editor()->setFocus();
        QTest::keyClicks(form->editor(), QStringLiteral("The voice rooms are great, but the join sound is loud."));
        QVERIFY(form->sendButton()->isEnabled());
        QSignalSpy answered(form, &QDialog::finished);
        testsupport::click(form->sendButton());
        QVERIFY(spinUntil([&] { return !answered.isEmpty(); }, kPatienceMs));
        QCOMPARE(answered.first().first().toInt(), int(QDialog::Accepted));
        settings()->close();

        // The reward is in, and the run waits for her typing to end; her next keystroke puts the
        // end 4 s after it.
        QVERIFY(spinUntil(
            [&] { return rewards() && rewards()->ownedByItemId().contains(QStringLiteral("hat:graduation")); },
            kPatienceMs));
        QVERIFY(spinUntil([&] { return celebrator->isRunning(); }, kPatienceMs));
        composer->setFocus();
        QTest::keyClicks(composer, QStringLiteral(" is loud"));
        QCOMPARE(timers.live(), 1);
        QVERIFY(session.rewardMoments().typing().value());
        QVERIFY(celebrator->isRunning());
        QVERIFY(!forge_e2e::shown<RewardUnlockDialog>(QString(), 0));

        // 4 s after it, the pop-up shows the feedback's reward.
        QVERIFY(timers.fire(rewards::RewardMoments::kTypingQuiet));
        auto *popUp = forge_e2e::shown<RewardUnlockDialog>();
        QVERIFY2(popUp, "no pop-up once typing ended");
        QCOMPARE(popUp->grant().itemId(), QStringLiteral("hat:graduation"));
        QVERIFY(popUp->grab().save(QDir(testsupport::screensDir()).filePath(QStringLiteral("forge-e2e-popup.png"))));
        testsupport::click(popUp->findChild<QPushButton *>(QStringLiteral("reward_unlock_close")));
        QVERIFY(spinUntil([&] { return !celebrator->isRunning(); }, kPatienceMs));
        QVERIFY(spinUntil([&] { return rewards() && rewards()->unseenCount() == 0; }, kPatienceMs));
    }

    void bobsGrantsShowOnHisCard()
    {
        SecondClient b;
        QVERIFY(bothInTheTeaRoom(&b));
        QVERIFY(fx->service->grantReward(bobId, QStringLiteral("hat:crown")));
        QVERIFY(fx->service->grantReward(bobId, QStringLiteral("vehicle:cruiser"), QStringLiteral("shop")));
        QVERIFY(spinUntil([&] { return pane() && pane()->view()->boxOf(QStringLiteral("member-row-") + bobId); },
                          kPatienceMs));

        // Bob's card from his row (the pane may be between two lists: tried until the card shows).
        profiles::ProfileCard *card = nullptr;
        QVERIFY(spinUntil(
            [&] {
                const std::optional<QRect> box = pane()->view()->boxOf(QStringLiteral("member-row-") + bobId);
                if (!box)
                    return false;
                QTest::mouseClick(pane()->view()->viewport(), Qt::LeftButton, {}, box->center());
                for (QWidget *w : QApplication::allWidgets())
                    if (auto *c = qobject_cast<profiles::ProfileCard *>(w); c && c->isVisible())
                        card = c;
                return card != nullptr;
            },
            kPatienceMs));
        auto *collection = card->findChild<rewards_ui::ProfileCollection *>();
        QVERIFY(collection);
        QVERIFY(spinUntil([&] { return collection->loaded() && collection->pill()->isVisible(); }, kPatienceMs));
        testsupport::click(collection->pill());
        QVERIFY(spinUntil([&] { return collection->strip() && collection->strip()->isVisible(); }));
        for (const char *tile : {"collection_hat_crown", "collection_vehicle_cruiser"})
            QVERIFY2(collection->strip()->findChild<QWidget *>(QString::fromLatin1(tile)), tile);
        QVERIFY(spinUntil([&] { return collection->strip()->height() >= rewards_ui::RewardCollectionStrip::kTile; }));
        if (auto *scroll = card->findChild<QScrollArea *>())
            scroll->ensureWidgetVisible(collection->strip());
        QVERIFY(card->grab().save(QDir(testsupport::screensDir()).filePath(QStringLiteral("forge-e2e-card.png"))));
    }
};

VEBRIN_TEST(TestForgeEndToEnd)
#include "forge_e2e_test.moc"
