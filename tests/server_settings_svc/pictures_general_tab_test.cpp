// The icon and banner at the top of the general tab against the local service: a dropped icon,
// framed and uploaded to the server, and a new banner dragged to its top reach the server record.
#include <QtTest>

#include "core/models/server.h"
#include "core/services/community/server_service.h"
#include "features/cosmetics/avatar_editor_dialog.h"
#include "features/server_settings/banner_position_editor.h"
#include "features/server_settings/general_tab.h"
#include "features/server_settings/icon_banner_section.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "pictures_fixture.h"
#include "test_registry.h"

using namespace pictures_test;
using server_settings::IconBannerSection;

class TestPicturesGeneralTab : public QObject
{
    Q_OBJECT
private slots:
    void picturesReachTheRecord()
    {
        World world;
        // The context gets a pointer into this optional, so it has to stay in scope as long as the
        // tab, and the pointer is set before open() builds the tab.
        const std::optional<Server> record = testsupport::await(world.session().servers().getServer(world.serverId));
        QVERIFY(record);
        Host host(world);
        host.ctx.server = &*record;
        auto *tab = host.open<server_settings::GeneralTab>();
        auto *section = tab->findChild<IconBannerSection *>();
        QVERIFY(section);
        // Asks the service anew on each call, so the waits below poll the server's record and not
        // the copy read at the start.
        const auto stored = [&] {
            return svctest::request("GET", world.svc.base() + QStringLiteral("/servers/") + world.serverId, std::nullopt,
                                    world.ada.access)
                .body;
        };

        section->iconZone()->deliver({DroppedFile{png(400, 300), QStringLiteral("cup.png"), std::nullopt}});
        auto *editor = waitForDialog<cosmetics::AvatarEditorDialog>(section->window());
        QVERIFY(editor);
        editor->editor()->saveButton()->click();
        // value() gives a null Json for a missing field, so the wait goes on quietly until an
        // address is stored.
        QVERIFY(QTest::qWaitFor([&] { return stored().value("icon_url", Json()).is_string(); }, 10000));

        // 960 x 320 in a 720 px strip (160 high) overflows by 80 px: 40 px down shows the top.
        section->bannerZone()->deliver({DroppedFile{png(960, 320), QStringLiteral("wide.png"), std::nullopt}});
        // Unlike the icon, the banner goes through a preview that has to be confirmed before it is
        // uploaded.
        QVERIFY(answer(section, QStringLiteral("upload_preview"), QStringLiteral("upload_confirm")));
        QVERIFY(QTest::qWaitFor([&] { return stored().value("banner_url", Json()).is_string(); }, 10000));
        // A new banner starts centred: 0.5 is halfway between the top at 0.0 and the bottom.
        QCOMPARE(stored().value("banner_position", Json()), Json(0.5));
        BannerPositionEditor *strip = section->bannerEditor();
        // The drag length comes from overflow(), so the strip must first be ready to be dragged.
        QVERIFY(QTest::qWaitFor([&] { return strip->canDrag(); }, 5000));
        QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(100, 20));
        // Scaled to 720 wide the picture is 240 high, 80 more than the strip, so from 0.5 the top
        // is 40 px away. int(80 / 2) + 1 drags 41, from y 20 to y 61: the extra pixel makes up for
        // rounding down, and the position must still stop at exactly 0.0.
        QTest::mouseMove(strip, QPoint(100, 20 + int(strip->overflow() / 2) + 1));
        QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(100, 20 + int(strip->overflow() / 2) + 1));
        QVERIFY(QTest::qWaitFor([&] { return stored().value("banner_position", Json()) == Json(0.0); }, 10000));
    }
};

VEBRIN_TEST(TestPicturesGeneralTab)
#include "pictures_general_tab_test.moc"
