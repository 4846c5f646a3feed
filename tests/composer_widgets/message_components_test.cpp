// The controls of bot messages and the command strip, offscreen against the local service's
// scripted bot: a private answer and its button, a public answer that closes the strip, a form
// filled and submitted, a feedback request, an answer the bot defers and one it never gives (on
// manual timers and the service's clock), link buttons that launch or only copy, rows disabled
// while busy; pictures of the rows, the answer and the form.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "composer_fixture.h"
#include "core/utils/links/open_link.h"
#include "features/composer/message_components.h"
#include "features/home/account_pane.h"
#include "screens.h"
#include "test_registry.h"

using namespace composertest;
using testsupport::await;

namespace {
// Records the address and answers true without opening anything, so a test can count launches. The
// list must outlive the task.
QCoro::Task<bool> refuseLaunch(QList<QUrl> *launched, QUrl url)
{
    launched->append(url);
    co_return true;
}

QList<ComponentRow> rowsOf(const char *json)
{
    return ComponentRow::listFrom(Json::parse(json));
}

// Finds a button by its exact text; the first match wins. It gives null both for missing rows and
// for an unknown label, so callers check the result before they click.
ComponentButton *buttonLabelled(ComponentRowsView *rows, const QString &label)
{
    if (!rows)
        return nullptr;
    for (ComponentButton *b : rows->buttons())
        if (b->text() == label)
            return b;
    return nullptr;
}
} // namespace

// Each bot test sends the same "demo" command and lets its `mode` option decide how the scripted
// bot replies; the last two tests build the rows straight from JSON and need no service.
class TestMessageComponents : public QObject
{
    Q_OBJECT

    MessageComponents *command(BotServer &s, const char *mode, QWidget *parent, std::function<void()> done = {})
    {
        // `mode` is the command's one option. An empty `done` is allowed: only the test of the
        // public answer needs to know when the strip is finished.
        MessageComponents::Options o;
        o.target = {QString(), s.general, s.botId, QStringLiteral("demo"), Json{{"mode", mode}}};
        o.botName = QStringLiteral("scriptbot");
        o.done = std::move(done);
        // The strip belongs to `parent`. The tests declare their host after the fixture and the
        // server, so the strip is destroyed before the session and the API it was given.
        auto *view = MessageComponents::forServer(s.session(), s.api, o, parent);
        view->resize(440, 200);
        parent->resize(460, 220);
        parent->show();
        view->show();
        return view;
    }

    // Lets timers pass on the client's and the service's clock until `ready` holds.
    bool passTime(ServiceFixture &fx, const std::function<bool()> &ready)
    {
        // This limit is real time, so a condition that never holds ends in a failed check instead
        // of a hang.
        QDeadlineTimer limit(15000);
        while (!ready() && !limit.hasExpired()) {
            QCoreApplication::processEvents();
            // A reply just handled may already have settled it; leaving here avoids moving the
            // clocks further than needed.
            if (ready())
                break;
            if (fx.session.timers->activeCount() > 0) {
                *fx.clock.shiftMs += fx.session.timers->started().back().count();
                fx.session.timers->fireNext();
            } else {
                QTest::qWait(2); // a reply on its way: the loop polls it
            }
        }
        // Asked once more, so a condition met just as the limit ran out still counts.
        return ready();
    }

private Q_SLOTS:
    void privateAnswerAndItsButton()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        BotServer s(fx);
        QWidget host;
        host.resize(460, 160);
        host.show();
        MessageComponents *view = command(s, "ephemeral", &host);
        QTRY_VERIFY_WITH_TIMEOUT(view->answerView()->isVisible(), 10000);
        QCOMPARE(view->answerBody()->text(), QStringLiteral("Only you can see this answer."));
        QCOMPARE(view->run().shownState(), std::optional(InteractionState::responded));
        // Kept to tell the next interaction from this one, as the strip looks much the same before
        // and after.
        const QString first = view->run().lastInteractionId();

        // "Again" answers in place with a new interaction that refers to the last one.
        ComponentButton *again = buttonLabelled(view->answerRowsView(), QStringLiteral("Again"));
        QVERIFY(again);
        QTest::mouseClick(again, Qt::LeftButton);
        // Both halves are needed: the strip may not be busy yet right after the click, and a new
        // identifier alone does not mean that the answer has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(!view->run().busy() && view->run().lastInteractionId() != first, 10000);
        QVERIFY(!view->errorLine()->isVisible());
        QTRY_VERIFY(view->answerView()->isVisible());

