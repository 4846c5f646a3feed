// A typed bot command that two bots of the server offer: the chat view asks which bot, unless the
// user picked one in the slash list; the chosen bot's command runs, cancelling keeps the line.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "chat_fixture.h"
#include "chat_view_host.h"
#include "core/l10n/translations.h"
#include "features/chat/chat_view.h"
#include "features/composer/autocomplete_overlay.h"
#include "features/composer/bot_chooser_dialog.h"
#include "features/composer/composer_field.h"
#include "features/composer/message_input.h"
#include "features/composer/param_form_widget.h"
#include "kit/controls/avatar/bot_avatar.h"
#include "screens.h"
#include "test_registry.h"

using namespace chattest;
using testpeer::Reply;

namespace {

// "weather" from two bots (the second without a name or a description), "ping" from one; "upload"
// (one bot) and b2's "scan" (of two) need a file, which a typed line cannot give; b2's "forecast"
// (of two) opens its form for a city.
const QByteArray kCommands = QByteArrayLiteral(
    R"({"commands": [{"name": "weather", "description": "Forecast for the days ahead, with rain, wind and the )"
    R"(changing sky hour by hour, for any city you name; long enough to need its two lines and more",)"
    R"( "bot_id": "b1", "bot_name": "Weatherly", "bot_icon_url": "http://127.0.0.1:1/w.png"},)"
    R"({"name": "weather", "bot_id": "b2"},)"
    R"({"name": "ping", "bot_id": "b3", "bot_name": "Pinger"},)"
    R"({"name": "upload", "bot_id": "b3", "options": [{"name": "file", "type": "attachment", "required": true}]},)"
    R"({"name": "scan", "bot_id": "b1"},)"
    R"({"name": "forecast", "bot_id": "b1"},)"
    R"({"name": "forecast", "bot_id": "b2", "options": [{"name": "city", "type": "string", "required": true}]},)"
    R"({"name": "scan", "bot_id": "b2", "options": [{"name": "file", "type": "attachment", "required": true}]}]})");

BotChooserDialog *shownChooser()
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *d = qobject_cast<BotChooserDialog *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

} // namespace

class TestChatBotChooser : public QObject
{
    Q_OBJECT

    Fixture f;
    std::unique_ptr<QWidget> host;
    ChatView *view = nullptr;

    void open()
    {
        f.setUp();
        f.peer->route("GET", "/commands", Reply::json(200, kCommands));
        f.peer->route("POST", "/interactions", Reply::json(200, R"({"id": "i1", "state": "pending"})"));
        view = openChatView(f, host);
        if (QTest::currentTestFailed())
            return;
        QApplication::setActiveWindow(host.get());
        view->composer()->setFocus(Qt::MouseFocusReason);
        QTRY_COMPARE(view->messageInput()->availableSlashCommands().size() > 3, true);
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
    }
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
    // The bots the interactions went to, in order.
    QStringList ranBots() const
    {
        QStringList out;
        for (const testpeer::Request &r : f.peer->requests("POST", "/interactions"))
            out << QString::fromStdString(Json::parse(r.body.toStdString()).value("bot_id", ""));
        return out;
    }

private Q_SLOTS:
    void cleanup()
    {
        host.reset();
        f.tearDown();
    }

