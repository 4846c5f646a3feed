// The composer through the program's real windows against the local service: Ada, the owner,
// writes in the garden while Bob listens from the chat driver in his own process. Ada completes
// Bob's name and sends; then she times him out through the command form, sees the notice, the
// service records the timeout and Bob's own send is refused. Ada also pastes a picture and sends
// it with a line, and posts a poll through the poll dialog; Bob receives both.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "app/controls/buttons/gamified_buttons.h"
#include "app/navigation/navigator.h"
#include "app/root/session_root.h"
#include "channel_list_probe.h"
#include "core/api/api_config.h"
#include "core/chat/channel_chat_state.h"
#include "core/chat/chat_attachments.h"
#include "core/context/app_context.h"
#include "core/services/env.h"
#include "core/shell/core_health.h"
#include "features/auth/auth_gate.h"
#include "features/auth/login_screen.h"
#include "features/chat/chat_view.h"
#include "features/composer/attachment_strip.h"
#include "features/composer/autocomplete_overlay.h"
#include "features/composer/composer_field.h"
#include "features/composer/message_input.h"
#include "features/composer/param_form_widget.h"
#include "features/composer/poll_dialog.h"
#include "features/home/centre_switcher.h"
#include "features/home/home_screen.h"
#include "home/channel_driver.h"
#include "localsvc/second_client.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace svctest;

class TestComposerEndToEnd : public QObject, private testsupport::ChannelDriver
{
    Q_OBJECT

    Account ada, bob;
    QString bobId, serverId, apiUrl, garden;

    MessageInput *input() const { return chat() ? chat()->messageInput() : nullptr; }
    ComposerField *field() const { return chat() ? chat()->composer() : nullptr; }

    // Ada's server with the garden, Bob a member; Ada signed in here with the garden open.
    void openGarden()
    {
        ada = fx->signUp(QStringLiteral("ada"));
        bob = fx->signUp(QStringLiteral("bob"));
        bobId = fx->userId(bob);
        std::tie(serverId, apiUrl) = makeCommunity(ada, QStringLiteral("Tea Room"));
        garden = makeChannel(apiUrl, ada, QStringLiteral("garden"));
        joinCommunity(apiUrl, ada, bob);

        QVERIFY(signIn(ada));
        QVERIFY(openChannel(serverId, garden));
    }

    void typeInto(QWidget *w, const QString &text) { QTest::keyClicks(w, text); }

