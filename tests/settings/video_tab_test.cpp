// The video tab, clicked offscreen over a table of devices and a stand-in camera on manual timers:
// the camera dropdown, the preview (own track and the call's, leaving the tab, a stop while the
// camera opens), the background effects and picture, the screen-share defaults, refused writes,
// and pictures in both palettes.
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QImageWriter>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include "camera_fakes.h"
#include "core/settings/setting_saves.h"
#include "core/theme/theme_palette.h"
#include "features/screen_share/share_options_panel.h"
#include "features/settings/video_tab.h"
#include "features/settings/voice_widgets.h"
#include "screens.h"
#include "settings_fixture.h"
#include "test_registry.h"
#include "ui_input.h"

using settingstest::device;
using testsupport::click;

namespace {

QByteArray pictureBytes(const char *format, QSize size = {64, 48})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xFF44AA66));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

} // namespace

class TestVideoTab : public QObject, private settingstest::WindowFixture
{
    Q_OBJECT

    struct Told
    {
        QStringList cameras;
        QStringList effects;
    };
    std::shared_ptr<Told> told;
    std::shared_ptr<settingstest::FakeCamera> camera;
    std::optional<QString> liveTrack;

    VideoTab *openVideo(QSize size = {1280, 900})
    {
        told = std::make_shared<Told>();
        SettingsInputs inputs;
        inputs.initialTab = QStringLiteral("video");
        inputs.camera = camera;
        std::weak_ptr<Told> t = told;
        inputs.voice.onCameraDeviceChanged = [t](const QString &id) {
            if (auto s = t.lock())
                s->cameras << id;
        };
        inputs.voice.onBackgroundEffectChanged = [t](const QString &e) {
            if (auto s = t.lock())
                s->effects << e;
        };
        inputs.voice.liveCameraTrack = [this] { return liveTrack; };
        SettingsWindow *w = open(size, inputs);
        auto *tab = w ? qobject_cast<VideoTab *>(w->currentPage()) : nullptr;
        if (tab)
            (void)QTest::qWaitFor([tab] { return !tab->loading(); }, 5000);
        return tab;
    }
    std::optional<QString> stored(const QString &key) const
    {
        const std::optional<Json> value = fx->prefs->value(QStringLiteral("setting.") + key);
        return value && value->is_string() ? std::optional(QString::fromStdString(value->get<std::string>()))
                                           : std::nullopt;
    }
    static QStringList texts(QComboBox *box)
    {
        QStringList list;
        for (int i = 0; i < box->count(); ++i)
            list << box->itemText(i);
        return list;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(start());
        camera = std::make_shared<settingstest::FakeCamera>();
        liveTrack.reset();
        devices->table = {device("cam-a", "Webcam", "videoinput"), device("cam-a", "Webcam (again)", "videoinput"),
                          device("", "Nameless", "videoinput"), device("cam-b", "", "videoinput"),
                          device("mic-a", "Desk mic", "audioinput")};
    }
    void cleanup()
    {
        stop();
        camera.reset();
        told.reset();
    }

    // An id listed twice shows once, an empty id not at all, an id without a label shows the id;
    // a stored camera that vanished shows Default and its id stays stored.
    void cameraDropdown_data()
    {
        QTest::addColumn<QString>("storedId");
        QTest::addColumn<QString>("shown");
        QTest::newRow("listed") << "cam-b"
                                << "cam-b";
        QTest::newRow("vanished") << "cam-gone"
                                  << "";
        QTest::newRow("none") << ""
                              << "";
    }
    void cameraDropdown()
    {
        QFETCH(QString, storedId);
        QFETCH(QString, shown);
        if (!storedId.isEmpty())
            QVERIFY(fx->prefs->setValue("setting.voice_camera_device_id", Json(storedId.toStdString())));
        VideoTab *tab = openVideo();
        QVERIFY(tab);
        QCOMPARE(texts(tab->cameraDevices()), (QStringList{"Default", "Webcam", "cam-b"}));
        QCOMPARE(tab->cameraDevices()->currentData().toString(), shown);
        QCOMPARE(stored("voice_camera_device_id"), storedId.isEmpty() ? std::nullopt : std::optional(storedId));
    }

