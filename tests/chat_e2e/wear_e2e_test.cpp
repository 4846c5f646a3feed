// What a member wears, through the program's real windows against the local service: Ada, who owns
// the Tea Room, has its general channel open; Bob, in the chat driver's own process, puts on the
// fedora and the katana, flies the storm banner over his own Storm Keep and wears its clan tag,
// then writes. Ada's chat and member list show all four on him, and when he flies another banner
// it shows on her side within a second of the service's notice. Ada's new avatar, a small moving
// picture placed and turned once in the program's avatar editor, goes up baked; Bob's client reads
// it from her profile as a 256 px GIF that still moves and is turned.
#include <QBuffer>
#include <QElapsedTimer>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/cache/cache_manager.h"
#include "core/context/session_context.h"
#include "core/cosmetics/gif_encoder.h"
#include "core/home/home_controller.h"
#include "core/services/cosmetics/hat_tints.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "features/cosmetics/avatar_editor_dialog.h"
#include "features/members/members_sidebar.h"
#include "features/settings/account_tab.h"
#include "features/settings/settings_window.h"
#include "home/channel_driver.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace svctest;

namespace {

// A square in two colours: its top left quarter yellow, the rest blue.
QImage quarters(int side, int shift)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(0x3A7BD5));
    p.fillRect(QRect(shift, 0, side / 2, side / 2), QColor(0xF2C94C));
    return image;
}
bool yellow(QRgb c)
{
    return qRed(c) > 180 && qGreen(c) > 150 && qBlue(c) < 130;
}
bool blue(QRgb c)
{
    return qBlue(c) > 170 && qRed(c) < 110;
}

// Every avatar editor that shows is answered as a user who turns the picture once to the right
// and saves.
class TurnAndSave : public QObject
{
public:
    TurnAndSave() { qApp->installEventFilter(this); }
    ~TurnAndSave() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = event->type() == QEvent::Show ? qobject_cast<cosmetics::AvatarEditorDialog *>(watched) : nullptr;
        if (!dialog)
            return false;
        ++shown;
        QMetaObject::invokeMethod(
            this,
            [target = QPointer(dialog)] {
                if (!target)
                    return;
                target->editor()->rotateRightButton()->click();
                target->editor()->saveButton()->click();
            },
            Qt::QueuedConnection);
        return false;
    }
};

} // namespace

class TestWearEndToEnd : public QObject, private testsupport::ChannelDriver
{
    Q_OBJECT

    members::MembersSidebar *pane() const { return find<members::MembersSidebar>(QStringLiteral("member-list")); }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init() { QVERIFY(startService()); }
    void cleanup() { stopService(); }

