// Custom emoji end to end against the local service, on the real views: an owner drops a PNG on
// the server emoji manager and names it, a second member deletes another emoji by REST and its
// tile disappears, and an inline emoji of another account draws a token of the one that stayed.
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "kit/controls/dropzone/upload_drop_zone.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/ws_client.h"
#include "core/services/emoji/custom_emoji_resolver.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "core/services/env.h"
#include "core/utils/text/emoji_tokens.h"
#include "features/emoji/custom_emoji_inline.h"
#include "features/emoji/emoji_grid.h"
#include "features/emoji/emoji_manager.h"
#include "features/emoji/emoji_screens.h"
#include "localsvc/localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {
// A plain single colour lets the test recognise the uploaded picture later by one pixel.
QByteArray pngBytes(QColor colour)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Takes the path of a user from the drop to the upload button and returns true once the manager
// lists one more emoji. False means that the name dialog never appeared or that the list did not
// grow within ten seconds.
bool uploadThroughTheManager(EmojiManager *m, const QString &file, const QByteArray &bytes, const QString &name)
{
    // Counted before the drop, because the list may grow at any time after the upload starts.
    const qsizetype before = m->emojis().size();
    m->dropZone()->deliver({DroppedFile{bytes, file, QStringLiteral("image/png")}});
    QDialog *dialog = nullptr;
    // The condition also stores the pointer, so the dialog found by the wait is the one used
    // below.
    if (!QTest::qWaitFor([&] { return (dialog = m->findChild<QDialog *>(QStringLiteral("emoji_name_dialog"))); }))
        return false;
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("emoji_name_field"));
    // Clears whatever name the field already holds, for instance one suggested from the file name,
    // so the typed name stands alone.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, name);
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("upload")), Qt::LeftButton);
    return QTest::qWaitFor([&] { return m->emojis().size() == before + 1; }, 10000);
}
} // namespace