    // A choice is stored and handed to the call; Default removes the stored id. While an own
    // preview runs it moves to the new camera.
    void choosingACamera()
    {
        VideoTab *tab = openVideo();
        click(tab->previewButton());
        QTRY_VERIFY(tab->previewActive());
        tab->cameraDevices()->setCurrentIndex(2);
        Q_EMIT tab->cameraDevices()->activated(2);
        QTRY_COMPARE(told->cameras, QStringList{"cam-b"});
        QCOMPARE(stored("voice_camera_device_id"), std::optional<QString>("cam-b"));
        QTRY_COMPARE(camera->retargets, (QList<std::optional<QString>>{QStringLiteral("cam-b")}));
        tab->chooseCamera(QString());
        QTRY_COMPARE(told->cameras, (QStringList{"cam-b", ""}));
        QCOMPARE(stored("voice_camera_device_id"), std::nullopt);
        QTRY_COMPARE(camera->retargets.size(), 2);
        QCOMPARE(camera->retargets.last(), std::nullopt);
    }

    // Test camera opens an own track (front, 1280x720 at 30 fps, the chosen camera) with the saved
    // effect; leaving the tab stops and disposes it.
    void previewStopsWhenTheTabIsLeft()
    {
        QVERIFY(fx->prefs->setValue("setting.voice_camera_device_id", Json("cam-a")));
        QVERIFY(fx->prefs->setValue("setting.voice_background_effect", Json("blur")));
        VideoTab *tab = openVideo();
        click(tab->previewButton());
        QTRY_VERIFY(tab->previewActive());
        QCOMPARE(tab->previewButton()->text(), QStringLiteral("Stop test"));
        QCOMPARE(camera->opened.size(), 1);
        const voice::CameraCapture capture = camera->opened.first();
        QCOMPARE(capture.width, 1280);
        QCOMPARE(capture.height, 720);
        QCOMPARE(capture.fps, 30);
        QCOMPARE(capture.maxBitrate, 1'700'000);
        QCOMPARE(capture.deviceId, std::optional<QString>("cam-a"));
        QVERIFY(capture.position == voice::CameraPosition::front);
        QTRY_COMPARE(camera->applied, (QList<QPair<QString, QString>>{{"cam-track-1", "blur"}}));

        QVERIFY(window()->showPage(QStringLiteral("voice")));
        QVERIFY(!tab->previewActive());
        QTRY_COMPARE(camera->stopped, QStringList{"cam-track-1"});
        QTRY_COMPARE(camera->disposed, QStringList{"cam-track-1"});
        QCOMPARE(tab->previewButton()->text(), QStringLiteral("Test camera"));
    }

    // With the call's camera on, the preview shows that track; stopping leaves it running.
    void livePreviewLeavesTheCallsCamera()
    {
        liveTrack = QStringLiteral("call-cam");
        VideoTab *tab = openVideo();
        click(tab->previewButton());
        QTRY_VERIFY(tab->previewActive());
        QVERIFY(tab->previewIsLive());
        QCOMPARE(camera->viewed, QStringList{"call-cam"});
        QVERIFY(camera->opened.isEmpty());
        click(tab->previewButton());
        QVERIFY(!tab->previewActive());
        QTest::qWait(20); // room for a stop of the call's camera, which must not come
        QVERIFY(camera->stopped.isEmpty());
        QVERIFY(camera->disposed.isEmpty());
    }

    // A stop while the camera is still opening: the late track is disposed and nothing shows;
    // a failed open says so and leaves the preview off.
    void stopWhileOpeningAndFailedOpen()
    {
        VideoTab *tab = openVideo();
        camera->holdOpen = true;
        click(tab->previewButton());
        tab->stopPreview();
        camera->holdOpen = false;
        camera->release();
        QTRY_COMPARE(camera->disposed, QStringList{"cam-track-1"});
        QVERIFY(!tab->previewActive());

        camera->failOpen = true;
        click(tab->previewButton());
        QTRY_COMPARE(window()->statusText(), i18n::tr(QStringLiteral("action_failed")));
        QVERIFY(window()->statusIsError());
        QVERIFY(!tab->previewActive());
    }

