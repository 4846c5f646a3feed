// The timeout and ban dialogs offscreen: one request from the primary button, inputs disabled
// with a spinner while it runs, closed as done only when the server took it, open on a refusal,
// and the message deletion offered only to those who may delete messages.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/api/community_target.h"
#include "core/utils/permissions/permissions.h"
#include "dialog_fixture.h"
#include "features/server_settings/moderation_dialogs.h"
#include "kit/controls/tips/loaders.h"
#include "screens.h"
#include "test_registry.h"

using namespace server_settings;
using settingstest::Reply;

namespace {
// Whole objects are compared after parsing, so an extra or a missing key in a request fails the
// check as well as a wrong value.
Json sentBody(const testpeer::Request &r)
{
    return Json::parse(r.body.toStdString());
}
} // namespace

// Each case launches a dialog coroutine, finds the dialog among the children of `window`, presses
// its buttons, and then compares two records: the awaited result and the requests the scripted
// server received. `window` has to be the parent given to the show functions, because shown()
// searches nowhere else.
class TestModerationDialogs : public QObject, private settingstest::DialogFixture
{
    Q_OBJECT

    CommunityTarget target() const { return CommunityTarget::atUrl(community->baseUrl(), QStringLiteral("s1")); }

    // Opens the dialog through its awaited form; `result` is set when it ends.
    template <typename Show> std::shared_ptr<std::optional<bool>> launch(Show show)
    {
        // Shared between the caller and the coroutine, since a failed check returns from the test
        // early and the coroutine may still write its answer after that.
        auto result = std::make_shared<std::optional<bool>>();
        // The lambda captures nothing on purpose: parameters are kept in the coroutine's frame,
        // while captures would live in this temporary lambda object and be gone at the first
        // resume.
        async::detach(
            [](auto task, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
                // The outcome has three states for the checks below: no value while the dialog is
                // still open, true when the server took the action, false when the dialog was
                // closed without it.
                const bool done = co_await std::move(task);
                *out = done;
            }(show(), result),
            "test dialog");
        return result;
    }
    // Polls for up to 3000 ms, because the dialog need not exist yet when launch() returns. The
    // result is null on a timeout, so callers verify the pointer before using it.
    template <typename D> D *shown()
    {
        D *dialog = nullptr;
        const bool open =
            QTest::qWaitFor([&] { return (dialog = window->findChild<D *>()) && dialog->isVisible(); }, 3000);
        return open ? dialog : nullptr;
    }

private Q_SLOTS:
    // Runs before every case and every data row. A new window each time means that shown() cannot
    // pick up a dialog left from an earlier run.
    void init()
    {
        QVERIFY(start());
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
    }
    void cleanup() { stop(); }

