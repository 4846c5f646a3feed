// The account's own actions under the profile, against the scripted central service on manual
// timers: the password change (checked before sending, the server's refusals worded), the reset
// link, the data export, the payment portal (https only), and the deletion, which signs out by the
// log-out road when it held or never answered. Pictures of the section and the password dialog.
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/token_manager.h"
#include "core/settings/account_actions.h"
#include "core/theme/theme_palette.h"
#include "features/home/account_pane.h"
#include "features/settings/account_actions_section.h"
#include "features/settings/account_tab.h"
#include "features/settings/change_password_dialog.h"
#include "kit/controls/buttons/kit_text.h"
#include "log_capture.h"
#include "screens.h"
#include "settings_fixture.h"
#include "test_registry.h"
#include "ui_input.h"

using testpeer::Reply;
using testsupport::click;

namespace {

// Leaves the "email" key out altogether when no address is given. The section's password button
// follows this: with an address it sends a reset link, without one it opens the change dialog.
QByteArray actionsProfile(const QString &email)
{
    Json p{{"id", "me"}, {"username", "ada"}, {"tag", "0042"}, {"display_name", "Ada"}};
    if (!email.isEmpty())
        p["email"] = email.toStdString();
    return json::dump(p);
}

} // namespace

// Each test scripts the routes it needs on peer, opens the settings window on the account tab,
// presses a button of the section and reads the outcome from the requests peer recorded, the
// window's status line or the session's tokens. Saving a file and opening a page are replaced by
// functions that only take notes, so no native dialog or browser takes part. The routes go in
// before the click that uses them.
class TestAccountActions : public QObject, private settingstest::WindowFixture
{
    Q_OBJECT

    struct Saved
    {
        QString name;
        QByteArray bytes;
        // Tells a save that was never asked for (0) from one that was asked for and answered false
        // (1).
        int calls = 0;
    };
    // The test owns both records and the replaced functions hold only weak pointers to them, so a
    // call arriving after cleanup() finds nothing and writes nowhere.
    std::shared_ptr<Saved> saved;
    std::shared_ptr<QList<QUrl>> opened;

