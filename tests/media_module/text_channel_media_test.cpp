// A signed-in home window warms the audio inputs once, which opens the media module the program
// installs: the first join then finds the media stack mapped.
#include <QFile>
#include <QtTest>

#include "channel_list_probe.h"
#include "core/context/session_context.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/plugin/native_module.h"
#include "features/home/home_screen.h"
#include "home/home_fixture.h"
#include "home/rail_input.h"
#include "screens.h"
#include "test_registry.h"

using testpeer::Reply;

// Drives a home window against scripted peer replies up to an open text channel, never clicking
// the voice one, then checks that the media module was opened anyway. The test shares ownership of
// the module it installs, so it can poll the load state directly before looking for the libraries
// in the process's own mappings.
class TestTextChannelMedia : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }

    void aHomeWindowOpensTheModuleForItsWarmUp()
    {
        const QString path = qEnvironmentVariable("VEBRIN_MEDIA_MODULE");
        QVERIFY2(QFile::exists(path), "VEBRIN_MEDIA_MODULE names the built media module");
        QVERIFY(startHome());
        home.reset(); // the window holds its own
        const auto module = std::make_shared<media::NativeModule>(path);
        // Done before the window is built, so the module is already in place for whatever the
        // window asks of media from its construction on.
        fx->app().media().install(module);
        routeTeaRoom();
        peer->route("GET", "/c/s1/categories", Reply::json(200, R"({"categories":[]})"));
        peer->route("GET", "/c/s1/channels",
                    Reply::json(200, R"({"channels":[{"id":"t1","name":"general","type":"text"},)"
                                     R"({"id":"v1","name":"Lounge","type":"voice"}]})"));

        auto window = std::make_unique<HomeScreen>(fx->session());
        // With this attribute show() still runs the widget's show handling and layout, but nothing
        // appears on a display.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->resize(1000, 700);
        window->show();
        QTRY_VERIFY(testsupport::tileListed(window.get(), "s1"));
        QVERIFY(testsupport::clickTile(window.get(), "s1"));
        QTRY_COMPARE(window->centreText(), QStringLiteral("#general in Tea Room"));
        QTRY_VERIFY(testsupport::channelRowSelected(window.get(), QStringLiteral("t1")));
        // The window's voice is the engine over the media stack, not the presence-only session.
        QVERIFY(fx->app().media().hasNativeHalf());
        // The file opens off the UI thread, so this polls; the failure check below only means
        // something once loading has ended.
        QTRY_VERIFY(module->loaded());
        QVERIFY(!module->loadFailure());
        QTRY_COMPARE(fx->app().media().pendingCalls(), 0);

        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        // The leading slash ties each match to the start of a path component, and leaving out the
        // suffix accepts any library version.
        for (const char *library : {"/libgstreamer-1.0", "/libopencv_core", "/libsilq", "/libvebrin_media"})
            QVERIFY2(mapped.contains(library), library);
        // The window goes before the module is uninstalled and the fixture stopped; the local
        // shared pointer keeps the module object alive throughout.
        window.reset();
        fx->app().media().install(nullptr);
        stopHome();
    }
};
VEBRIN_TEST(TestTextChannelMedia)

#include "text_channel_media_test.moc"