    void timeoutAtOnceIsTenMinutesWithoutAReason()
    {
        community->route("POST", "/members/u1/timeout", Reply::json(200, R"({"ok":true})"));
        auto result = launch([&] { return showTimeoutDialog(fx->session(), target(), "u1", "Bea", window.get()); });
        TimeoutDialog *dialog = shown<TimeoutDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), i18n::trArgs(QStringLiteral("timeout_dialog_title"), {{"name", "Bea"}}));
        // The box is only counted here and never changed, so the request below carries the
        // preselected duration.
        QCOMPARE(dialog->durationBox()->count(), 6);
        // The pictures come from separate dialogs built by this factory, with no parent and
        // another user id, so the dialog under test keeps its state and shown() never meets them.
        testsupport::saveScreens(QStringLiteral("moderation-timeout-dialog"), [this]() -> QWidget * {
            return new TimeoutDialog(fx->session(), target(), "u2", "Bea", nullptr);
        });
        // Three spaces count as no reason: they are trimmed away, and the key is still sent, with
        // an empty text.
        dialog->reasonField()->setText(QStringLiteral("   "));
        dialog->primaryButton()->click();
        QTRY_VERIFY(result->has_value());
        QVERIFY(**result);
        const QList<testpeer::Request> sent = community->requests("POST", "/members/u1/timeout");
        QCOMPARE(sent.size(), 1);
        // Ten minutes is 10 * 60 = 600 seconds.
        QCOMPARE(sentBody(sent.first()), (Json{{"duration_seconds", 600}, {"reason", ""}}));
    }

    void busyWhileSendingThenOpenOnARefusal()
    {
        // The gate holds the reply back, so the request stays under way for as long as the busy
        // checks need; without it a quick 403 could end the busy state before they run.
        auto gate = std::make_shared<testpeer::Gate>();
        community->route("POST", "/members/u1/timeout", Reply::json(403, R"({"error":"no"})").heldBy(gate));
        auto result = launch([&] { return showTimeoutDialog(fx->session(), target(), "u1", "Bea", window.get()); });
        TimeoutDialog *dialog = shown<TimeoutDialog>();
        QVERIFY(dialog);
        // Entry 3 is one hour: the request is checked below for 3600 seconds, which also shows
        // that the chosen entry is used and not the preselected one.
        dialog->durationBox()->setCurrentIndex(3);
        QSignalSpy refused(dialog, &ModerationDialog::refused);
        dialog->primaryButton()->click();
        dialog->primaryButton()->click(); // a second press while it runs sends nothing more
        // The request has to reach the server before the busy state is looked at, and the gate
        // then keeps it there.
        QVERIFY(community->waitForRequests("POST", "/members/u1/timeout", 1));
        QVERIFY(dialog->isBusy());
        QVERIFY(!dialog->durationBox()->isEnabled() && !dialog->reasonField()->isEnabled());
        QVERIFY(!dialog->primaryButton()->isEnabled() && !dialog->cancelButton()->isEnabled());
        // While busy, the label gives way to the spinner inside the button, so an empty text is
        // expected here.
        QVERIFY(dialog->primaryButton()->text().isEmpty());
        QVERIFY(dialog->primaryButton()->findChild<CustomLoader *>()->isVisible());
        testsupport::saveLive(QStringLiteral("moderation-timeout-busy"), dialog);
        gate->open();
        // The signal marks the end of the refused request; only after it are the inputs expected
        // to be enabled again.
        QTRY_COMPARE(refused.size(), 1);
        QVERIFY(dialog->isVisible() && !dialog->isBusy());
        QVERIFY(dialog->durationBox()->isEnabled() && dialog->primaryButton()->isEnabled());
        // A refusal does not finish the awaited form. The result stays without a value until the
        // user cancels, and then becomes false.
        QVERIFY(!result->has_value());
        // Still one request, although the button was pressed twice.
        QCOMPARE(community->count("POST", "/members/u1/timeout"), 1);
        QCOMPARE(sentBody(community->requests("POST", "/members/u1/timeout").first())["duration_seconds"], Json(3600));
        dialog->cancelButton()->click();
        QTRY_VERIFY(result->has_value());
        QVERIFY(!**result);
    }

    // The rows differ only in the bits given to the dialog. The administrator row passes
    // kAdministrator without kManageMessages, so the dialog must take the first as including the
    // second.
    void banOffersDeletionOnlyToMessageManagers_data()
    {
        // The column type has to be the same as the one named in QFETCH, or the test aborts when
        // it fetches the value.
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<bool>("offered");
        QTest::newRow("manage members only") << permissions::kManageMembers << false;
        QTest::newRow("manage messages") << (permissions::kManageMembers | permissions::kManageMessages) << true;
        QTest::newRow("administrator") << permissions::kAdministrator << true;
    }
    void banOffersDeletionOnlyToMessageManagers()
    {
        QFETCH(qint64, bits);
        QFETCH(bool, offered);
        community->route("POST", "/bans", Reply::json(200, R"({"ok":true})"));
        auto result =
            launch([&] { return showBanDialog(fx->session(), target(), "u1", "Bea", window.get(), bits); });
        BanDialog *dialog = shown<BanDialog>();
        QVERIFY(dialog);
        QCOMPARE(dialog->offersDeletion(), offered);
        if (offered) {
            auto *warning = dialog->findChild<QWidget *>(QStringLiteral("ban_delete_warning"));
            // isHidden() looks at the widget's own flag, so the answer does not depend on whether
            // the widgets around it are on screen.
            QVERIFY(warning->isHidden());
            // The id chosen here is the text that the request carries as delete_messages.
            dialog->chooseDeletion(QStringLiteral("all"));
            QVERIFY(!warning->isHidden());
            testsupport::saveLive(QStringLiteral("moderation-ban-dialog"), dialog);
        }
        // The plain dialog is pictured from a factory with bits 0, once for the row without the
        // offer.
        if (!offered)
            testsupport::saveScreens(QStringLiteral("moderation-ban-dialog-plain"), [this]() -> QWidget * {
                return new BanDialog(fx->session(), target(), "u2", "Bea", nullptr, 0);
            });
        dialog->blockIpBox()->setChecked(true);
        dialog->primaryButton()->click();
        QTRY_VERIFY(result->has_value());
        QVERIFY(**result);
        const QList<testpeer::Request> sent = community->requests("POST", "/bans");
        QCOMPARE(sent.size(), 1);
        // delete_messages is sent in every row: without the offer it is "none", not a missing key.
        QCOMPARE(sentBody(sent.first()), (Json{{"user_id", "u1"}, {"reason", ""},
                                             {"delete_messages", offered ? "all" : "none"}, {"block_ip", true}}));
    }

    // Also covers the two forms of the reason: the request gets the trimmed text, while the field
    // keeps what was typed, so a second try starts from the user's own words.
    void aRefusedBanStaysOpen()
    {
        community->route("POST", "/bans", Reply::json(403, R"({"error":"no"})"));
        auto result = launch([&] { return showBanDialog(fx->session(), target(), "u1", "Bea", window.get(), 0); });
        BanDialog *dialog = shown<BanDialog>();
        QVERIFY(dialog);
        QSignalSpy refused(dialog, &ModerationDialog::refused);
        dialog->reasonField()->setText(QStringLiteral(" spam "));
        dialog->primaryButton()->click();
        QTRY_COMPARE(refused.size(), 1);
        QVERIFY(dialog->isVisible() && dialog->reasonField()->isEnabled());
        QCOMPARE(dialog->reasonField()->text(), QStringLiteral(" spam "));
        QCOMPARE(sentBody(community->requests("POST", "/bans").first())["reason"], Json("spam"));
        // Closing the dialog this way must end the awaited form with false, just as the cancel
        // button does for a timeout.
        dialog->reject();
        QTRY_VERIFY(result->has_value());
        QVERIFY(!**result);
    }
};

// The .moc include that follows is needed because a class with Q_OBJECT is defined in a .cpp file
// here.
VEBRIN_TEST(TestModerationDialogs)
#include "moderation_dialogs_test.moc"
