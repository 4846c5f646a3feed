// Another member's share watched in the program: the member (the chat driver's media room) shares
// its test picture at 1280x720, 15 fps; the owner sees the watch card in the list mode, watches it
// (the live tile draws the member's picture), leaves the list mode (the floating window keeps the
// share on screen), and opens it full screen, whose badge reads "720p · 15 fps".
#include <QApplication>
#include <QtTest>

#include "core/utils/permissions/permissions.h"
#include "features/screen_share/share_fullscreen_viewer.h"
#include "features/voice/stream_floating_window.h"
#include "features/voice/voice_channel_content.h"
#include "features/voice/voice_list_body.h"
#include "features/voice/voice_share_area.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"
#include "voice_e2e_fixture.h"

using voicee2e::VoiceRoomFixture;
using voice_view::VoiceViewMode;

class TestShareWatchEndToEnd : public VoiceRoomFixture
{
    Q_OBJECT

    VoiceChannelContent *memberArea() const { return find<VoiceChannelContent>(QStringLiteral("voice-member-area")); }
    StreamFloatingWindow *floating() const
    {
        for (QWidget *w : QApplication::allWidgets())
            if (auto *f = qobject_cast<StreamFloatingWindow *>(w))
                return f;
        return nullptr;
    }

private Q_SLOTS:
    void cleanup()
    {
        if (member)
            member->command(Json{{"cmd", "media_leave"}});
        endRoom();
    }