    // Bob in the chat driver, listening in the garden.
    void startBob(SecondClient &b)
    {
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(b.signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", garden}}));
    }

private Q_SLOTS:
    void init() { QVERIFY(startService()); }
    void cleanup() { stopService(); }

    void mentionThenTimeout()
    {
        openGarden();
        SecondClient b;
        startBob(b);

        // "hi @" lists the members; Ada moves to Bob's row and takes it with Tab, then sends.
        QApplication::setActiveWindow(nav.get());
        field()->setFocus(Qt::MouseFocusReason);
        QVERIFY(spinUntil([this] {
            input()->setText(QString());
            typeInto(field(), QStringLiteral("hi @"));
            return input()->mentionOverlay()->isVisible() && input()->mentionOverlay()->rows().size() >= 2;
        }));
        AutocompleteOverlay *list = input()->mentionOverlay();
        int bobRow = -1;
        for (int i = 0; i < list->rows().size(); ++i)
            if (list->rows()[i].title == QLatin1String("bob"))
                bobRow = i;
        QVERIFY(bobRow >= 0);
        for (int i = 0; i < bobRow; ++i)
            QTest::keyClick(field(), Qt::Key_Down);
        QTest::keyClick(field(), Qt::Key_Tab);
        QCOMPARE(field()->text(), QStringLiteral("hi @bob "));
        QTest::keyClick(field(), Qt::Key_Return);
        const auto heard = b.waitFor("new_message");
        QVERIFY(heard);
        QCOMPARE(json::text((*heard)["content"]).value_or(QString()).trimmed(), QStringLiteral("hi @bob"));
        QVERIFY(spinUntil([this] { return field()->text().isEmpty(); }));

        // "/timeout " opens the form; Bob and an hour go in; Enter runs it.
        typeInto(field(), QStringLiteral("/timeout "));
        QVERIFY(spinUntil([this] { return input()->paramForm() != nullptr; }));
        ParamFormWidget *form = input()->paramForm();
        typeInto(form->box(0), QStringLiteral("bob"));
        QTest::keyClick(form->box(0), Qt::Key_Tab);
        typeInto(form->box(1), QStringLiteral("1h"));
        QTest::keyClick(form->box(1), Qt::Key_Return);
        QVERIFY(spinUntil([this] { return input()->notice()->isVisible(); }, kPatienceMs));
        QVERIFY2(input()->notice()->text().endsWith(QLatin1String(" is timed out.")),
                 qPrintable(input()->notice()->text()));
        QVERIFY(!input()->notice()->property("error").toBool());

        const Raw members = request("GET", apiUrl + QStringLiteral("/members"), std::nullopt, ada.access);
        bool recorded = false;
        for (const Json &m : members.body.value("members", Json::array()))
            if (json::text(m.value("user_id", Json())) == bobId)
                recorded = m.value("timed_out_until", Json()).is_string();
        QVERIFY(recorded);
        b.command(Json{{"cmd", "send"}, {"content", "let me talk"}});
        const auto sent = b.waitFor("sent");
        QVERIFY(sent);
        QCOMPARE(json::text((*sent)["result"]), QStringLiteral("timed_out"));
    }

    void pastedPictureAndPoll()
    {
        openGarden();
        SecondClient b;
        startBob(b);
        QApplication::setActiveWindow(nav.get());
        field()->setFocus(Qt::MouseFocusReason);

        // A generated picture on the clipboard: Ctrl+V stages it as a chip and uploads it.
        QImage picture(24, 16, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixelColor(x, y, QColor::fromHsv((x * 15) % 360, 200, 100 + y * 8));
        auto *mime = new QMimeData;
        mime->setImageData(picture);
        QApplication::clipboard()->setMimeData(mime);
        QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(spinUntil([this] { return chat()->attachments()->pending().size() == 1; }));
        QCOMPARE(input()->attachmentStrip()->chips().size(), 1);
        QVERIFY(input()->attachmentStrip()->chips().first()->showsImage());
        QVERIFY(spinUntil([this] { return !chat()->attachments()->isUploading(); }, kPatienceMs));
        QCOMPARE(chat()->attachments()->pending().size(), 1);
        typeInto(field(), QStringLiteral("the garden at noon"));
        QTest::keyClick(field(), Qt::Key_Return);

        // Bob hears the line, then the message that carries the picture.
        QList<Json> heard;
        QVERIFY(spinUntil(
            [&] {
                heard.clear();
                for (const Json &e : b.events)
                    if (e.value("event", std::string()) == "new_message")
                        heard.append(e);
                return heard.size() >= 2;
            },
            kPatienceMs));
        QCOMPARE(json::text(heard[0]["content"]), QStringLiteral("the garden at noon"));
        QVERIFY2(!json::text(heard[1]["attachment_url"]).value_or(QString()).isEmpty(), heard[1].dump().c_str());
        QVERIFY(spinUntil([this] { return chat()->attachments()->pending().isEmpty() && field()->text().isEmpty(); }));
        QVERIFY(!input()->attachmentStrip()->isVisible());

        // The poll: "+" → "Create poll", the dialog filled in and sent.
        QTest::mouseClick(input()->plusButton(), Qt::LeftButton);
        QMenu *menu = nullptr;
        QVERIFY(spinUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                    menu = m;
            return menu != nullptr;
        }));
        menu->findChild<QAction *>(QStringLiteral("create_poll"))->trigger();
        CreatePollDialog *dialog = nullptr;
        QVERIFY(spinUntil([&] {
            dialog = chat()->window()->findChild<CreatePollDialog *>();
            return dialog && dialog->isVisible();
        }));
        typeInto(dialog->questionField(), QStringLiteral("Tea or coffee?"));
        typeInto(dialog->optionFields().at(0), QStringLiteral("tea"));
        typeInto(dialog->optionFields().at(1), QStringLiteral("coffee"));
        QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
        const auto polled = b.waitFor("new_message", "content", QStringLiteral("[Poll]"));
        QVERIFY(polled);
        const QString messageId = json::text((*polled)["id"]).value_or(QString());
        const Raw poll = request("GET", apiUrl + QStringLiteral("/messages/") + messageId + QStringLiteral("/poll"),
                                 std::nullopt, bob.access);
        QCOMPARE(poll.status, 200);
        QCOMPARE(json::text(poll.body["poll"]["question"]), QStringLiteral("Tea or coffee?"));
        const Json options = poll.body["poll"]["options"];
        QCOMPARE(options.size(), size_t(2));
        QCOMPARE(json::text(options[0]["text"]), QStringLiteral("tea"));
        QCOMPARE(json::text(options[1]["text"]), QStringLiteral("coffee"));
    }
};

VEBRIN_TEST(TestComposerEndToEnd)
#include "composer_e2e_test.moc"
