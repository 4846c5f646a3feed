// The report dialog offscreen against the scripted peer as the central service: spam unless
// another reason is chosen, 500 characters of details and not a 501st, the body sent, a receipt
// that closes the dialog, a 409 that keeps it open with "report_already_submitted", the
// encrypted item's notice, the title by target, offgrid refusing to open it and no entry offering
// it there; and the pictures of it and of a moderation notice.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QButtonGroup>
#include <QtTest>

#include "clocked_peer_session.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/models/person.h"
#include "core/services/app_mode.h"
#include "core/utils/links/link_context.h"
#include "features/people/person_card.h"
#include "features/profiles/profile_card.h"
#include "features/reports/moderation_notice_dialog.h"
#include "features/reports/report_dialog.h"
#include "features/servers/join_preview_screen.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "screens.h"
#include "test_registry.h"

using testpeer::Reply;

// Each case runs against a fresh signed-in session: init() starts it, the case routes a scripted
// reply, opens the dialog under a host window kept in root, drives it with mouse and key events,
// and reads back what the peer recorded. Routes and signal spies are set up before the click, so
// neither the reply nor a signal can be missed. The dialog is reached through a raw pointer while
// root holds the window. A case that goes offgrid returns to the core mode itself before cleanup()
// stops the session.
class TestReportDialog : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    std::unique_ptr<QWidget> root;

    // Replaces the host window, which destroys the previous one with its children. The pointer
    // returned is borrowed and may be null, since showReportDialog can refuse.
    reports::ReportDialog *open(reports::ReportTarget target)
    {
        root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        // Has to be set before show(): the window then counts as visible, so isVisible() can be
        // checked, while nothing appears on a display.
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(1000, 800);
        root->show();
        return reports::showReportDialog(root.get(), fx->session(), std::move(target));
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init() { QVERIFY(startSignedIn()); }
    void cleanup()
    {
        // The widgets go first because they were built on the session; what is still queued is
        // delivered before that session stops.
        root.reset();
        testsupport::deliverQueued();
        stopSignedIn();
    }

    void spamAtOnceAndTheBodySent()
    {
        peer->route("POST", "/reports", Reply::json(201, R"({"reference":"R-9","hosted":true})"));
        // The third member comes back as "context" in the body. The fourth, which marks an
        // encrypted item, is left out here, so no plaintext notice is expected.
        reports::ReportDialog *dialog = open({"user", "u2", Json{{"username", "grace"}}});
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), i18n::tr("report_user"));
        QVERIFY(!dialog->plaintextNotice());
        ToastMessenger *toasts = ToastMessenger::install(root->window());
        QSignalSpy shown(toasts, &ToastMessenger::toastShown);
        // The dialog goes away by itself after a success. The QPointer turns null at that moment,
        // and the raw pointer must not be used after that.
        QPointer<reports::ReportDialog> alive(dialog);
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        // The event loop has not run since the click, so the reply cannot have been handled yet
        // and the locked controls can be checked without a race.
        QVERIFY(dialog->submitting());
        QVERIFY(!dialog->cancelButton()->isEnabled());
        QVERIFY(!dialog->reasonGroup()->button(1)->isEnabled());
        QVERIFY(peer->waitForRequests("POST", "/reports", 1));
        QTRY_VERIFY(!alive);
        // constFirst() needs a non-empty list, which the wait for one request above has ensured.
        const Json body = *json::parse(peer->requests("POST", "/reports").constFirst().body);
        QCOMPARE(body.value("target_type", ""), "user");
        QCOMPARE(body.value("target_id", ""), "u2");
        QCOMPARE(body.value("reason", ""), "spam");
        // An untouched details field is left out of the body altogether, not sent as an empty
        // string.
        QVERIFY(!body.contains("details"));
        QCOMPARE(body["context"].value("username", ""), "grace");
        // The toast is waited for separately, as it need not have been shown by the time the
        // dialog is gone. Its text carries the reference from the reply, "R-9".
        QTRY_VERIFY(!shown.isEmpty());
        QCOMPARE(shown.constLast().at(0).toString(), i18n::trArgs("report_submitted_ref", {{"ref", "R-9"}}));
    }

    void detailsStopAt500AndAChosenReason()
    {
        peer->route("POST", "/reports", Reply::json(201, R"({})"));
        reports::ReportDialog *dialog = open({"message", "m1"});
        QAbstractButton *violence = dialog->reasonGroup()->button(6);
        // The click position is computed from the button's height, so the layout has to be done
        // first.
        QTRY_VERIFY(violence->isVisible() && violence->width() > 0);
        // A radio button reacts only on its indicator and label. A click in the centre of a
        // stretched one could miss, hence the point 8 pixels from the left edge.
        QTest::mouseClick(violence, Qt::LeftButton, {}, QPoint(8, violence->height() / 2));
        QCOMPARE(dialog->selectedReason(), QStringLiteral("violence"));
        dialog->detailsField()->setFocus();
        dialog->detailsField()->setPlainText(QString(499, QLatin1Char('a')));
        // setPlainText leaves the cursor at the start. Without this move the typed letters would
        // land before the 499 existing ones.
        dialog->detailsField()->moveCursor(QTextCursor::End);
        QTest::keyClicks(dialog->detailsField(), "bc");
        QCOMPARE(dialog->detailsField()->toPlainText().size(), 500);
        // 499 letters plus "b" make 500, and "c" is refused. An ending of "bc" would mean that an
        // older character had been dropped to make room.
        QVERIFY(dialog->detailsField()->toPlainText().endsWith(QLatin1String("ab")));
        QCOMPARE(dialog->counter()->text(), QStringLiteral("500/500"));
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        QVERIFY(peer->waitForRequests("POST", "/reports", 1));
        const Json body = *json::parse(peer->requests("POST", "/reports").constFirst().body);
        QCOMPARE(body.value("reason", ""), "violence");
        QCOMPARE(QString::fromStdString(body.value("details", "")).size(), 500);
    }

    void refusalsKeepItOpen_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("key");
        QTest::newRow("already reported") << 409 << "report_already_submitted";
        QTest::newRow("refused otherwise") << 500 << "report_failed";
    }
    void refusalsKeepItOpen()
    {
        QFETCH(int, status);
        QFETCH(QString, key);
        // Both rows send the same body, so the status alone decides which key the dialog reports.
        peer->route("POST", "/reports", Reply::json(status, R"({"error":"no"})"));
        reports::ReportDialog *dialog = open({"invite", "abc"});
        // An "invite" target is titled as a server report.
        QCOMPARE(dialog->windowTitle(), i18n::tr("report_server"));
        QSignalSpy refused(dialog, &reports::ReportDialog::refused);
        QSignalSpy sent(dialog, &reports::ReportDialog::sent);
        dialog->detailsField()->setPlainText(QStringLiteral("again"));
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        // Once the refusal has been signalled the dialog must be ready for another try: still
        // open, unlocked, and with the typed details kept.
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(refused.at(0).at(0).toString(), key);
        QCOMPARE(sent.size(), 0);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->submitting());
        QVERIFY(dialog->submitButton()->isEnabled());
        QCOMPARE(dialog->detailsField()->toPlainText(), QStringLiteral("again"));
    }

    void encryptedItemSaysSoAndOffgridOpensNothing()
    {
        reports::ReportDialog *dialog = open({"message", "m1", Json{{"conversation_id", "d1"}}, true});
        QVERIFY(dialog->plaintextNotice() && dialog->plaintextNotice()->isVisible());
        QCOMPARE(dialog->windowTitle(), i18n::tr("report_message"));
        // The first dialog is closed and the queue run before the mode changes, so the null below
        // is the answer to a new request.
        dialog->close();
        testsupport::deliverQueued();
        fx->app().mode().enterOffgrid();
        QVERIFY(fx->app().offgridMode());
        QVERIFY(!reports::showReportDialog(root.get(), fx->session(), {"user", "u2"}));
        fx->app().mode().exitToCore();
    }

    // Each entry built as it is shown, then asked whether it offers a report.
    bool entryOffersAReport(const QString &entry)
    {
        if (entry == QLatin1String("profile card")) {
            profiles::ProfileCardInputs in;
            in.userId = QStringLiteral("u2");
            in.profile = Json{{"id", "u2"}, {"username", "ada"}, {"display_name", "Ada"}};
            // The card may be refused, which counts as no offer. In a central row that fails the
            // case, because an offer is expected there.
            profiles::ProfileCard *card = profiles::showUserProfile(root.get(), fx->session(), std::move(in));
            if (!card)
                return false;
            // The actions are laid out once the card has its profile; waited for, then read.
            if (!QTest::qWaitFor([card] { return !card->actionKeys().isEmpty(); }))
                return false;
            testsupport::deliverQueued();
            return card->actionKeys().contains(QStringLiteral("report_user"));
        }
        if (entry == QLatin1String("people directory card")) {
            people_ui::PersonCardActions actions;
            // The handler is supplied in both modes, so a missing button offgrid is the card's own
            // decision and not the result of an absent handler.
            actions.onReport = [] {};
            auto *card = new people_ui::PersonCard(
                fx->session(), Person::fromJson(Json{{"id", "u2"}, {"username", "ada"}, {"display_name", "Ada"}}),
                PersonAnswers(), std::move(actions), root.get());
            card->show();
            // isVisibleTo(card) asks about the button relative to the card, so the state of the
            // windows above plays no part. A null button counts as no offer.
            return card->reportButton() && card->reportButton()->isVisibleTo(card);
        }
        auto *preview = new JoinPreviewScreen(fx->app(), links::JoinPreviewRequest{QStringLiteral("tea-room")}, root.get());
        preview->show();
        // Hidden on its own, not only with the card's page.
        return preview->reportButton() && !preview->reportButton()->isHidden();
    }

    // Each entry gets a central row and an offgrid row. The central one proves that the check can
    // find the report entry, which gives its absence offgrid a meaning.
    void noEntryOffersAReportOffgrid_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("offgrid");
        for (const char *entry : {"profile card", "people directory card", "join preview"}) {
            // newRow copies the name, so the temporary behind qPrintable may end with the
            // statement.
            QTest::newRow(qPrintable(QStringLiteral("%1, central").arg(QLatin1String(entry)))) << entry << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, offgrid").arg(QLatin1String(entry)))) << entry << true;
        }
    }
    void noEntryOffersAReportOffgrid()
    {
        QFETCH(QString, entry);
        QFETCH(bool, offgrid);
        peer->route("GET", "/profiles/u2", Reply::json(200, R"({"id":"u2","username":"ada","display_name":"Ada"})"));
        // Built by hand because open() would also show a report dialog.
        root = std::make_unique<QWidget>();
        root->setProperty(overlay::kHostProperty, true);
        root->setAttribute(Qt::WA_DontShowOnScreen);
        root->resize(1200, 800);
        root->show();
        // The mode is entered before the entry is built, so the case covers an entry created
        // offgrid, not one that is open during the switch.
        if (offgrid)
            fx->app().mode().enterOffgrid();
        // The answer is kept and compared last. A failing QCOMPARE returns at once, and by then
        // the widgets are gone and the mode is restored.
        const bool offered = entryOffersAReport(entry);
        root.reset();
        testsupport::deliverQueued();
        if (offgrid)
            fx->app().mode().exitToCore();
        QCOMPARE(offered, !offgrid);
    }

    void screens()
    {
        testsupport::saveScreens(
            "report-dialog",
            [this] {
                // The last member marks the item as encrypted, so the picture includes the
                // plaintext notice.
                return new reports::ReportDialog(fx->session(), {"message", "m1", std::nullopt, true}, nullptr);
            },
            QSize(500, 760));
        const ModerationNotice notice = ModerationNotice::fromJson(
            Json{{"id", "n1"}, {"action", "warn"}, {"facts", "Your message in #general broke the rules on spam."},
                 {"reason", "Repeated links"}, {"ground", "Rule 3"}, {"contact_email", "appeals@vebrin.example"}});
        const auto shots = testsupport::saveScreens(
            "moderation-notice-dialog", [notice] { return new reports::ModerationNoticeDialog(notice); });
        // Equal pictures would mean that the theme does not reach the dialog.
        QVERIFY(shots.dark != shots.light);
    }
};

VEBRIN_TEST(TestReportDialog)
#include "report_dialog_test.moc"
