// The feedback form and the reward unlock pop-up, offscreen: the 40-character rule on the trimmed
// text, the category sent, everything disabled while a send runs, failures keeping the form open;
// and which buttons an unlock pop-up offers for each kind of grant, answering through finished.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "await.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "features/rewards/feedback_dialog.h"
#include "features/rewards/reward_unlock_dialog.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::click;

namespace {

// The ref is everything after the first colon, so "weapon:kings_sword" gives "kings_sword", and an
// id without a colon gives an empty ref. The kind is passed separately and is not checked against
// the id. The source, the rarity and the new flag are the same for every grant made here.
RewardGrant unlockGrant(const char *item, const char *kind, const char *name = "")
{
    const QString id = QString::fromUtf8(item);
    return RewardGrant::fromJson(Json{{"item_id", item},
                                      {"kind", kind},
                                      {"ref", id.section(u':', 1).toStdString()},
                                      {"name", name},
                                      {"source", "feedback"},
                                      {"rarity", "rare"},
                                      {"is_new", true}});
}

} // namespace

class TestRewardDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Walks one text across the limit: 39 letters leave Send off, three trailing spaces change
    // nothing, and one more letter turns it on and hides the note.
    void feedbackNeedsFortyCharactersOnceTrimmed()
    {
        const QString thirtyNine(39, u'a');
        // Send is never clicked in this test, so this sender only fills the parameter.
        FeedbackDialog dialog([](QString, QString) -> QCoro::Task<FeedbackResult> { co_return FeedbackResult::sent; },
                              QStringLiteral("   ") + thirtyNine + QStringLiteral("  \n"));
        // With this attribute show() marks the dialog as visible without opening a window. The
        // isVisible() checks below need that, since they are false for the children of a dialog
        // that was not shown.
        dialog.setAttribute(Qt::WA_DontShowOnScreen);
        dialog.show();
        QCOMPARE(dialog.editor()->toPlainText(), thirtyNine); // the initial text starts trimmed
        QVERIFY(dialog.noteLabel()->isVisible());
        QVERIFY(!dialog.sendButton()->isEnabled());

        // Spaces do not count.
        dialog.editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(dialog.editor(), QStringLiteral("   "));
        QVERIFY(!dialog.sendButton()->isEnabled());
        QTest::keyClicks(dialog.editor(), QStringLiteral("b"));
        // 39 letters, 3 spaces and the "b" make 43. The spaces now stand between letters, so
        // trimming no longer removes them and they count.
        QCOMPARE(dialog.length(), 40 + 3);
        QVERIFY(dialog.sendButton()->isEnabled());
        QVERIFY(!dialog.noteLabel()->isVisible());

        // Text past the limit is cut to it.
        dialog.editor()->setPlainText(QString(FeedbackDialog::kMaxLength + 10, u'x'));
        // setPlainText() bypasses the keyboard, so the limit has to apply to any change of the
        // text and not just to typing.
        QCOMPARE(dialog.editor()->toPlainText().size(), FeedbackDialog::kMaxLength);
    }

    // The result is carried as an int and turned back into the enum by the fake sender. An empty
    // error key marks the one row in which the form closes.
    void feedbackOutcomes_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error"); // "" when the dialog closes
        QTest::newRow("sent") << int(FeedbackResult::sent) << "";
        QTest::newRow("too short") << int(FeedbackResult::tooShort) << "feedback_too_short";
        QTest::newRow("failed") << int(FeedbackResult::failed) << "feedback_failed";
    }
    // The sender records its arguments and then waits on a gate. This freezes the form in the
    // middle of a send, so the disabled state can be checked before the outcome is let through.
    void feedbackOutcomes()
    {
        QFETCH(int, result);
        QFETCH(QString, error);
        // Declared before the dialog because the sender writes to it by reference; locals are
        // destroyed in reverse order, so it outlives the dialog.
        QStringList sent;
        auto gate = std::make_shared<async::CompletionSignal>();
        FeedbackDialog dialog([&sent, result, gate](QString category, QString message) -> QCoro::Task<FeedbackResult> {
            sent << category << message;
            // The captures live in the lambda object and not in the coroutine's frame. The result
            // is read after this wait, so whoever holds the sender has to keep it alive until
            // then.
            co_await gate->wait();
            co_return FeedbackResult(result);
        });
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.setAttribute(Qt::WA_DontShowOnScreen);
        dialog.show();
        // 63 characters with no space at either end, so Send is enabled and the text must arrive
        // unchanged.
        const QString text = QStringLiteral("The rail is lovely, but the search could find old messages too.");
        QTest::keyClicks(dialog.editor(), text);
        click(dialog.chip(QStringLiteral("bug")));
        QCOMPARE(dialog.category(), QStringLiteral("bug"));
        click(dialog.sendButton());
        // Exactly one category and message pair, which also shows that one click sent once. The
        // sender stores them before it waits, so they are there while the send is still running.
        QCOMPARE(sent, (QStringList{QStringLiteral("bug"), text}));

        // While it is sent nothing can be changed or sent again.
        QVERIFY(dialog.sending());
        QVERIFY(!dialog.sendButton()->isEnabled());
        QVERIFY(!dialog.cancelButton()->isEnabled());
        QVERIFY(!dialog.editor()->isEnabled());
        for (const QString &category : feedbackCategories())
            QVERIFY(!dialog.chip(category)->isEnabled());

        // The checks of the disabled state have to come before this, because completing the gate
        // lets the send finish.
        gate->complete();
        // After a success the form is closed, so the checks below, which are about a form that
        // stays open, do not apply.
        if (error.isEmpty()) {
            QTRY_COMPARE(finished.size(), 1);
            QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
            return;
        }
        QTRY_VERIFY(!dialog.sending());
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.errorLabel()->text(), i18n::tr(error));
        // A failed send must not cost the user their text: it is still there and Send works again,
        // so a retry needs no typing.
        QCOMPARE(dialog.editor()->toPlainText(), text);
        QVERIFY(dialog.sendButton()->isEnabled());
        QCOMPARE(finished.size(), 0);
    }

    // Only the hat row is wearable. The voucher row has the kind "token" and is recognised in the
    // test by its full id.
    void unlockButtonsFollowTheKind_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("wearable");
        QTest::newRow("hat") << "hat:fedora"
                             << "hat" << true;
        QTest::newRow("weapon") << "weapon:kings_sword"
                                << "weapon" << false;
        QTest::newRow("vehicle") << "vehicle:cruiser"
                                 << "vehicle" << false;
        QTest::newRow("voucher") << "token:banner_choice"
                                 << "token" << false;
    }
    // The wearable flag drives three results together: whether there is a wear button, whether the
    // other button reads "later" or "close", and which code finished carries.
    void unlockButtonsFollowTheKind()
    {
        QFETCH(QString, item);
        QFETCH(QString, kind);
        QFETCH(bool, wearable);
        // The qPrintable() buffers last until the end of this statement, which is long enough
        // because unlockGrant() uses them during the call. Every row gets the name "Cruiser": the
        // vehicle must show it, and the voucher must show its translated name instead. The 0 means
        // no further rewards, so the "more" label has to be missing.
        RewardUnlockDialog dialog(unlockGrant(qPrintable(item), qPrintable(kind), "Cruiser"), 0);
        dialog.setAttribute(Qt::WA_DontShowOnScreen);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        auto *wear = dialog.findChild<QPushButton *>(QStringLiteral("reward_unlock_wear"));
        auto *close = dialog.findChild<QPushButton *>(QStringLiteral("reward_unlock_close"));
        QVERIFY(close);
        QCOMPARE(wear != nullptr, wearable);
        QCOMPARE(close->text(), i18n::tr(wearable ? QStringLiteral("reward_unlocked_later") : QStringLiteral("close")));
        const bool voucher = item == u"token:banner_choice";
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("reward_unlock_voucher_hint")) != nullptr, voucher);
        QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("reward_unlock_more")));
        if (voucher)
            QCOMPARE(RewardUnlockDialog::displayName(dialog.grant()), i18n::tr(QStringLiteral("banner_voucher_name")));
        if (kind == u"vehicle")
            QCOMPARE(RewardUnlockDialog::displayName(dialog.grant()), QStringLiteral("Cruiser"));
        // Presses the wear button where there is one and the close button elsewhere, so the hat
        // row ends in Accepted and the others in Rejected.
        click(wear ? wear : close);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(wearable ? QDialog::Accepted : QDialog::Rejected));
    }

    void theLastPopupNamesTheRest()
    {
        // The second argument is the number of rewards left over, and it reappears as n in the
        // label: 2 gives "2".
        RewardUnlockDialog dialog(unlockGrant("hat:fedora", "hat"), 2);
        auto *more = dialog.findChild<QLabel *>(QStringLiteral("reward_unlock_more"));
        QVERIFY(more);
        QCOMPARE(more->text(), i18n::trArgs(QStringLiteral("reward_unlocked_more"), {{QStringLiteral("n"), "2"}}));
        // Escape is not a choice to wear.
        dialog.setAttribute(Qt::WA_DontShowOnScreen);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.show();
        // A hat is used, so the pop-up does have a wear button, and Escape must still end in
        // Rejected.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    }

    // The feedback text has 34 characters, so that picture shows the form below the limit; its
    // sender is empty, as nothing is sent. The hat pop-up has 1 further reward and the voucher has
    // 0, which covers both states of the "more" label.
    void screens()
    {
        testsupport::saveScreens(QStringLiteral("feedback-dialog-short"), [] {
            return new FeedbackDialog({}, QStringLiteral("Almost forty characters, not quite"));
        });
        testsupport::saveScreens(QStringLiteral("reward-unlock-hat"),
                                 [] { return new RewardUnlockDialog(unlockGrant("hat:fedora", "hat", "Fedora"), 1); });
        testsupport::saveScreens(QStringLiteral("reward-unlock-voucher"),
                                 [] { return new RewardUnlockDialog(unlockGrant("token:banner_choice", "token"), 0); });
    }
};

VEBRIN_TEST(TestRewardDialogs)
#include "reward_dialogs_test.moc"
