// The welcome tab against the local service: what a fresh server shows, a switch saving at once,
// three dropped pictures previewed one after another, the name placed on one of them, a deleted
// picture taking its box along, and a message typed just before the page closes still sent.
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QtTest>

#include "core/server_settings/settings_saver.h"
#include "features/server_settings/welcome_overlay_editor.h"
#include "features/server_settings/welcome_page.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/settings/segmented_tabs.h"
#include "kit/controls/settings/settings_row.h"
#include "pictures_fixture.h"
#include "screens.h"
#include "test_registry.h"

using namespace pictures_test;
using server_settings::WelcomePage;

class TestWelcomePage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::screensHost(); }

    void freshServerAndSwitch()
    {
        World world;
        QCOMPARE(world.community("PATCH", QStringLiteral("/settings"), Json{{"welcome_message", "Hi {username}"}}).status, 200);
        Host host(world);
        auto *page = host.open<WelcomePage>();
        QVERIFY(QTest::qWaitFor([&] { return page->isLoaded(); }, 10000));
        QCOMPARE(page->messageField()->toPlainText(), QStringLiteral("Hi {username}"));
        QVERIFY(!page->enabledRow()->value());
        QCOMPARE(page->modeSwitch()->selectedIndex(), 0);
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("welcome_no_images")));
        // The channel list offers the server's text channels; none is chosen yet.
        QVERIFY(QTest::qWaitFor([&] { return page->channelBox()->count() > 0; }, 10000));
        QCOMPARE(page->channelBox()->currentIndex(), -1);
        QVERIFY(page->channelBox()->itemText(0).startsWith(QLatin1Char('#')));
        testsupport::saveLive(QStringLiteral("server-settings-welcome-empty"), &host.host);

        page->enabledRow()->click();
        QVERIFY(QTest::qWaitFor([&] { return world.settings().value("welcome_enabled", false); }, 10000));
        page->channelBox()->setCurrentIndex(0);
        Q_EMIT page->channelBox()->activated(0);
        const QString channel = page->channelBox()->itemData(0).toString();
        QVERIFY(QTest::qWaitFor([&] { return world.settings().value("welcome_channel_id", "") == channel.toStdString(); }, 10000));
    }

    void dropsPlaceAndDelete()
    {
        World world;
        Host host(world);
        auto *page = host.open<WelcomePage>();
        QVERIFY(QTest::qWaitFor([&] { return page->isLoaded(); }, 10000));
        page->dropZone()->deliver({DroppedFile{png(300, 200), QStringLiteral("one.png"), std::nullopt},
                                   DroppedFile{png(300, 200), QStringLiteral("two.PNG"), std::nullopt},
                                   DroppedFile{png(300, 200), QStringLiteral("three.png"), QStringLiteral("image/png")}});
        QVERIFY(answer(page, QStringLiteral("upload_preview"), QStringLiteral("upload_confirm")));
        QVERIFY(QTest::qWaitFor([&] { return page->settings().imageUrls.size() == 1; }, 10000));
        QVERIFY(answer(page, QStringLiteral("upload_preview"), QStringLiteral("upload_cancel")));
        QVERIFY(answer(page, QStringLiteral("upload_preview"), QStringLiteral("upload_confirm")));
        QVERIFY(QTest::qWaitFor([&] { return page->settings().imageUrls.size() == 2; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return world.settings()["welcome_image_urls"].size() == 2; }, 10000));
        for (const QString &url : page->settings().imageUrls)
            QVERIFY2(url.startsWith(QLatin1String("http")), qPrintable(url)); // absolute

        // In the default mode the rows only show their address; with names on pictures a tap
        // opens the editor, and its save stores the box at once.
        auto *row = qobject_cast<SettingsRow *>(page->imageRow(0));
        QVERIFY(row && !row->isTappable());
        page->modeSwitch()->segment(1)->click();
        row = qobject_cast<SettingsRow *>(page->imageRow(0));
        QVERIFY(row && row->isTappable());
        row->click();
        auto *editor = waitForDialog<WelcomeOverlayEditor>(page);
        QVERIFY(editor);
        QCOMPARE(editor->overlay(), WelcomeOverlay::editorDefault());
        editor->findChild<QAbstractButton *>(QStringLiteral("welcome_overlay_color_gold"))->click();
        editor->findChild<QPushButton *>(QStringLiteral("welcome_overlay_save"))->click();
        const std::string first = page->settings().imageUrls.first().toStdString();
        QVERIFY(QTest::qWaitFor(
            [&] {
                const Json s = world.settings();
                return s["welcome_mode"] == "name_on_image" && s["welcome_image_overlays"].contains(first) &&
                       s["welcome_image_overlays"][first]["color"] == "gold";
            },
            10000));
        QTest::qWait(50); // for the screenshot only: the row's thumbnail arrives
        testsupport::saveLive(QStringLiteral("server-settings-welcome-images"), &host.host);

        page->deleteButton(0)->click();
        QCOMPARE(page->settings().imageUrls.size(), 1);
        QVERIFY(page->settings().overlays.isEmpty());
        QVERIFY(QTest::qWaitFor(
            [&] {
                const Json s = world.settings();
                return s["welcome_image_urls"].size() == 1 && s["welcome_image_overlays"].empty();
            },
            10000));
    }

    // A drop while an upload runs is ignored as a whole.
    void dropDuringUploadIgnored()
    {
        World world;
        Host host(world);
        auto *page = host.open<WelcomePage>();
        QVERIFY(QTest::qWaitFor([&] { return page->isLoaded(); }, 10000));
        bool disabledMeanwhile = false;
        connect(page, &WelcomePage::uploadStarted, this, [&] {
            disabledMeanwhile = !page->uploadButton()->isEnabled();
            page->dropZone()->deliver({DroppedFile{png(300, 200), QStringLiteral("two.png"), std::nullopt}});
        });
        page->dropZone()->deliver({DroppedFile{png(300, 200), QStringLiteral("one.png"), std::nullopt}});
        QVERIFY(answer(page, QStringLiteral("upload_preview"), QStringLiteral("upload_confirm")));
        QVERIFY(QTest::qWaitFor([&] { return !page->isUploading(); }, 10000));
        QTest::qWait(100); // room for a second preview, which must not come
        QVERIFY(!waitForDialog(page, QStringLiteral("upload_preview"), 200));
        QCOMPARE(page->settings().imageUrls.size(), 1);
        QVERIFY(disabledMeanwhile);
    }

    // A load that fails keeps the spinner's place with a retry; the form never shows half-read.
    void failedLoadOffersRetry()
    {
        World world;
        DialogToastHost toasts(new QWidget, false);
        server_settings::ServerScope &nowhere = world.session().serverScopes().scopeFor(
            CommunityTarget::atUrl(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("gone")), world.adaId);
        server_settings::TabPageContext ctx{world.session(), nowhere, toasts};
        WelcomePage page(ctx);
        page.show();
        QVERIFY(QTest::qWaitFor([&] { return !page.isLoading() && page.retryButton()->isVisible(); }, 15000));
        QVERIFY(!page.isLoaded());
        QVERIFY(!page.messageField());
        page.retryButton()->click();
        QVERIFY(page.isLoading());
        QVERIFY(!page.retryButton()->isVisible());
    }

    // A picture pasted onto the tab takes the same road as a dropped one.
    void pastedPicture()
    {
        World world;
        Host host(world);
        auto *page = host.open<WelcomePage>();
        QVERIFY(QTest::qWaitFor([&] { return page->isLoaded(); }, 10000));
        QGuiApplication::clipboard()->setImage(QImage::fromData(png(320, 240)));
        DropZones::paste(page->dropZone());
        QVERIFY(answer(page, QStringLiteral("upload_preview"), QStringLiteral("upload_confirm")));
        QVERIFY(QTest::qWaitFor([&] { return world.settings()["welcome_image_urls"].size() == 1; }, 10000));
        QGuiApplication::clipboard()->clear();
    }

    // The text saves through the server's saver; closing the page within the delay sends it.
    void typedMessageSentOnClose()
    {
        World world;
        Host host(world);
        auto *page = host.open<WelcomePage>();
        QVERIFY(QTest::qWaitFor([&] { return page->isLoaded(); }, 10000));
        page->messageField()->setPlainText(QStringLiteral("Hello {username}, pour a cup"));
        QVERIFY(world.scope().saver().isPending());
        delete page;
        QVERIFY(QTest::qWaitFor(
            [&] { return world.settings().value("welcome_message", "") == "Hello {username}, pour a cup"; }, 10000));
    }
};

VEBRIN_TEST(TestWelcomePage)
#include "pictures_welcome_page_test.moc"