    // A tile stores its effect and tells the call; a stored effect that is none of the three
    // chooses no tile; without plug-in support there is no effects section.
    void effects()
    {
        QVERIFY(fx->prefs->setValue("setting.voice_background_effect", Json("heavy_blur")));
        VideoTab *tab = openVideo();
        for (const QString &effect : user_settings::kBackgroundEffects)
            QVERIFY(!tab->effectTile(effect)->chosen());
        click(tab->effectTile(QStringLiteral("blur")));
        QTRY_COMPARE(told->effects, QStringList{"blur"});
        QCOMPARE(stored("voice_background_effect"), std::optional<QString>("blur"));
        QVERIFY(tab->effectTile(QStringLiteral("blur"))->chosen());
        QVERIFY(tab->effectsSection()->isVisible());
        QVERIFY(!tab->pickImageButton()->isVisible());
        click(tab->effectTile(QStringLiteral("image")));
        QTRY_COMPARE(stored("voice_background_effect"), std::optional<QString>("image"));
        QVERIFY(tab->pickImageButton()->isVisible());
        QVERIFY(!tab->thumbnail()->isVisible()); // no picture yet
        root.reset();

        camera->supported = false;
        tab = openVideo();
        QVERIFY(!tab->effectsSection()->isVisible());
        root.reset();

        // A plug-in whose answer fails offers no effects either.
        camera->supported = true;
        camera->supportFails = true;
        tab = openVideo();
        QVERIFY(!tab->effectsSection()->isVisible());
    }

    // Refused writes put the tile, the camera and the share options back and say so.
    void refusedWritesPutControlsBack()
    {
        VideoTab *tab = openVideo();
        QVERIFY(breakStore());
        click(tab->effectTile(QStringLiteral("blur")));
        QTRY_VERIFY(!tab->saves().writing(QStringLiteral("voice_background_effect")));
        QTRY_VERIFY(tab->effectTile(QStringLiteral("none"))->chosen());
        QVERIFY(!tab->effectTile(QStringLiteral("blur"))->chosen());
        QCOMPARE(window()->statusText(), i18n::tr(QStringLiteral("settings_save_failed")));
        QVERIFY(told->effects.isEmpty());

        tab->chooseCamera(QStringLiteral("cam-a"));
        QTRY_VERIFY(!tab->saves().writing(QStringLiteral("voice_camera_device_id")));
        QTRY_COMPARE(tab->cameraDeviceId(), QString());
        QCOMPARE(tab->cameraDevices()->currentData().toString(), QString());

        ScreenShareOptions options = tab->sharePanel()->options();
        options.settings.resolution = QStringLiteral("1440p");
        tab->sharePanel()->setOptions(options);
        QTRY_VERIFY(!tab->saves().writing(QStringLiteral("screen_share")));
        // The panel reports only its own edits: drive one through the tab's save.
        tab->saves().change(QStringLiteral("screen_share"), QVariant::fromValue(options));
        QTRY_VERIFY(!tab->saves().writing(QStringLiteral("screen_share")));
        QTRY_COMPARE(tab->sharePanel()->options().settings.resolution, QStringLiteral("720p"));
    }

    // A GIF or an animated PNG is refused; a still PNG is stored as it is with its own type, the
    // effect becomes "image" and its thumbnail shows; a large picture is stored as a smaller JPEG.
    void backgroundPictures()
    {
        VideoTab *tab = openVideo();
        testsupport::await(
            tab->useBackgroundImage(QByteArray("GIF89a\x01\0\x01\0\0\0\0;", 14), QStringLiteral("image/gif")));
        QCOMPARE(window()->statusText(), QStringLiteral("Only images are supported"));
        QByteArray apng = pictureBytes("png");
        apng.insert(33, QByteArray("\0\0\0\x08"
                                   "acTL\0\0\0\x01\0\0\0\0\0\0\0\0",
                                   20));
        testsupport::await(tab->useBackgroundImage(apng, QStringLiteral("image/png")));
        QVERIFY(!testsupport::await(fx->app().settings().getVoiceBackgroundImage()).has_value());

        const QByteArray png = pictureBytes("png");
        testsupport::await(tab->useBackgroundImage(png, QStringLiteral("image/png")));
        const std::optional<QString> uri = testsupport::await(fx->app().settings().getVoiceBackgroundImage());
        QCOMPARE(uri, std::optional(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())));
        QTRY_COMPARE(stored("voice_background_effect"), std::optional<QString>("image"));
        QTRY_COMPARE(told->effects, QStringList{"image"});
        QVERIFY(tab->thumbnail()->isVisible());
        QCOMPARE(tab->thumbnail()->size(), QSize(72, 48));

