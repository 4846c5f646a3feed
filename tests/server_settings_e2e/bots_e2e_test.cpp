// Bots end to end against the local service: the chat driver (Bob) makes a public and a private
// bot asking for three bits; Ada finds the public one in bot discovery (never the private one),
// adds it to her server through the server picker and the permissions dialog with two of the
// three bits, and the service holds exactly those.
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QtTest>

#include "../server_settings_svc/owned_server.h"
#include "core/context/session_context.h"
#include "features/bots/bot_card.h"
#include "features/bots/bot_discovery.h"
#include "features/bots/bot_pickers.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "permissions.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace svctest;

// Works in three stages: the driver makes the bots, clicks lead through the discovery page, and
// the service's own API is then read back, so the grant is judged by what the service stores and
// not by what the page shows. The id returned for the public bot links the stages: it picks the
// card to click and is compared with the installed bot. Answers and windows arrive through the
// event loop, so steps that depend on them poll with a time limit before going on.
class TestBotsEndToEnd : public QObject
{
    Q_OBJECT

    template <typename T> static T *shownUnder(QWidget *root, const QString &name)
    {
        T *found = nullptr;
        spinUntil(
            [&] {
                // Looked up afresh on each turn, since the widget may not exist until an earlier
                // click has taken effect.
                found = root->findChild<T *>(name);
                return found && found->isVisible();
            },
            kPatienceMs);
        // A widget found but still hidden when time runs out also gives null, so a non-null result
        // is on show.
        return found && found->isVisible() ? found : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }

    void findsAndGrantsTwoOfThree()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        Owned o(fx);
        const Account bob = fx.signUp(QStringLiteral("bob"));
        SecondClient b;
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(b.signIn(fx.base(), bob));
        const qint64 asked = localsvc::kSendMessages | localsvc::kManageMessages | localsvc::kAttachFiles;
        // The driver runs its commands side by side: the second bot is asked for once the first is made.
        const auto makeBot = [&](const char *name, bool isPublic) {
            // Counted before the command goes out, so an older bot_created is never taken for this
            // answer: with 5 events held, the scan starts at index 5.
            const qsizetype from = b.events.size();
            b.command(Json{{"cmd", "bot_create"},
                           {"name", name},
                           {"description", "Rolls dice"},
                           {"public", isPublic},
                           {"requested_permissions", asked}});
            std::optional<Json> made;
            spinUntil(
                [&] {
                    for (qsizetype i = from; i < b.events.size(); ++i)
                        if (b.events.at(i).value("event", std::string()) == "bot_created")
                            made = b.events.at(i);
                    return made.has_value();
                },
                kPatienceMs);
            // No answer in time, a refusal and a missing id all end as an empty string, which the
            // caller checks once for both bots.
            return made && made->value("ok", false) ? json::text((*made)["id"]).value_or(QString()) : QString();
        };
        const QString diceId = makeBot("Dice", true);
        const QString hiddenId = makeBot("Hidden", false);
        QVERIFY(!diceId.isEmpty() && !hiddenId.isEmpty());

        auto root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        // show() still makes the widgets count as visible, which shownUnder relies on, but no
        // window appears.
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(1200, 900);
        // Owned by root, which is declared after fx and so is destroyed before the session the
        // page uses.
        auto *page = new bots_ui::BotDiscovery(fx.session.session(), {}, root.get());
        page->resize(1100, 880);
        root->show();
        // Loading must be over first, or the absence of the private bot below would prove nothing.
        QVERIFY(spinUntil([&] { return !page->loading() && page->cardFor(diceId); }, kPatienceMs));
        QVERIFY(!page->cardFor(hiddenId)); // another's private bot is not listed
        QCOMPARE(page->bots().size(), 1);

        testsupport::click(page->cardFor(diceId)->addButton());
        auto *picker = shownUnder<bots_ui::BotServerPicker>(root.get(), QStringLiteral("bot_server_picker"));
        QVERIFY(picker);
        QVERIFY(spinUntil([&] { return picker->answers().value(o.id); }, kPatienceMs)); // her own server
        testsupport::click(shownUnder<QAbstractButton>(root.get(), QStringLiteral("bot_server_") + o.id));
        auto *dialog = shownUnder<QDialog>(root.get(), QStringLiteral("bot_permissions_dialog"));
        QVERIFY(dialog);
        for (const qint64 bit : {localsvc::kSendMessages, localsvc::kManageMessages, localsvc::kAttachFiles})
            QVERIFY(dialog->findChild<QCheckBox *>(QStringLiteral("bot_perm_%1").arg(bit))->isChecked());
        // The box starts ticked, so one click clears it and leaves send and attach.
        testsupport::click(
            dialog->findChild<QCheckBox *>(QStringLiteral("bot_perm_%1").arg(localsvc::kManageMessages)));
        // Set up before the click, as a spy records only later signals.
        QSignalSpy told(page, &bots_ui::BotDiscovery::messageShown);
        testsupport::click(dialog->findChild<QPushButton *>(QStringLiteral("bot_permissions_confirm")));
        QVERIFY(spinUntil([&] { return !told.isEmpty(); }, kPatienceMs));
        QCOMPARE(told.first().first().toString(), QStringLiteral("bot_added"));

        const Json installed = request("GET", o.api + QStringLiteral("/bots"), std::nullopt, o.ada.access).body["bots"];
        QCOMPARE(installed.size(), size_t(1));
        QCOMPARE(json::text(installed[0]["id"]).value_or(QString()), diceId);
        // Compares the whole mask, so an extra bit fails just as a missing one does.
        QCOMPARE(installed[0]["permissions"], Json(localsvc::kSendMessages | localsvc::kAttachFiles));
    }
};

VEBRIN_TEST(TestBotsEndToEnd)
#include "bots_e2e_test.moc"