    // Opens the window on the account tab and hands out its actions section, ready for clicks.
    // Gives null when the window does not open, the current page is no AccountTab or the load has
    // not ended within 5 s. saveWorks is the answer the replaced save function will give.
    AccountActionsSection *openActions(const QString &email = {}, bool saveWorks = true, QSize size = {1280, 900})
    {
        // Scripted before the window opens, because the tab loads the profile on opening.
        peer->route("GET", "/profiles/me", Reply::json(200, actionsProfile(email)));
        SettingsInputs inputs;
        inputs.initialTab = QStringLiteral("account");
        SettingsWindow *w = open(size, inputs);
        auto *tab = w ? qobject_cast<AccountTab *>(w->currentPage()) : nullptr;
        if (!tab)
            return nullptr;
        // Clicks wait for the end of the load, since what the password button does depends on the
        // loaded e-mail.
        if (!QTest::qWaitFor([tab] { return !tab->loading(); }, 5000))
            return nullptr;
        AccountActionsSection *actions = tab->actions();
        std::weak_ptr<Saved> into = saved;
        // Stands in for the save dialog: notes the call, the name and the bytes, then answers
        // saveWorks. A false answer plays a cancelled save, and the call still counts.
        actions->setSaveFile([into, saveWorks](QWidget *, QString name, QByteArray bytes) -> QCoro::Task<bool> {
            if (auto s = into.lock()) {
                ++s->calls;
                s->name = name;
                s->bytes = bytes;
            }
            co_return saveWorks;
        });
        std::weak_ptr<QList<QUrl>> urls = opened;
        // Notes the address and reports success without opening anything, so a test can tell which
        // pages would have been opened.
        actions->setOpenUrl([urls](const QUrl &url) {
            if (auto u = urls.lock())
                *u << url;
            return true;
        });
        return actions;
    }
    // Presses the password button and waits up to 5 s for the dialog, null if none comes. It needs
    // a section opened without an e-mail, as the same button otherwise sends a reset link.
    ChangePasswordDialog *openPasswordDialog(AccountActionsSection *actions)
    {
        click(actions->passwordButton());
        if (!QTest::qWaitFor([actions] { return actions->passwordDialog() != nullptr; }, 5000))
            return nullptr;
        return actions->passwordDialog();
    }
    // Searches below root anew on each call and gives null when no question is there, so the
    // deletion test can wait with it both for the question to come and for it to go.
    DangerConfirmDialog *confirmation() const { return root->findChild<DangerConfirmDialog *>(); }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        // When start() fails, init() ends here and QtTest skips the test function, which would
        // otherwise run without its fixture.
        QVERIFY(start());
        saved = std::make_shared<Saved>();
        opened = std::make_shared<QList<QUrl>>();
    }
    void cleanup()
    {
        // The fixture stops while the records still exist; only then are they dropped, which turns
        // the weak pointers in the replaced functions empty.
        stop();
        saved.reset();
        opened.reset();
    }

    // What is refused before sending: a mismatch first, then the length in UTF-16 code units.
    void newPasswordChecks_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("refusal"); // empty: sent
        // The four length rows sit on both sides of each limit: 7 is refused and 8 sent, 256 is
        // sent and 257 refused.
        QTest::newRow("7") << QString(7, 'a') << QString(7, 'a') << "password_too_short";
        QTest::newRow("8") << QString(8, 'a') << QString(8, 'a') << QString();
        QTest::newRow("256") << QString(256, 'a') << QString(256, 'a') << QString();
        QTest::newRow("257") << QString(257, 'a') << QString(257, 'a') << "password_too_long";
        // Both entries have 7 characters, so a length check made first would answer
        // password_too_short here.
        QTest::newRow("mismatch before length") << QString(7, 'a') << QString(7, 'b') << "passwords_no_match";
        // Six letters and two outer spaces make 8 units. Trimming would leave 6 and refuse it, and
        // the body check below would also notice lost spaces.
        QTest::newRow("spaces count, as typed") << QStringLiteral(" abcdef ") << QStringLiteral(" abcdef ") << QString();
        // Each of these emoji is a surrogate pair in UTF-16, so four of them make 4 x 2 = 8 units
        // and pass. Counted as characters they would be 4 and too short.
        QTest::newRow("four emoji are eight units") << QString::fromUtf8("😀😀😀😀") << QString::fromUtf8("😀😀😀😀")
                                                   << QString();
    }
    void newPasswordChecks()
    {
        QFETCH(QString, next);
        QFETCH(QString, confirm);
        QFETCH(QString, refusal);
        // Scripted for the refused rows too, so their empty request list comes from the dialog
        // holding back and not from a missing route.
        peer->route("POST", "/auth/change-password", Reply::json(200, R"({"ok":true})"));
        ChangePasswordDialog *dialog = openPasswordDialog(openActions());
        QVERIFY(dialog);
        // Turns null when the dialog is destroyed. After an accepted change that is what the test
        // waits for, and the plain pointer must not be used from then on.
        QPointer<ChangePasswordDialog> alive(dialog);
        dialog->currentField()->setText(QStringLiteral("old secret"));
        dialog->newField()->setText(next);
        dialog->confirmField()->setText(confirm);
        // Return in the last field submits the form; dialogShowsTheAnswer() goes by the save
        // button instead.
        QTest::keyClick(dialog->confirmField(), Qt::Key_Return);
        if (refusal.isEmpty()) {
            QTRY_VERIFY(!alive);
            const QList<testpeer::Request> sent = peer->requests("POST", "/auth/change-password");
            QCOMPARE(sent.size(), 1);
            // The whole body is compared, so the repeated password must not be sent along. An
            // unreadable body becomes a null Json and fails the comparison.
            QCOMPARE(json::parse(sent.first().body).value_or(Json()),
                     (Json{{"current_password", "old secret"}, {"new_password", next.toStdString()}}));
            QTRY_COMPARE(window()->statusText(), i18n::tr(QStringLiteral("change_password_success")));
        } else {
            // Read without waiting: the refusal has to be there as soon as the key press returns,
            // as no server is asked.
            QCOMPARE(dialog->errorText()->text(), i18n::tr(refusal));
            QVERIFY(peer->requests("POST", "/auth/change-password").isEmpty());
        }
    }

    // How the dialog words what the server answered.
    void serverRefusalTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // The message "x" matches none of the expected texts, so in the rows with a password or
        // credentials code it must be the code that picks the wording.
        QTest::newRow("short, by code") << 400 << "PASSWORD_TOO_SHORT" << "x" << i18n::tr("password_too_short");
        QTest::newRow("long, by code") << 400 << "PASSWORD_TOO_LONG" << "x" << i18n::tr("password_too_long");
        QTest::newRow("bad credentials") << 400 << "INVALID_CREDENTIALS" << "x" << i18n::tr("wrong_current_password");
        // The status alone is enough here, with neither a code nor a message to go by.
        QTest::newRow("401 without a code") << 401 << QString() << QString() << i18n::tr("wrong_current_password");
        // Without a code the word "incorrect" in the message decides, whatever its case.
        QTest::newRow("incorrect in any case") << 400 << QString() << "Password InCoRrEcT"
                                               << i18n::tr("wrong_current_password");
        QTest::newRow("empty text") << 500 << QString() << QString() << i18n::tr("action_failed");
        // A code without wording of its own leaves the server's message as it is.
        QTest::newRow("the server's own text") << 422 << "WEAK" << "Too common" << QStringLiteral("Too common");
    }
    // Calls the wording function directly with a made exception, with no dialog and no request.
    void serverRefusalTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, text);
        // An empty column means that the server sent no code at all, which is passed on as an
        // empty optional and not as an empty string.
        const std::optional<QString> codeOrNone = code.isEmpty() ? std::nullopt : std::optional(code);
        QCOMPARE(user_settings::passwordChangeErrorText(std::make_exception_ptr(ApiException(status, message, codeOrNone)),
                                                        QStringLiteral("https://api.example.org/v1")),
                 text);
    }

    // Through the dialog: a refusal shows under the fields and keeps the dialog open; no answer
    // names the server's host.
    void dialogShowsTheAnswer_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("refused") << true;
        QTest::newRow("no answer") << false;
    }
    void dialogShowsTheAnswer()
    {
        QFETCH(bool, answered);
        peer->route("POST", "/auth/change-password",
                    answered ? Reply::json(400, R"({"error":"Current password is incorrect","code":"INVALID_CREDENTIALS"})")
                             : Reply::drop());
        ChangePasswordDialog *dialog = openPasswordDialog(openActions());
        QVERIFY(dialog);
        // Starts listening before the passwords are typed, so typing, sending and the answer all
        // fall within the capture.
        testsupport::LogCapture log;
        // All three entries end in "secret-7731", so the one search at the end covers the old and
        // the new password.
        dialog->currentField()->setText(QStringLiteral("old-secret-7731"));
        dialog->newField()->setText(QStringLiteral("new-secret-7731"));
        dialog->confirmField()->setText(QStringLiteral("new-secret-7731"));
        click(dialog->saveButton());
        // Both conditions are needed: before the click takes effect the dialog is not saving
        // either, and the text is what shows that an answer was dealt with. The limit is 10 s, as
        // one row never gets a reply.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->saving() && !dialog->errorText()->text().isEmpty(), 10000);
        const QString host = QUrl(peer->baseUrl()).host();
        QCOMPARE(dialog->errorText()->text(),
                 answered ? i18n::tr(QStringLiteral("wrong_current_password"))
                          : i18n::trArgs(QStringLiteral("offgrid_err_unknown"), {{QStringLiteral("host"), host}}));
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->saveButton()->isVisible());
        // The passwords are never written to the log.
        QVERIFY(!log.contains(QStringLiteral("secret-7731")));
    }

    void resetLink_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isError");
        QTest::newRow("sent") << 200
                              << i18n::trArgs(QStringLiteral("change_password_link_sent"),
                                              {{QStringLiteral("email"), QStringLiteral("ada@example.org")}})
                              << false;
        QTest::newRow("rate limited") << 429 << i18n::tr("password_reset_rate_limited") << true;
        QTest::newRow("failed") << 500 << i18n::tr("password_reset_failed") << true;
    }
    // With an e-mail in the profile the password button sends the link at once. The label is
    // checked first, then the one-field request, the status line and that no dialog came up.
    void resetLink()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(bool, isError);
        peer->route("POST", "/auth/password-reset", Reply::json(status, status == 200 ? "{}" : R"({"error":"no"})"));
        AccountActionsSection *actions = openActions(QStringLiteral("ada@example.org"));
        QVERIFY(actions);
        QCOMPARE(actions->passwordButton()->text(), i18n::tr(QStringLiteral("send_reset_link")));
        click(actions->passwordButton());
        QTRY_COMPARE(window()->statusText(), text);
        QCOMPARE(window()->statusIsError(), isError);
        // The button must be free again after a failure as well as after a success, so that the
        // link can be asked for again.
        QVERIFY(actions->passwordButton()->isEnabled());
        QCOMPARE(json::parse(peer->requests("POST", "/auth/password-reset").first().body).value_or(Json()),
                 (Json{{"email", "ada@example.org"}}));
        QVERIFY(!actions->passwordDialog());
    }

    void dataExport_data()
    {
        QTest::addColumn<bool>("exported");
        QTest::addColumn<bool>("saveWorks");
        QTest::newRow("saved") << true << true;
        // A save answered with false ends in the same error text as a failed export; what differs
        // is the number of save calls.
        QTest::newRow("save cancelled") << true << false;
        QTest::newRow("export failed") << false << true;
    }
    void dataExport()
    {
        QFETCH(bool, exported);
        QFETCH(bool, saveWorks);
        peer->route("GET", "/profiles/me/export",
                    exported ? Reply::json(200, R"({"user":{"id":"me"}})") : Reply::json(500, R"({"error":"down"})"));
        AccountActionsSection *actions = openActions({}, saveWorks);
        QVERIFY(actions);
        click(actions->exportButton());
        const bool done = exported && saveWorks;
        QTRY_COMPARE(window()->statusText(),
                     i18n::tr(done ? QStringLiteral("settings_download_data_done") : QStringLiteral("settings_download_data_error")));
        QCOMPARE(window()->statusIsError(), !done);
        QVERIFY(actions->exportButton()->isEnabled());
        // A failed export must not reach the save function, so its count stays 0.
        QCOMPARE(saved->calls, exported ? 1 : 0);
        if (exported) {
            QCOMPARE(saved->name, QStringLiteral("vebrin-my-data.json"));
            // Compared as parsed JSON, so spacing has no say here; the next check looks at the
            // indentation by itself.
            QCOMPARE(json::parse(saved->bytes).value_or(Json()), Json::parse(R"({"user":{"id":"me"}})"));
            QVERIFY(saved->bytes.contains("\n  ")); // two-space indentation
        }
    }

    // The portal page opens over https only (http on a loopback host, as in tests).
    void billingPortal_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << 200 << "https://pay.example/session/1" << true;
        QTest::newRow("http on loopback") << 200 << "http://127.0.0.1:4242/portal" << true;
        QTest::newRow("http elsewhere") << 200 << "http://pay.example/session/1" << false;
        QTest::newRow("another scheme") << 200 << "javascript:alert(1)" << false;
        // An empty page column makes the answer an empty object, with no "portal_url" key at all.
        QTest::newRow("no page") << 200 << QString() << false;
        // The body carries a page that would be allowed, so it is the 503 alone that keeps it from
        // opening.
        QTest::newRow("refused") << 503 << "https://pay.example/session/1" << false;
    }
    void billingPortal()
    {
        QFETCH(int, status);
        QFETCH(QString, page);
        QFETCH(bool, opens);
        const Json answer = page.isEmpty() ? Json::object() : Json{{"portal_url", page.toStdString()}};
        peer->route("POST", "/billing/portal", Reply::json(status, json::dump(answer)));
        AccountActionsSection *actions = openActions();
        QVERIFY(actions);
        click(actions->billingButton());
        QTRY_COMPARE(peer->count("POST", "/billing/portal"), 1);
        const Json body = json::parse(peer->requests("POST", "/billing/portal").first().body).value_or(Json());
        // The portal is told to lead back to the base URL of the session's own core API client.
        QCOMPARE(QString::fromStdString(body.value("return_url", std::string())), fx->session().api().coreApi->baseUrl());
        if (opens) {
            QTRY_COMPARE(opened->size(), 1);
            QCOMPARE(opened->first(), QUrl(page));
        } else {
            // The status line is awaited first because it marks the end of the action. Checked
            // earlier, the list would be empty even if a page were still about to open.
            QTRY_COMPARE(window()->statusText(), i18n::tr(QStringLiteral("billing_portal_failed")));
            QVERIFY(opened->isEmpty());
        }
    }

    // The first three results sign out and need no text; the other four keep the session and name
    // the text to show. The unconfirmed result is checked only here, as the test through the tab
    // scripts an answer in each of its rows.
    void deletionOutcomes_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("signOut");
        QTest::addColumn<QString>("statusKey");
        using R = DeleteAccountResult;
        QTest::newRow("deleted") << int(R::deleted) << true << QString();
        QTest::newRow("already gone") << int(R::alreadyGone) << true << QString();
        QTest::newRow("unconfirmed") << int(R::unconfirmed) << true << QString();
        QTest::newRow("unauthorized") << int(R::unauthorized) << false << "delete_account_session_expired";
        QTest::newRow("owns a hosted server") << int(R::ownsHostedServer) << false << "delete_account_owns_servers";
        QTest::newRow("unsupported") << int(R::unsupported) << false << "delete_account_unsupported";
        QTest::newRow("server error") << int(R::serverError) << false << "settings_delete_account_error";
    }
    void deletionOutcomes()
    {
        QFETCH(int, result);
        QFETCH(bool, signOut);
        QFETCH(QString, statusKey);
        const user_settings::DeletionOutcome outcome = user_settings::deletionOutcome(DeleteAccountResult(result));
        QCOMPARE(outcome.signOut, signOut);
        QCOMPARE(outcome.statusKey, statusKey);
    }

    // Confirmed, a deletion that held (or a 404) closes the settings and signs out; a refused one
    // says why and keeps the session; a cancelled question sends nothing.
    void deletionThroughTheTab_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("signsOut");
        QTest::newRow("deleted") << 200 << true << true;
        QTest::newRow("404 counts as gone") << 404 << true << true;
        QTest::newRow("server error") << 500 << true << false;
        QTest::newRow("cancelled") << 200 << false << false;
    }
    void deletionThroughTheTab()
    {
        QFETCH(int, status);
        QFETCH(bool, confirm);
        QFETCH(bool, signsOut);
        peer->route("DELETE", "/profiles/me", Reply::json(status, status == 200 ? R"({"deleted":true})" : R"({"error":"x"})"));
        AccountActionsSection *actions = openActions();
        QVERIFY(actions);
        click(actions->deleteButton());
        QTRY_VERIFY(confirmation());
        click(confirm ? confirmation()->confirmButton() : confirmation()->cancelButton());
        if (!confirm) {
            // Once the question is gone its answer has been taken, so the empty request list that
            // follows means something.
            QTRY_VERIFY(!confirmation());
            QVERIFY(peer->requests("DELETE", "/profiles/me").isEmpty());
            QVERIFY(window());
            return;
        }
        QTRY_COMPARE(peer->count("DELETE", "/profiles/me"), 1);
        if (signsOut) {
            // Signing out shows first as lost tokens. The window may then be destroyed or merely
            // hidden, and the next check takes either.
            QTRY_VERIFY(!fx->tokens().isAuthenticated());
            QTRY_VERIFY(!window() || !window()->isVisible());
        } else {
            QTRY_COMPARE(window()->statusText(), i18n::tr(QStringLiteral("settings_delete_account_error")));
            QVERIFY(fx->tokens().isAuthenticated());
            QVERIFY(actions->deleteButton()->isEnabled());
        }
    }

    // Takes the section wide and narrow with an e-mail, thus with the reset link button, then the
    // dialog from a section without one.
    void pictures()
    {
        for (const bool narrow : {false, true}) {
            AccountActionsSection *actions = openActions(QStringLiteral("ada@example.org"), true,
                                                         narrow ? QSize(480, 900) : QSize(1280, 900));
            QVERIFY(actions);
            // The section sits under the profile: scrolled into view.
            for (QWidget *w = actions->parentWidget(); w; w = w->parentWidget())
                if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                    // Brings the delete button into view in the nearest scroll area above the
                    // section; areas further out are left alone.
                    scroll->ensureWidgetVisible(actions->deleteButton());
                    break;
                }
            testsupport::saveLive(QStringLiteral("settings-account-actions-%1").arg(narrow ? "narrow" : "wide"),
                                  window());
            // Drops the window so that the next round opens a new one at its own size. The actions
            // pointer is not used after this.
            root.reset();
        }
        AccountActionsSection *actions = openActions();
        QVERIFY(actions);
        ChangePasswordDialog *dialog = openPasswordDialog(actions);
        QVERIFY(dialog);
        // Five characters are refused before sending, so the picture shows the dialog with its
        // error text and needs no route.
        dialog->newField()->setText(QStringLiteral("short"));
        dialog->confirmField()->setText(QStringLiteral("short"));
        click(dialog->saveButton());
        testsupport::saveLive(QStringLiteral("settings-change-password-dialog"), dialog);
    }
};

VEBRIN_TEST(TestAccountActions)
#include "account_actions_test.moc"