        saveLive(QStringLiteral("composer-ephemeral-answer"), &host);
    }

    void publicAnswerClosesTheStrip()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        BotServer s(fx);
        QWidget host;
        int closed = 0;
        MessageComponents *view = command(s, "public", &host, [&closed] { ++closed; });
        // `done` is the strip's only sign here; the private answer area and the error line must
        // both stay hidden.
        QTRY_COMPARE_WITH_TIMEOUT(closed, 1, 10000);
        QVERIFY(!view->answerView()->isVisible());
        QVERIFY(!view->errorLine()->isVisible());
    }

    void formSubmitted()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        BotServer s(fx);
        QWidget host;
        MessageComponents *view = command(s, "modal", &host);
        // The form comes with the bot's reply, so the dialog is waited for rather than expected
        // right after the command.
        ComponentModalDialog *form = openDialog<ComponentModalDialog>(10000);
        QVERIFY(form);
        QVERIFY(!view->answerView()->isVisible());
        // A blank required field keeps the form open and marks it; typing clears the mark.
        auto *name = qobject_cast<QLineEdit *>(form->editorFor(QStringLiteral("name")));
        QVERIFY(name);
        // Three spaces are not an empty text, so this checks that a required field is judged
        // without its surrounding blanks.
        QTest::keyClicks(name, QStringLiteral("   "));
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        QVERIFY(form->isVisible());
        QVERIFY(form->errorFor(QStringLiteral("name"))->isVisibleTo(form));
        // The note is just as empty but not required, so it gets no mark.
        QVERIFY(!form->errorFor(QStringLiteral("note"))->isVisibleTo(form));
        // The name is typed after the spaces, so the field now holds "   Ada". The bot's "Thanks,
        // Ada." further down shows that the blanks are gone by the time it answers.
        QTest::keyClicks(name, QStringLiteral("Ada"));
        QVERIFY(!form->errorFor(QStringLiteral("name"))->isVisibleTo(form));
        // The picture is taken of a second dialog built from its own JSON, so the form under test
        // stays open and filled for the submit that follows.
        testsupport::saveScreens(
            QStringLiteral("composer-modal"),
            [] {
                return new ComponentModalDialog(*InteractionModal::fromJson(Json::parse(
                    R"({"custom_id":"f","title":"Tell the bot","fields":[{"custom_id":"name","label":"Your name","required":true},{"custom_id":"note","label":"Anything else","style":"paragraph"}]})")));
            },
            QSize(400, 320));
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(view->answerBody()->text(), QStringLiteral("Thanks, Ada."), 10000);
        QVERIFY(view->answerView()->isVisible());
    }

    void feedbackOpensPrefilled()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        BotServer s(fx);
        QWidget host;
        MessageComponents *view = command(s, "feedback", &host);
        FeedbackDialog *dialog = openDialog<FeedbackDialog>(10000);
        QVERIFY(dialog);
        QCOMPARE(dialog->editor()->toPlainText(), QStringLiteral("How did the bot do?"));
        QVERIFY(!view->answerView()->isVisible());
        // Only the prefilled text matters here, so the dialog is closed without being submitted.
        dialog->reject();
    }

    // Both rows look alike while waiting and differ in how they end. An empty `end` means that the
    // status line goes away and the bot's late answer is shown; otherwise the line stays with that
    // text.
    void deferredAndSilent_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("status"); // while waiting
        QTest::addColumn<QString>("end");    // the status line at the end, "" for none
        QTest::newRow("deferred") << "defer"
                                  << "Thinking..."
                                  << "";
        QTest::newRow("never answered") << "silent"
                                        << "Thinking..."
                                        << "The bot did not respond";
    }
    void deferredAndSilent()
    {
        QFETCH(QString, mode);
        QFETCH(QString, status);
        QFETCH(QString, end);
        ServiceFixture fx;
        QVERIFY(fx.started);
        BotServer s(fx);
        // The timers are swapped after the server is set up and before the command is sent. The
        // setup thus runs on the fixture's own timers, and from the command on the client's timers
        // fire only when passTime() fires them.
        fx.session.timers = std::make_unique<testsupport::ManualTimers>();
        QWidget host;
        MessageComponents *view = command(s, mode.toUtf8().constData(), &host);
        QTRY_VERIFY_WITH_TIMEOUT(view->statusLine()->isVisible(), 10000);
        QCOMPARE(view->statusLine()->text(), status);
        QVERIFY(view->rowsView()->buttons().isEmpty());
        // Both rows show the same waiting strip, so only the one with an `end` saves its picture.
        if (!end.isEmpty())
            saveLive(QStringLiteral("composer-strip-thinking"), view);
        // The strip stops being busy either when the deferred answer arrives or when it gives up
        // on the bot; the checks below tell the two apart.
        QVERIFY(passTime(fx, [&] { return !view->run().busy(); }));
        QCOMPARE(view->statusLine()->isVisible(), !end.isEmpty());
        if (!end.isEmpty()) {
            QCOMPARE(view->statusLine()->text(), end);
            saveLive(QStringLiteral("composer-strip-no-answer"), view);
        } else
            QCOMPARE(view->answerBody()->text(), QStringLiteral("Sorry for the wait: here it is."));
    }

    // Web and mail addresses are handed to the launcher; any other scheme in these rows only
    // reaches the clipboard, so a bot's button cannot start a program or open a local file.
    void linkButtons_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("launched");
        QTest::newRow("https is launched") << "https://example.org/docs" << true;
        QTest::newRow("mailto is launched") << "mailto:team@example.org" << true;
        QTest::newRow("another scheme is only copied") << "steam://run/10" << false;
        QTest::newRow("a local file is only copied") << "file:///etc/passwd" << false;
    }
    void linkButtons()
    {
        QFETCH(QString, url);
        QFETCH(bool, launched);
        QList<QUrl> launches;
        QStringList copied;
        links::setExternalLinkLauncher([&launches](QUrl u) { return refuseLaunch(&launches, std::move(u)); });
        links::setClipboardWriter([&copied](const QString &t) { copied << t; });
        // One row with both kinds of button: the first has a `url` and is a link, the second has a
        // `custom_id` and is reported to the press callback.
        const Json rows = Json::array(
            {Json{{"type", "row"},
                  {"components", Json::array({Json{{"type", "button"}, {"label", "Open"}, {"url", url.toStdString()}},
                                              Json{{"type", "button"}, {"label", "Go"}, {"custom_id", "go"}}})}}});
        QStringList pressed;
        ComponentRowsView view(
            ComponentRow::listFrom(rows), [&pressed](const QString &id) { pressed << id; }, {}, 440);
        view.show();
        QTest::mouseClick(view.buttons()[0], Qt::LeftButton);
        // Following a link runs as a task, so either outcome is waited for first and the lines
        // below then check that it was the right one and the only one.
        QTRY_VERIFY(!launches.isEmpty() || !copied.isEmpty());
        QCOMPARE(launches.size(), launched ? 1 : 0);
        QCOMPARE(copied, launched ? QStringList{} : QStringList{url});
        // A link is handled on the client: the press callback must not hear of it.
        QVERIFY(pressed.isEmpty());
        QTest::mouseClick(view.buttons()[1], Qt::LeftButton);
        QCOMPARE(pressed, QStringList{QStringLiteral("go")});
        // Both hooks refer to the lists of this function, so they are taken out while the lists
        // still exist.
        links::setExternalLinkLauncher({});
        links::setClipboardWriter({});
    }

    void busyAndDisabledControls()
    {
        QStringList pressed;
        QList<QPair<QString, QStringList>> chosen;
        ComponentRowsView view(
            rowsOf(
                R"([{"type":"row","components":[{"type":"button","label":"Yes","custom_id":"y","style":"primary"},)"
                R"({"type":"button","label":"Off","custom_id":"o","disabled":true},)"
                R"({"type":"select","custom_id":"pick","options":[{"label":"Tea","value":"tea"},{"label":"Milk","value":"milk","description":"cold"}]}]}])"),
            [&pressed](const QString &id) { pressed << id; },
            [&chosen](const QString &id, const QStringList &v) {
                chosen.append({id, v});
            },
            440);
        view.show();
        QCOMPARE(view.selects()[0]->placeholderText(), QStringLiteral("Choose an option"));
        // Buttons and selects are counted separately: button 1 is "Off", which its JSON disables,
        // and select 0 is the list of drinks.
        QTest::mouseClick(view.buttons()[1], Qt::LeftButton);
        QVERIFY(pressed.isEmpty());
        view.setBusy(true);
        QTest::mouseClick(view.buttons()[0], Qt::LeftButton);
        QVERIFY(pressed.isEmpty());
        QVERIFY(!view.selects()[0]->isEnabled());
        view.setBusy(false);
        // The same click that was ignored while busy now counts, and exactly once, so nothing was
        // queued up in the meantime.
        QTest::mouseClick(view.buttons()[0], Qt::LeftButton);
        QCOMPARE(pressed, QStringList{QStringLiteral("y")});
        // Emits the signal that a user's choice would, without opening the popup. Index 1 is
        // "Milk", so the placeholder takes up no index, and what is reported is the option's value
        // "milk", not its label.
        view.selects()[0]->activated(1);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen[0].second, QStringList{QStringLiteral("milk")});

        testsupport::saveScreens(
            QStringLiteral("composer-component-rows"),
            [] {
                return new ComponentRowsView(
                    rowsOf(
                        R"([{"type":"row","components":[{"type":"button","label":"Primary","custom_id":"a","style":"primary"},)"
                        R"({"type":"button","label":"Secondary","custom_id":"b","style":"secondary"},)"
                        R"({"type":"button","label":"Danger","custom_id":"c","style":"danger"},)"
                        R"({"type":"button","label":"Docs","url":"https://example.org"}]},)"
                        R"({"type":"row","components":[{"type":"select","custom_id":"s","options":[{"label":"One","value":"1"}]},)"
                        R"({"type":"button","label":"Disabled","custom_id":"d","disabled":true}]}])"),
                    {}, {}, 440);
            },
            QSize(440, 90));
    }
};

VEBRIN_TEST(TestMessageComponents)
#include "message_components_test.moc"
