// The bots tab's dialogs: the picker marks the user's own bots and answers the chosen map; the
// permissions dialog offers the defined bits a bot asks for and answers what was left checked.
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "await.h"
#include "features/server_settings/bot_dialogs.h"
#include "localsvc/second_client.h"
#include "screens.h"
#include "test_registry.h"

using namespace server_settings;

namespace {
// Runs `task` while `act` plays the user on the dialog named `name` once it shows.
template <typename T>
T answerDialog(QWidget &parent, const QString &name, QCoro::Task<T> task, const std::function<void(QDialog &)> &act)
{
    // Empty until the task has ended. T may be an optional itself, and then the outer one tells
    // whether the task is done and the inner one whether the user gave an answer.
    std::optional<T> result;
    // The task and the pointer go in as parameters, which are kept in the coroutine's frame.
    // Captures would belong to the temporary lambda and be gone by the time the coroutine resumes.
    auto runner = [](QCoro::Task<T> t, std::optional<T> *out) -> QCoro::Task<> { *out = co_await std::move(t); }(
        std::move(task), &result);
    QDialog *dialog = nullptr;
    svctest::spinUntil([&] {
        dialog = parent.findChild<QDialog *>(name);
        return dialog && dialog->isVisible();
    });
    if (dialog)
        act(*dialog);
    // The dialog's answer comes back through the event loop, so the loop has to run on after `act`
    // returns. If the task does not end in time, T{} is returned.
    svctest::spinUntil([&] { return result.has_value(); });
    return result.value_or(T{});
}
} // namespace

class TestBotDialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pickerMarksOwnBots()
    {
        QWidget parent;
        parent.show();
        // Just "a" is passed as the user's own, so the first row should carry the mark and the
        // second should not.
        const QList<Json> bots{Json{{"id", "a"}, {"name", "Mine"}}, Json{{"id", "p"}, {"name", "Public"}}};
        const std::optional<Json> chosen =
            answerDialog<std::optional<Json>>(parent, QStringLiteral("bot_picker"), pickBot(&parent, bots, {"a"}),
                                              [](QDialog &d) {
                                                  auto *list = d.findChild<QListWidget *>();
                                                  QCOMPARE(list->item(0)->text(), QStringLiteral("Mine · Your bot"));
                                                  QCOMPARE(list->item(1)->text(), QStringLiteral("Public"));
                                                  auto *add = d.findChild<QPushButton *>(QStringLiteral("add"));
                                                  QVERIFY(!add->isEnabled()); // nothing chosen yet
                                                  // Row 1 is the bot "p", the id expected in the
                                                  // answer. Selecting it is also what should enable
                                                  // the button clicked below.
                                                  list->setCurrentRow(1);
                                                  testsupport::saveLive(QStringLiteral("server_settings_bot_picker"), &d);
                                                  add->click();
                                              });
        QVERIFY(chosen);
        QCOMPARE((*chosen)["id"], Json("p"));
    }

    void permissions_data()
    {
        QTest::addColumn<qint64>("requested");
        QTest::addColumn<qint64>("granted"); // -1: a new install
        QTest::addColumn<qint64>("untick");  // a bit the user takes away, 0 for none
        QTest::addColumn<qint64>("answer");  // -1: no bits in the answer
        // 0x6 is the two bits 0x2 and 0x4. With no earlier grant both start checked and come back
        // whole; in the next row unticking 0x4 leaves 0x2.
        QTest::newRow("install grants what is asked") << 0x6LL << -1LL << 0LL << 0x6LL;
        QTest::newRow("install less than asked") << 0x6LL << -1LL << 0x4LL << 0x2LL;
        // Both bits are offered, but 0x2 alone was granted before, so 0x4 starts unchecked and the
        // answer stays 0x2.
        QTest::newRow("edit starts from the grant") << 0x6LL << 0x2LL << 0LL << 0x2LL;
        // 0x4000002 is 0x4000000 and 0x2. The higher bit has no box in the dialog, so it must not
        // slip into the answer.
        QTest::newRow("undefined bits are not offered") << 0x4000002LL << -1LL << 0LL << 0x2LL;
        QTest::newRow("asks for nothing") << 0LL << -1LL << 0LL << -1LL;
    }
    void permissions()
    {
        QFETCH(qint64, requested);
        QFETCH(qint64, granted);
        QFETCH(qint64, untick);
        QFETCH(qint64, answer);
        QWidget parent;
        parent.show();
        const std::optional<qint64> grant = granted < 0 ? std::nullopt : std::optional<qint64>(granted);
        const std::optional<BotPermissionsChoice> choice = answerDialog<std::optional<BotPermissionsChoice>>(
            parent, QStringLiteral("bot_permissions"),
            askBotPermissions(&parent, QStringLiteral("Tea"), requested, false, grant), [&](QDialog &d) {
                // The boxes are named by the bit's decimal value, so 0x4 is found as bot_bit_4.
                if (untick)
                    d.findChild<QCheckBox *>(QStringLiteral("bot_bit_%1").arg(untick))->setChecked(false);
                d.findChild<QPushButton *>(QStringLiteral("save"))->click();
            });
        QVERIFY(choice);
        // Saving gives a choice even when the bot asks for nothing, but one without bits, which
        // value_or turns into the table's -1.
        QCOMPARE(choice->bits.value_or(-1), answer);
    }

    void dismissedAnswersNothing()
    {
        QWidget parent;
        parent.show();
        // Cancelling must leave the whole choice empty, which differs from a saved choice that has
        // no bits.
        const std::optional<BotPermissionsChoice> choice = answerDialog<std::optional<BotPermissionsChoice>>(
            parent, QStringLiteral("bot_permissions"), askBotPermissions(&parent, QStringLiteral("Tea"), 0x2, false),
            [](QDialog &d) { d.findChild<QPushButton *>(QStringLiteral("cancel"))->click(); });
        QVERIFY(!choice);
    }
};

VEBRIN_TEST(TestBotDialogs)
#include "bot_dialogs_test.moc"