        // Noise does not compress: a large BMP of it shrinks to a JPEG within 1920x1080.
        QImage noise(3000, 1500, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y, qRgb((x * 7 + y) & 0xFF, (y * 3) & 0xFF, (x ^ y) & 0xFF));
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        noise.save(&buffer, "BMP");
        QVERIFY(bmp.size() > 614400);
        testsupport::await(tab->useBackgroundImage(bmp, QStringLiteral("image/bmp")));
        const std::optional<QString> big = testsupport::await(fx->app().settings().getVoiceBackgroundImage());
        QVERIFY(big && big->startsWith(QStringLiteral("data:image/jpeg;base64,")));
        QImage stored;
        QVERIFY(stored.loadFromData(QByteArray::fromBase64(big->mid(23).toLatin1())));
        QVERIFY(stored.width() <= 1920 && stored.height() <= 1080);
    }

    // A stored 25 fps shows as 60; a change in the panel stores all seven keys at once.
    void shareDefaults()
    {
        QVERIFY(fx->prefs->setValue("setting.screen_share_max_fps", Json("25")));
        VideoTab *tab = openVideo();
        QCOMPARE(tab->sharePanel()->shown().maxFps, 60);
        auto *resolution = tab->sharePanel()->findChild<QComboBox *>(QStringLiteral("ss_resolution"));
        QVERIFY(resolution);
        const int index = resolution->findText(QStringLiteral("1080p"));
        QVERIFY(index >= 0);
        resolution->setCurrentIndex(index);
        Q_EMIT resolution->activated(index);
        QTRY_COMPARE(stored("screen_share_resolution"), std::optional<QString>("1080p"));
        QCOMPARE(stored("screen_share_bitrate_mode"), std::optional<QString>("auto"));
        QCOMPARE(stored("screen_share_optimize_for"), std::optional<QString>("motion"));
        QCOMPARE(stored("screen_share_show_cursor"), std::optional<QString>("false"));
        QCOMPARE(stored("screen_share_audio"), std::optional<QString>("true"));
        QVERIFY(stored("screen_share_max_fps").has_value());
        QVERIFY(stored("screen_share_bitrate").has_value());
    }

    void pictures()
    {
        AppearanceHost &host = testsupport::screensHost();
        QVERIFY(fx->prefs->setValue("setting.voice_background_effect", Json("image")));
        QVERIFY(testsupport::await(fx->app().settings().setVoiceBackgroundImage(
            QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pictureBytes("png").toBase64()))));
        for (const bool narrow : {false, true}) {
            VideoTab *tab = openVideo(narrow ? QSize(480, 900) : QSize(1280, 900));
            click(tab->previewButton());
            QTRY_VERIFY(tab->previewActive());
            for (const bool light : {false, true}) {
                host.applyPalette(paletteFor(AppThemeType::black, light));
                QApplication::processEvents();
                const QImage image = window()->grab().toImage();
                QVERIFY(image.save(QDir(testsupport::screensDir())
                                       .filePath(QStringLiteral("settings-video-%1-%2.png")
                                                     .arg(narrow ? "narrow" : "wide", light ? "light" : "dark"))));
            }
            if (!narrow) {
                // The screen-share defaults, scrolled into view.
                auto *scroll = tab->findChild<QScrollArea *>();
                QVERIFY(scroll);
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                for (const bool light : {false, true}) {
                    host.applyPalette(paletteFor(AppThemeType::black, light));
                    QApplication::processEvents();
                    QVERIFY(window()->grab().toImage().save(
                        QDir(testsupport::screensDir())
                            .filePath(QStringLiteral("settings-video-share-%1.png").arg(light ? "light" : "dark"))));
                }
            }
            root.reset();
        }
    }
};

VEBRIN_TEST(TestVideoTab)
#include "video_tab_test.moc"