    void aMembersShareShowsAsCardTileWindowAndFullScreen()
    {
        const QString failed = ownerSignedIn();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(svctest::spinUntil([&] { return home()->rail()->shownOrder().contains(serverId); }));
        QVERIFY(testsupport::clickTile(home(), serverId));
        QVERIFY(svctest::spinUntil([&] { return testsupport::hasChannelRow(home(), voiceId); }));
        QVERIFY(testsupport::clickChannelRow(home(), voiceId));
        QVERIFY(svctest::spinUntil([&] { return engine()->isConnected() && !engine()->isJoining() && engine()->room(); },
                                   svctest::kPatienceMs));
        // The member may share: a role with the stream right.
        const svctest::Raw role = svctest::request("POST", apiUrl + QStringLiteral("/roles"),
                                                   Json{{"name", "streamers"}, {"permissions", permissions::kStream}},
                                                   ada.access);
        QVERIFY2(role.status == 201, role.body.dump().c_str());
        QCOMPARE(svctest::request("PUT",
                                  apiUrl + QStringLiteral("/members/") + bobId + QStringLiteral("/roles/") +
                                      *json::text(role.body["id"]),
                                  std::nullopt, ada.access)
                     .status,
                 200);
        QVERIFY(member->signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", textId}}));
        member->command(Json{{"cmd", "media_join"}, {"channel_id", voiceId}, {"tone_hz", voicee2e::kMemberHz}});
        memberHz = voicee2e::kMemberHz;
        QVERIFY2(ownerHearsMember(), qPrintable(whole(why())));

        const auto shared = ask(Json{{"cmd", "media_share"}, {"width", 1280}, {"height", 720}, {"fps", 15}, {"kbps", 1500}},
                                "media_shared");
        QVERIFY2(shared && shared->value("ok", false), qPrintable(whole(why())));
        const auto sharing = [&] {
            for (const voice::VoiceParticipant &p : engine()->state().participants)
                if (p.identity == bobId && p.screenSharing)
                    return true;
            return false;
        };
        QVERIFY2(svctest::spinUntil(sharing, svctest::kPatienceMs), qPrintable(whole(why())));

        // The list mode: a card with its watch button, then the live tile with the member's picture.
        QVERIFY(memberArea());
        memberArea()->setMode(VoiceViewMode::list);
        VoiceShareArea *tiles = nullptr;
        // The area's body is made again on a palette change: the tiles are looked up after each.
        const auto tilesShown = [&] {
            auto *list = memberArea() ? qobject_cast<VoiceListBody *>(memberArea()->body()) : nullptr;
            tiles = list ? list->shares() : nullptr;
            return tiles && tiles->isVisible() && !tiles->watchButtonRect(bobId).isEmpty();
        };
        QVERIFY(svctest::spinUntil(tilesShown));
        QCOMPARE(tiles->faceOf(bobId), voice_view::TileFace::card);
        testsupport::saveLive(QStringLiteral("share_watch_card"), home()->window());
        QVERIFY(svctest::spinUntil(tilesShown));
        const QPoint watch = tiles->watchButtonRect(bobId).center();
        QTest::mouseMove(tiles, watch);
        QTest::mouseClick(tiles, Qt::LeftButton, {}, watch);
        QVERIFY(engine()->streamWatch().isWatching(bobId));
        QCOMPARE(tiles->faceOf(bobId), voice_view::TileFace::playing);
        QVERIFY2(svctest::spinUntil([&] { return engine()->shareFrames().frameOf(bobId).size() == QSize(1280, 720); },
                                    svctest::kPatienceMs),
                 qPrintable(QStringLiteral("frame %1x%2")
                                .arg(engine()->shareFrames().frameOf(bobId).width())
                                .arg(engine()->shareFrames().frameOf(bobId).height())));
        QCOMPARE(tiles->pictureOf(bobId), voice_view::TilePicture::video);
        tiles->update();
        QTest::qWait(200); // the paint lands before the picture, which checks nothing
        testsupport::saveLive(QStringLiteral("share_watch_tile"), home()->window());
        // The member's share sound plays at the watch's gain (it has none here: no sound track).
        QVERIFY(engine()->remoteShares().reading(bobId).has_value() ||
                svctest::spinUntil([&] { return engine()->remoteShares().reading(bobId).has_value(); },
                                   3000 * testsupport::timeScale()));

        // Another mode: the tiles are gone, the floating window shows the share.
        StreamFloatingWindow *window = floating();
        QVERIFY(window);
        QVERIFY(!window->isVisible());
        memberArea()->setMode(VoiceViewMode::bubbles);
        QVERIFY(svctest::spinUntil([&] { return window->isVisible(); }, 3000 * testsupport::timeScale()));
        QCOMPARE(window->shownIdentity(), std::optional(bobId));
        testsupport::saveLive(QStringLiteral("share_watch_window"), home()->window());
        // Back to the list: the tiles show it again and the window goes.
        memberArea()->setMode(VoiceViewMode::list);
        QVERIFY(svctest::spinUntil([&] { return !window->isVisible(); }, 3000 * testsupport::timeScale()));

        // Full screen: the badge says what arrives.
        ScreenShareFullscreenScreen *page = memberArea()->openFullscreen(bobId);
        QVERIFY(page);
        const QPointer<ScreenShareFullscreenScreen> alive(page);
        const auto badge = [&] { return alive && !alive->badgeLines().isEmpty() ? alive->badgeLines().first() : QString(); };
        QVERIFY2(svctest::spinUntil([&] { return badge().contains(QStringLiteral("720p · 15 fps")); },
                                    15000 * testsupport::timeScale()),
                 qPrintable(badge()));
        testsupport::saveLive(QStringLiteral("share_watch_fullscreen"), page);
        page->close();
        page->deleteLater();

        // The share ends: the picture and the watch go with it.
        QVERIFY(ask(Json{{"cmd", "media_share"}, {"on", false}}, "media_shared"));
        QVERIFY(svctest::spinUntil([&] { return !sharing(); }, svctest::kPatienceMs));
        QVERIFY(svctest::spinUntil([&] { return !engine()->shareFrames().hasTrack(bobId); },
                                   5000 * testsupport::timeScale()));
        QVERIFY(!engine()->streamWatch().isWatching(bobId));
    }
};

VEBRIN_TEST(TestShareWatchEndToEnd)
#include "share_watch_e2e_test.moc"