// Runs one long story in which each step needs the one before it. Accounts, server and role are
// set up by plain requests, then Ada's session drives the manager screen, and Bob's session reads
// tokens of the emojis created there. Waiting is needed wherever the service answers through the
// network or the socket.
class TestEmojiEndToEnd : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs after a failed check too, so the address of the local service does not stay set for
    // other tests.
    void cleanup() { EnvFile::unload(); }

    void managerSocketAndInlineEmoji()
    {
        ServiceFixture svc;
        QVERIFY(svc.started);
        // The address has to be in place before the API clients are set up from it.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), svc.base()}});
        await(ApiConfig::initApiClients(svc.session.app()));
        const Account ada = svc.signUp(QStringLiteral("ada"));
        const Account bob = svc.signUp(QStringLiteral("bob"));
        const Raw created = request("POST", svc.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Emoji lab"}, {"api_url", ""}, {"is_public", true}}, ada.access);
        // The server is created with an empty address and the service replies with the real one,
        // on which the community requests below are built.
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        const QString serverId = *json::text(created.body["server"]["id"]);
        // Bob has to be a member before a role can be given to him.
        QCOMPARE(request("POST", apiUrl + QStringLiteral("/members/join"), Json::object(), bob.access).status, 200);
        const Raw role = request("POST", apiUrl + QStringLiteral("/roles"),
                                 Json{{"name", "emoji keepers"}, {"color", "#3366ff"}, {"permissions", 0x10000}}, ada.access);
        // On failure the body of the answer is printed, which gives the reason along with the
        // status.
        QVERIFY2(role.status == 201, role.body.dump().c_str());
        QCOMPARE(request("PUT",
                         apiUrl + QStringLiteral("/members/") + svc.userId(bob) + QStringLiteral("/roles/") +
                             *json::text(role.body["id"]),
                         std::nullopt, ada.access)
                     .status,
                 200);

        // Ada opens the server's emoji manager and drops two pictures on it.
        svc.useSession(ada);
        await(ApiConfig::setCurrentCommunityBaseUrl(svc.session.session(), apiUrl));
        SessionContext &adaSession = svc.session.session();
        await(adaSession.api().communityWs->connect());
        // The tile is later removed by an event, so the socket must be connected at the service
        // before anything is deleted.
        QVERIFY(spinUntil([&] { return svc.service->connectedSockets() >= 1; }));
        QWidget window;
        window.resize(640, 520);
        auto *screen = new ServerEmojisScreen(adaSession, CommunityTarget::atUrl(apiUrl), true, &window);
        screen->resize(window.size());
        window.show();
        EmojiManager *manager = screen->manager();
        // The first load has to finish, or the empty list below would merely mean that nothing had
        // arrived yet.
        QVERIFY(QTest::qWaitFor([&] { return !manager->isLoading(); }));
        QVERIFY(manager->emojis().isEmpty());
        QVERIFY(uploadThroughTheManager(manager, QStringLiteral("Tea Cup.png"), pngBytes(Qt::red), QStringLiteral("tea_cup")));
        QVERIFY(uploadThroughTheManager(manager, QStringLiteral("wave.png"), pngBytes(Qt::blue), QStringLiteral("wave_hi")));
        QCOMPARE(manager->headerText(), QStringLiteral("Server emojis usable by all members (2/50)"));
        // The newest emoji comes first, so the tea cup, uploaded before the wave, is last. Both
        // are kept as copies, because the wave is still needed for its token after it has left the
        // list.
        const CustomEmoji tea = manager->emojis().last();
        const CustomEmoji wave = manager->emojis().first();
        QCOMPARE(tea.name(), QStringLiteral("tea_cup"));
        QCOMPARE(tea.sourceServerId(), std::optional<QString>(serverId));
        QVERIFY(manager->grid()->tile(wave.id()));

        // Bob deletes one by REST; the server's event takes the tile away.
        QCOMPARE(request("DELETE", apiUrl + QStringLiteral("/emojis/") + wave.id(), std::nullopt, bob.access).status, 200);
        // Nothing on Ada's side asks for a reload here, so the tile can go only through the event.
        QVERIFY(QTest::qWaitFor([&] { return !manager->grid()->tile(wave.id()); }, 10000));
        QCOMPARE(manager->emojis().size(), 1);
        // A second delete gets 404, which shows that the emoji is gone at the service and not just
        // from the grid.
        QCOMPARE(request("DELETE", apiUrl + QStringLiteral("/emojis/") + wave.id(), std::nullopt, bob.access).status, 404);
        // The screen was built on Ada's session, so it is removed before Bob's takes over.
        delete screen;

        // Bob, signed in here now, reads a message holding both tokens: a fresh session resolves
        // them through the central service's server look-up and the community's resolve.
        svc.useSession(bob);
        SessionContext &bobSession = svc.session.session();
        QVERIFY(&bobSession != &adaSession);
        CustomEmojiService &emojis = bobSession.customEmojis();
        // Bob's cache must not know the emoji yet, otherwise the picture would prove nothing about
        // the look-up.
        QVERIFY(!emojis.fromCache(tea.id()));
        // Writing a token and parsing it again must keep the id, the name and the server id, since
        // the views below get nothing else to find the emoji by.
        const auto teaToken = emoji_tokens::parse(tea.toToken());
        const auto waveToken = emoji_tokens::parse(wave.toToken());
        QVERIFY(teaToken && waveToken);
        CustomEmojiInline teaView(bobSession, teaToken->emojiId, teaToken->name, teaToken->serverId, teaToken->animated, 32);
        CustomEmojiInline waveView(bobSession, waveToken->emojiId, waveToken->name, waveToken->serverId, false, 32);
        teaView.show();
        waveView.show();
        QVERIFY(teaView.resolver().loading());
        QVERIFY(QTest::qWaitFor([&] { return teaView.showsPicture(); }, 10000));
        // The uploaded picture is red throughout, so a red centre pixel means that the real image
        // was fetched and drawn, not a placeholder.
        const QImage drawn = teaView.grab().toImage();
        QCOMPARE(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2), QColor(Qt::red));
        QVERIFY(QTest::qWaitFor([&] { return waveView.showsFallback(); }, 10000));
        // The deleted emoji can no longer supply its name, so the label has to come from the
        // token.
        QCOMPARE(waveView.fallbackLabel(), QStringLiteral(":wave_hi:"));
        // The service remembers the failed id, so a later view of it can fall back at once.
        QVERIFY(emojis.isMissing(wave.id()));
    }
};

VEBRIN_TEST(TestEmojiEndToEnd)
#include "emoji_e2e_test.moc"