    void aMembersGearShowsInChatAndMembers()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const QString bobId = fx->userId(bob);
        const auto [serverId, apiUrl] = makeCommunity(ada, QStringLiteral("Tea Room"));
        const QString general = *json::text(
            request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access).body["channels"][0]["id"]);
        joinCommunity(apiUrl, ada, bob);
        request("POST", fx->base() + QStringLiteral("/me/servers/") + serverId, Json::object(), bob.access);
        const auto [keepId, keepApi] = makeCommunity(bob, QStringLiteral("Storm Keep"));
        fx->service->setClanTreasury(keepId, 1000, {});
        QCOMPARE(
            request("PATCH", fx->base() + QStringLiteral("/servers/") + keepId, Json{{"clan_tag", "STM"}}, bob.access)
                .status,
            200);
        QVERIFY(fx->service->grantReward(bobId, QStringLiteral("hat:fedora")));
        QVERIFY(fx->service->grantReward(bobId, QStringLiteral("weapon:katana")));

        SecondClient driver;
        QVERIFY2(driver.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(driver.signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", general}}));
        startProgramWindow();
        QVERIFY(signInHere(ada));
        QVERIFY(openChannel(serverId, general));
        SessionContext &session = *home()->controller().session();
        WornCosmetics &worn = session.cosmetics();

        driver.command(Json{{"cmd", "wear"},
                            {"hat", "fedora"},
                            {"weapon", "katana"},
                            {"banner", "storm"},
                            {"clan_server_id", keepId},
                            {"clan_url", keepApi}});
        const std::optional<Json> dressed = driver.waitFor("worn");
        QVERIFY(dressed);
        QVERIFY2(dressed->value("ok", false), json::dump(*dressed).constData());
        driver.command(Json{{"cmd", "send"}, {"content", "dressed up"}});
        QVERIFY(driver.waitFor("sent"));

        // The chat row draws the author's hat and clan from the message's profile, else from the
        // users it knows and the registry; the member row its hat from the member list; both the
        // weapon and the banner from the registry.
        const auto memberHat = [&]() -> std::optional<QString> {
            if (!pane())
                return std::nullopt;
            for (const Member &m : pane()->members())
                if (m.userId() == bobId)
                    return m.wornHat();
            return std::nullopt;
        };
        const auto bobsRow = [&]() -> const ChatMessage * {
            for (const ChatMessage &m : chat()->state().messages())
                if (m.authorId() == bobId && m.content() == QStringLiteral("dressed up"))
                    return &m;
            return nullptr;
        };
        const auto chatHat = [&]() -> std::optional<QString> {
            const ChatMessage *row = bobsRow();
            if (!row)
                return std::nullopt;
            if (auto hat = cosmetics::resolveHatFromProfile(row->profiles().value_or(Json::object())))
                return hat;
            const std::optional<User> user = session.caches().users.get(bobId);
            return user ? user->wornHatId() : std::nullopt;
        };
        const auto chatClan = [&]() -> QString {
            const ChatMessage *row = bobsRow();
            const std::optional<ClanTag> clan =
                row ? cosmetics::clanForMember(worn, bobId, row->profiles().value_or(Json::object()), false)
                    : std::nullopt;
            return clan ? clan->tag : QStringLiteral("-");
        };
        const bool shown = spinUntil(
            [&] {
                return chatHat() == QStringLiteral("fedora") && memberHat() == QStringLiteral("fedora") &&
                       worn.weaponOf(bobId) == QStringLiteral("katana") &&
                       worn.bannerOf(bobId) == QStringLiteral("storm") && chatClan() == QStringLiteral("STM");
            },
            kPatienceMs);
        QVERIFY2(shown, qPrintable(QStringLiteral("chat hat %1, member hat %2, weapon %3, banner %4, clan %5")
                                       .arg(chatHat().value_or("-"), memberHat().value_or("-"),
                                            worn.weaponOf(bobId).value_or("-"), worn.bannerOf(bobId).value_or("-"),
                                            chatClan())));

        // Another banner: it shows within a second of the notice reaching Ada's session.
        QElapsedTimer sinceNotice;
        const auto heard = session.api().coreWs->on(QStringLiteral("banners_changed")).listen(this, [&](const Json &) {
            if (!sinceNotice.isValid())
                sinceNotice.start();
        });
        driver.command(Json{{"cmd", "wear"}, {"banner", "aurora"}, {"clan_server_id", keepId}});
        const std::optional<Json> flown = driver.waitFor("worn");
        QVERIFY(flown && flown->value("ok", false));
        QVERIFY(spinUntil([&] { return worn.bannerOf(bobId) == QStringLiteral("aurora"); }, kPatienceMs));
        QVERIFY(sinceNotice.isValid());
        QVERIFY2(sinceNotice.elapsed() <= 1000, qPrintable(QString::number(sinceNotice.elapsed())));
    }

    // Ada picks a small moving picture in her account settings, turns it once to the right in the
    // editor and saves: it goes up baked, and Bob's client reads a 256 px GIF of several frames
    // from her profile, with the yellow quarter turned from the top left to the top right.
    void aPlacedTurnedGifReachesAMember()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const QString adaId = fx->userId(ada);
        SecondClient driver;
        QVERIFY2(driver.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(driver.signIn(fx->base(), bob, Json::object()));
        QVERIFY(signIn(ada));
        home()->openSettings(QStringLiteral("account"));
        SettingsWindow *window = nullptr;
        QVERIFY(spinUntil([&] { return (window = nav->findChild<SettingsWindow *>()) && window->isVisible(); }));
        auto *account = qobject_cast<AccountTab *>(window->currentPage());
        QVERIFY(account);
        QVERIFY(spinUntil([&] { return !account->loading(); }, kPatienceMs));

        QList<cosmetics::GifFrame> frames;
        for (int i = 0; i < 4; ++i)
            frames.append(cosmetics::GifFrame{quarters(96, 2 * i), 80});
        QTemporaryDir files;
        QFile picked(files.filePath(QStringLiteral("moving.gif")));
        QVERIFY(picked.open(QIODevice::WriteOnly));
        picked.write(cosmetics::encodeGif(frames));
        picked.close();
        {
            TurnAndSave editor;
            testsupport::await(account->uploadAvatar(picked.fileName()));
            QCOMPARE(editor.shown, 1);
        }
        QVERIFY2(account->avatarUrl().has_value(), "the avatar did not go up");

        driver.command(Json{{"cmd", "profile"}, {"user_id", adaId}, {"avatar", true}});
        const std::optional<Json> profile = driver.waitFor("profile");
        QVERIFY(profile && profile->value("ok", false));
        QVERIFY(json::text((*profile)["avatar_url"])
                    .value_or(QString())
                    .endsWith(account->avatarUrl()->section(QLatin1Char('/'), -1)));
        QByteArray bytes =
            QByteArray::fromBase64(QByteArray::fromStdString(profile->value("avatar_bytes", std::string())));
        QVERIFY2(bytes.startsWith("GIF89a"), bytes.left(16).toHex().constData());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "gif");
        QList<QImage> read;
        while (reader.canRead() && read.size() < 64) {
            const QImage frame = reader.read();
            if (frame.isNull())
                break;
            read.append(frame);
        }
        QVERIFY2(read.size() > 1, qPrintable(QString::number(read.size())));
        const QImage first = read.first().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(first.size(), QSize(256, 256));
        // Turned to the right: the top left is blue now, the top right yellow, the bottom blue.
        const auto at = [&](double x, double y) { return first.pixel(int(x * 256), int(y * 256)); };
        QVERIFY2(blue(at(0.3, 0.3)) && yellow(at(0.7, 0.3)) && blue(at(0.3, 0.7)) && blue(at(0.7, 0.7)),
                 qPrintable(QStringLiteral("%1 %2 %3 %4")
                                .arg(at(0.3, 0.3), 8, 16)
                                .arg(at(0.7, 0.3), 8, 16)
                                .arg(at(0.3, 0.7), 8, 16)
                                .arg(at(0.7, 0.7), 8, 16)));
    }
};

VEBRIN_TEST(TestWearEndToEnd)
#include "wear_e2e_test.moc"