    // The chooser lists the candidates in order: a picture, the name (else the bot's id) and the
    // description cut to two lines when there is one.
    void chooserRows()
    {
        open();
        type(QStringLiteral("/weather"));
        key(Qt::Key_Escape); // the slash list goes; the line stays
        key(Qt::Key_Return);
        BotChooserDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = shownChooser()));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("/weather"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("caption"))->text(),
                 i18n::tr(QStringLiteral("command_which_bot")));
        const QList<QAbstractButton *> rows = dialog->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->findChild<ChooserText *>(QStringLiteral("name"))->shownText(), QStringLiteral("Weatherly"));
        QCOMPARE(rows[1]->findChild<ChooserText *>(QStringLiteral("name"))->shownText(), QStringLiteral("b2"));
        ChooserText *about = rows[0]->findChild<ChooserText *>(QStringLiteral("description"));
        QVERIFY(about);
        // Two lines, each within the row's width, the second cut with an ellipsis.
        const QStringList lines = about->shownText().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        for (const QString &l : lines)
            QVERIFY2(about->fontMetrics().horizontalAdvance(l) <= about->width(), qPrintable(l));
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        QCOMPARE(about->height(), 2 * about->fontMetrics().lineSpacing());
        QVERIFY(!rows[1]->findChild<ChooserText *>(QStringLiteral("description")));
        QCOMPARE(rows[0]->findChild<BotAvatar *>()->url(), QStringLiteral("http://127.0.0.1:1/w.png"));
        QCOMPARE(rows[0]->findChild<BotAvatar *>()->width(), BotChooserDialog::kAvatar);
        testsupport::saveLive(QStringLiteral("composer-bot-chooser"), dialog);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
        QTRY_VERIFY(!shownChooser());
    }

    // What a typed line runs: the only bot that offers it at once; with two, the chosen one, none
    // when the chooser is cancelled (the line stays), or the bot picked in the slash list.
    void typedCommandRuns_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("pickInList"); // the second "/weather" row taken from the slash list
        QTest::addColumn<int>("choose");      // the chooser's row to tap; -1: cancel; -2: no chooser
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<QString>("left"); // the composer's text afterwards
        QTest::newRow("one bot runs at once") << "/ping" << false << -2 << QStringList{"b3"} << "";
        QTest::newRow("two bots: the chosen one") << "/weather" << false << 1 << QStringList{"b2"} << "";
        QTest::newRow("two bots: the first") << "/weather" << false << 0 << QStringList{"b1"} << "";
        QTest::newRow("two bots: cancelled keeps the line") << "/weather" << false << -1 << QStringList{} << "/weather";
        QTest::newRow("two bots: the one picked in the list") << "" << true << -2 << QStringList{"b2"} << "";
    }
    void typedCommandRuns()
    {
        QFETCH(QString, line);
        QFETCH(bool, pickInList);
        QFETCH(int, choose);
        QFETCH(QStringList, ran);
        QFETCH(QString, left);
        open();
        if (pickInList) {
            type(QStringLiteral("/weat"));
            AutocompleteOverlay *list = view->messageInput()->slashOverlay();
            QTRY_VERIFY(list->isVisible());
            QCOMPARE(list->rowCount(), 2);
            key(Qt::Key_Down);
            QCOMPARE(list->selected(), 1);
            key(Qt::Key_Tab);
            QTRY_COMPARE(view->composer()->text().trimmed(), QStringLiteral("/weather"));
        } else {
            type(line);
            key(Qt::Key_Escape);
        }
        key(Qt::Key_Return);
        if (choose == -2) {
            QTRY_COMPARE(ranBots(), ran);
            QVERIFY(!shownChooser());
        } else {
            BotChooserDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = shownChooser()));
            QVERIFY(ranBots().isEmpty());
            if (choose < 0)
                QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
            else
                QTest::mouseClick(dialog->rows().at(choose), Qt::LeftButton);
            QTRY_VERIFY(!shownChooser());
            if (ran.isEmpty()) {
                testsupport::deliverQueued();
                QVERIFY(!view->commandStrip());
            }
            QTRY_COMPARE(ranBots(), ran);
        }
        QTRY_COMPARE(view->composer()->text(), left);
        QVERIFY(f.peer->requests("POST", "/channels/c1/messages").isEmpty());
    }

    // A command the composer cannot run keeps the line with a notice, and nothing goes out as a
    // message, whichever way the bot was found.
    void refusedValueKeepsTheLine_data()
    {
        QTest::addColumn<bool>("pickInList");
        QTest::addColumn<QString>("line");
        QTest::newRow("the one bot") << false << "/upload";
        QTest::newRow("the bot picked in the list") << true << "/scan";
    }
    void refusedValueKeepsTheLine()
    {
        QFETCH(bool, pickInList);
        QFETCH(QString, line);
        open();
        if (pickInList) {
            // The row the slash list hands on when b2's "/scan" is taken (the list's own picking
            // is shown above; here the form it would open stays out of the way).
            const QList<composer::SlashCommand> rows = view->messageInput()->availableSlashCommands();
            const auto b2 = std::find_if(rows.begin(), rows.end(), [](const composer::SlashCommand &c) {
                return c.name == QLatin1String("/scan") && c.botId == std::optional<QString>(QStringLiteral("b2"));
            });
            QVERIFY(b2 != rows.end());
            view->messageInput()->handlers().onSlashPicked(*b2);
        }
        view->messageInput()->setText(line);
        key(Qt::Key_Escape); // the slash list goes; the line stays
        QCOMPARE(view->composer()->text(), line);
        key(Qt::Key_Return);
        QLabel *notice = view->findChild<QLabel *>(QStringLiteral("composer_notice"));
        QTRY_VERIFY(notice->isVisibleTo(view));
        QCOMPARE(notice->text(), i18n::tr(QStringLiteral("command_unsupported")));
        QVERIFY(!shownChooser());
        testsupport::deliverQueued();
        QCOMPARE(view->composer()->text(), line);
        QVERIFY(view->state().messages().isEmpty());
        QVERIFY(ranBots().isEmpty());
    }

    // A run from the picked bot's form spends the pick too.
    void formRunSpendsThePick()
    {
        open();
        type(QStringLiteral("/fore"));
        AutocompleteOverlay *list = view->messageInput()->slashOverlay();
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->rowCount(), 2);
        key(Qt::Key_Down);
        key(Qt::Key_Tab);
        QTRY_VERIFY(view->messageInput()->paramForm());
        QLineEdit *city = view->messageInput()->paramForm()->box(0);
        QTest::keyClicks(city, QStringLiteral("Oslo"));
        QTest::keyClick(city, Qt::Key_Return);
        QTRY_COMPARE(ranBots(), QStringList{"b2"});
        QTRY_VERIFY(!view->messageInput()->paramForm());
        view->composer()->setFocus(Qt::MouseFocusReason);
        view->messageInput()->setText(QStringLiteral("/forecast"));
        key(Qt::Key_Escape);
        key(Qt::Key_Return);
        QTRY_VERIFY(shownChooser());
        QTest::mouseClick(shownChooser()->rows().at(0), Qt::LeftButton);
        QTRY_COMPARE(ranBots(), (QStringList{"b2", "b1"}));
    }

    // The pick is spent by the run: the same line typed again asks again.
    void pickIsSpentByTheRun()
    {
        open();
        type(QStringLiteral("/weat"));
        QTRY_VERIFY(view->messageInput()->slashOverlay()->isVisible());
        key(Qt::Key_Down);
        key(Qt::Key_Tab);
        key(Qt::Key_Return);
        QTRY_COMPARE(ranBots(), QStringList{"b2"});
        QTRY_COMPARE(view->composer()->text(), QString());
        type(QStringLiteral("/weather"));
        key(Qt::Key_Escape);
        key(Qt::Key_Return);
        QTRY_VERIFY(shownChooser());
        QTest::mouseClick(shownChooser()->rows().at(0), Qt::LeftButton);
        QTRY_COMPARE(ranBots(), (QStringList{"b2", "b1"}));
    }
};

VEBRIN_TEST(TestChatBotChooser)
#include "chat_bot_chooser_test.moc"
