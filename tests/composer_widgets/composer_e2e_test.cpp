// Two clients against the local service: A (this process, the composer's widgets over the
// program's services) picks a GIF and B (the chat driver, its own process) receives its address;
// A runs the scripted bot's command, sees the private answer and presses its buttons, and B hears
// only the answer the bot gives in public.
#include <QLabel>

#include "app/controls/sheets/bottom_sheet.h"
#include "app/controls/toasts/motion.h"
#include "composer_fixture.h"
#include "core/services/messaging/message_service.h"
#include "features/composer/gif_picker.h"
#include "features/composer/message_components.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace composertest;
using testsupport::await;

namespace {
QCoro::Task<> pickInto(QWidget *window, SessionContext *session, std::shared_ptr<std::optional<QString>> out)
{
    auto picking = GifPickerSheet::pick(window, *session);
    *out = co_await std::move(picking);
}
} // namespace

class TestComposerEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { motion::setAnimationsEnabled(false); }

    void gifAndBotAcrossClients()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account bob = fx.signUp(QStringLiteral("bob"));
        BotServer s(fx);
        QCOMPARE(request("POST", s.api + QStringLiteral("/members/join"), Json::object(), bob.access).status, 200);

        SecondClient b;
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        b.command(Json{{"cmd", "sign_in"},
                       {"core_url", fx.base()},
                       {"email", bob.email},
                       {"password", bob.password},
                       {"community_url", s.api},
                       {"channel_id", s.general}});
        QVERIFY(b.waitFor("ready"));

        // A picks a GIF; the host sends it as the message's attachment; B receives its address.
        QWidget window;
        window.resize(900, 800);
        window.show();
        auto picked = std::make_shared<std::optional<QString>>();
        auto picking = pickInto(&window, &s.session(), picked);
        GifPickerSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = window.findChild<GifPickerSheet *>()) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->grid()->tiles().isEmpty(), kPatienceMs);
        GifTile *tile = sheet->grid()->tiles().value(sheet->items().first().url);
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        QTRY_VERIFY(picked->has_value());
        OutgoingMessage message;
        message.channelId = s.general;
        message.attachmentUrl = **picked;
        const SendResult sent = await(s.session().messages().sendMessageDetailed(message));
        QVERIFY(std::holds_alternative<SendOk>(sent));
        QVERIFY(b.waitFor("new_message", "attachment_url", **picked));

        // A runs the bot's command: the private answer shows on A only.
        MessageComponents::Options o;
        o.target = {QString(), s.general, s.botId, QStringLiteral("demo"), Json{{"mode", "ephemeral"}}};
        auto *strip = MessageComponents::forServer(s.session(), s.api, o, &window);
        strip->resize(440, 200);
        strip->show();
        QTRY_VERIFY_WITH_TIMEOUT(strip->answerView()->isVisible(), kPatienceMs);
        QCOMPARE(strip->answerBody()->text(), QStringLiteral("Only you can see this answer."));
        ComponentButton *publicly = nullptr;
        for (ComponentButton *button : strip->answerRowsView()->buttons())
            if (button->component().customId() == QLatin1String("public"))
                publicly = button;
        QVERIFY(publicly);
        // Its "Tell everyone" button makes the bot answer in the channel, which B hears.
        QTest::mouseClick(publicly, Qt::LeftButton);
        QVERIFY(b.waitFor("new_message", "content", QStringLiteral("Everyone can see this answer.")));
        QTRY_VERIFY(!strip->run().busy());
        QVERIFY(!strip->errorLine()->isVisible());
        for (const Json &event : b.events)
            QVERIFY(event.value("content", std::string()) != "Only you can see this answer.");
    }
};

VEBRIN_TEST(TestComposerEndToEnd)
#include "composer_e2e_test.moc"
