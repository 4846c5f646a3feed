// The server's icon and banner section and the own profile page against the local service:
// a dropped icon framed and uploaded, a drop while it uploads ignored, a new banner starting in
// the middle, the nickname sent when the page closes, the avatar dropped, framed and removed,
// and re-framing that fetches nothing but http(s).
#include <QLineEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include "core/cache/cache_manager.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/app_mode.h"
#include "core/server_settings/picture_fetch.h"
#include "core/server_settings/settings_saver.h"
#include "features/cosmetics/avatar_editor_dialog.h"
#include "features/server_settings/banner_position_editor.h"
#include "features/server_settings/icon_banner_section.h"
#include "features/server_settings/profile_page.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "pictures_fixture.h"
#include "screens.h"
#include "test_registry.h"

using namespace pictures_test;
using server_settings::IconBannerSection;
using server_settings::ProfilePage;

// Drives the icon and banner section and the own profile page through their real widgets and
// checks the results on the page, on the service and in the member cache. Each test builds a fresh
// World, then a Host on top of it that opens the widget under test, so the host is destroyed
// before the world it refers to. Pictures enter through a drop zone, pass through a framing or
// preview dialog, and end as a signal or a changed URL. Uploads and saves finish on the event
// loop, so results are polled with qWaitFor, not read right after a click.
class TestPicturesIconProfile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::screensHost(); }

    void iconDropFramedAndUploaded()
    {
        World world;
        Host host(world);
        auto *section = host.open<IconBannerSection>();
        // With neither icon nor banner set, there is nothing to adjust or remove, so both buttons
        // must be hidden.
        section->setPictures(std::nullopt, std::nullopt, 0.5, QStringLiteral("tea house"));
        QVERIFY(!section->button(QStringLiteral("server_adjust_icon"))->isVisible());
        QVERIFY(!section->button(QStringLiteral("remove_banner"))->isVisible());
        QSignalSpy chosen(section, &IconBannerSection::iconChosen);
        bool ignoredWhileBusy = false;
        // The picture is deliberately not square: 600 by 300 can only come back as 512 by 512 if
        // the framing was applied before the upload.
        section->iconZone()->deliver({DroppedFile{png(600, 300), QStringLiteral("cup.png"), std::nullopt}});
        auto *editor = waitForDialog<cosmetics::AvatarEditorDialog>(section->window());
        QVERIFY(editor);
        QVERIFY(editor->editor()->shape() == cosmetics::AvatarShape::square);
        editor->editor()->saveButton()->click();
        // The second drop has to arrive while the upload runs. Without this wait it could land
        // before the section is busy and prove nothing.
        QVERIFY(QTest::qWaitFor([&] { return section->iconBusy(); }, 5000));
        section->iconZone()->deliver({DroppedFile{png(64, 64), QStringLiteral("other.png"), std::nullopt}});
        // A null dialog after 200 ms means the second file opened no editor. The exact count of 1
        // below also rules out a second icon being reported.
        ignoredWhileBusy = !waitForDialog<cosmetics::AvatarEditorDialog>(section->window(), {}, 200);
        QVERIFY(QTest::qWaitFor([&] { return chosen.count() == 1; }, 10000));
        QVERIFY(ignoredWhileBusy);
        const QString url = chosen.first().first().toString();
        QVERIFY2(url.startsWith(QLatin1String("http")), qPrintable(url));
        QCOMPARE(section->iconUrl(), std::optional<QString>(url));
        QVERIFY(section->button(QStringLiteral("server_adjust_icon"))->isVisible());
        // The framed square went up, not the wide picture.
        const std::optional<QByteArray> stored = testsupport::await(server_settings::fetchPictureBytes(url));
        // The fetch gives an empty optional on failure, so this check must come before stored is
        // dereferenced.
        QVERIFY(stored);
        QCOMPARE(QImage::fromData(*stored).size(), QSize(512, 512));
        QTest::qWait(50); // for the screenshot only: the picture's paint
        testsupport::saveLive(QStringLiteral("server-settings-icon-banner"), &host.host);
    }

    void newBannerStartsInTheMiddle()
    {
        World world;
        Host host(world);
        auto *section = host.open<IconBannerSection>();
        // The old banner sits at 0.2, so the 0.5 expected after the upload cannot be a leftover
        // from it.
        section->setPictures(std::nullopt, QStringLiteral("https://cdn.example/old.png"), 0.2, QStringLiteral("Tea"));
        QSignalSpy chosen(section, &IconBannerSection::bannerChosen);
        section->bannerZone()->deliver({DroppedFile{png(960, 320), QStringLiteral("wide.png"), std::nullopt}});
        QVERIFY(answer(section, QStringLiteral("upload_preview"), QStringLiteral("upload_confirm")));
        QVERIFY(QTest::qWaitFor([&] { return chosen.count() == 1; }, 10000));
        // The position is held in two places, the section and its editor, and both must have been
        // reset.
        QCOMPARE(section->bannerPosition(), 0.5);
        QCOMPARE(section->bannerEditor()->position(), 0.5);
        QSignalSpy removed(section, &IconBannerSection::bannerRemoved);
        section->button(QStringLiteral("remove_banner"))->click();
        QCOMPARE(removed.count(), 1);
        QVERIFY(!section->bannerUrl());
        QVERIFY(!section->bannerEditor()->canDrag());
    }

    // A self-hosted server changes only its icon: the banner's buttons are gone, a banner drop
    // does nothing and the strip does not move; the own profile has no intro text.
    void selfHostedChangesOnlyTheIcon()
    {
        World world;
        // The mode is switched before the host and section exist, so the section is built in it
        // already.
        world.svc.session.app().mode().enterOffgrid();
        // The guard restores the mode even when a QVERIFY returns early. Being declared between
        // world and host, it runs after the host is gone and while the world still lives.
        const auto back = qScopeGuard([&] { world.svc.session.app().mode().reset(); });
        Host host(world);
        auto *section = host.open<IconBannerSection>();
        section->setPictures(QStringLiteral("https://cdn.example/icon.png"), QStringLiteral("https://cdn.example/b.png"),
                             0.5, QStringLiteral("Tea"));
        QApplication::processEvents();
        QStringList shown;
        // isHidden() reports a widget's own hidden state, whatever its parents do. The names are
        // collected in the order of this list, so the expected list below must keep the same
        // order.
        for (const char *key : {"change_banner", "remove_banner", "server_adjust_icon", "change_icon",
                                "generate_pixel_banner", "generate_pixel_icon"})
            if (!section->button(QString::fromLatin1(key))->isHidden())
                shown << QString::fromLatin1(key);
        QCOMPARE(shown, (QStringList{QStringLiteral("server_adjust_icon"), QStringLiteral("change_icon"),
                                     QStringLiteral("generate_pixel_icon")}));
        // Called on the section directly, so the refusal is checked there and does not depend on a
        // drop zone.
        section->dropBanner({DroppedFile{png(960, 320), QStringLiteral("wide.png"), std::nullopt}});
        QVERIFY(!waitForDialog(section, QStringLiteral("upload_preview"), 200));
        QVERIFY(!section->bannerEditor()->canDrag());
        auto *page = new ProfilePage(host.ctx, nullptr);
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("server_profile_hint")));
        delete page;
    }

    // Re-framing asks for the picture in use only over http(s); anything else fails at once.
    void adjustFetchesOnlyHttp()
    {
        World world;
        Host host(world);
        auto *section = host.open<IconBannerSection>();
        // Setting an icon URL is what gives the adjust button something to load; the file scheme
        // then has to end in the toast, with no editor opened.
        section->setPictures(QStringLiteral("file:///etc/hostname"), std::nullopt, 0.5, QStringLiteral("Tea"));
        section->button(QStringLiteral("server_adjust_icon"))->click();
        QVERIFY(QTest::qWaitFor(
            [&] { return host.toasts().contains(QStringLiteral("Could not load the current picture. Pick it again instead.")); },
            5000));
        QVERIFY(!waitForDialog<cosmetics::AvatarEditorDialog>(section->window(), {}, 200));
    }

    void nicknameSentOnClose()
    {
        World world;
        Host host(world);
        auto *page = host.open<ProfilePage>();
        QVERIFY(QTest::qWaitFor([&] { return !page->isLoading(); }, 10000));
        QVERIFY(!page->adjustButton()->isVisible());
        QVERIFY(!page->removeButton()->isVisible());
        // The spaces around the name are typed as well; the service is expected to hold just
        // "Leafy", so they must be trimmed on the way.
        QTest::keyClicks(page->nicknameField(), QStringLiteral("  Leafy  "));
        // Proves the edit is still unsent at this point. If it had gone out already, deleting the
        // page would test nothing.
        QVERIFY(world.scope().saver().isPending());
        // The saver is reached through the world, not the page, so the request can still finish
        // after the page is deleted.
        delete page;
        QVERIFY(QTest::qWaitFor(
            [&] { return world.community("GET", QStringLiteral("/members/me")).body.value("nickname", Json()) == "Leafy"; },
            10000));
        // Open chats hear of the new name once the answer is in.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The overlay is keyed by server address and user id together, so a nickname
                // belongs to one server only.
                const auto overlay =
                    world.session().caches().memberOverlays.get(CacheManager::overlayKey(world.apiUrl, world.adaId));
                return overlay && overlay->nickname == std::optional<QString>(QStringLiteral("Leafy"));
            },
            10000));
    }

    void avatarDroppedThenRemoved()
    {
        World world;
        Host host(world);
        auto *page = host.open<ProfilePage>();
        QVERIFY(QTest::qWaitFor([&] { return !page->isLoading(); }, 10000));
        page->dropZone()->deliver({DroppedFile{png(300, 300), QStringLiteral("me.png"), std::nullopt},
                                   DroppedFile{png(300, 300), QStringLiteral("second.png"), std::nullopt}});
        auto *editor = waitForDialog<cosmetics::AvatarEditorDialog>(page->window());
        QVERIFY(editor);
        // A member's avatar is framed as a circle, whereas the server icon above uses a square.
        QVERIFY(editor->editor()->shape() == cosmetics::AvatarShape::circle);
        editor->editor()->saveButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return page->ownAvatarUrl().has_value(); }, 10000));
        QVERIFY(!waitForDialog<cosmetics::AvatarEditorDialog>(page->window(), {}, 200)); // the second file is not used
        QVERIFY(page->adjustButton()->isVisible());
        QVERIFY(page->removeButton()->isVisible());
        // The Json() default is null, so a missing key fails this check just as an explicit null
        // does.
        QVERIFY(!world.community("GET", QStringLiteral("/members/me")).body.value("avatar_url", Json()).is_null());
        testsupport::saveLive(QStringLiteral("server-settings-own-profile"), &host.host);

        page->removeButton()->click();
        // Waits for both the cleared URL and the end of the work, so that the service is not asked
        // while the removal is still running.
        QVERIFY(QTest::qWaitFor([&] { return !page->ownAvatarUrl() && !page->isBusy(); }, 10000));
        QVERIFY(!page->removeButton()->isVisible());
        const Json me = world.community("GET", QStringLiteral("/members/me")).body;
        // No avatar may be reported as a missing key, a null or an empty string; all three pass.
        QVERIFY(me.value("avatar_url", Json()).is_null() || me.value("avatar_url", Json()) == "");
        const auto overlay = world.session().caches().memberOverlays.get(CacheManager::overlayKey(world.apiUrl, world.adaId));
        // The cache entry itself must remain, with only its avatar cleared; a missing overlay
        // fails.
        QVERIFY(overlay && !overlay->avatarUrl);
    }
};

// The moc include after this is needed because a Q_OBJECT class is defined in a .cpp file; without
// it the class's meta-object code would be missing at link time.
VEBRIN_TEST(TestPicturesIconProfile)
#include "pictures_icon_profile_test.moc"
