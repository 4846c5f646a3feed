// The X11 hook against a real X server (Xvfb): input made with XTest reaches the registered
// handlers as HID usages. Run under xvfb-run with QT_QPA_PLATFORM=xcb; skipped elsewhere.
#include "test_registry.h"

#include <QGuiApplication>

#include "await.h"
#include "hotkeys/xtest_input.h"

#include "kit/hotkeys/ptt_hotkeys.h"
#include "kit/hotkeys/x11_ptt_hook.h"

using namespace hotkeys;

class TestX11Hook : public QObject
{
    Q_OBJECT
    std::unique_ptr<PttHotkeys> keys;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !xtest::available())
            QSKIP("needs an X display with XTest (run under xvfb-run with QT_QPA_PLATFORM=xcb)");
    }

    void init()
    {
        keys = std::make_unique<PttHotkeys>(PttHookNative::createForPlatform());
        QVERIFY(keys->globalHotKeysAvailable());
    }

    void cleanup()
    {
        if (keys)
            testsupport::await(keys->unregisterPttHotKey());
        keys.reset();
    }

    void inputReachesHandlerAsHidUsage_data()
    {
        QTest::addColumn<bool>("isButton");
        QTest::addColumn<int>("xCode");
        QTest::addColumn<quint32>("usage");
        QTest::newRow("key a") << false << 38 << 0x00070004u;
        QTest::newRow("key F8") << false << 74 << 0x00070041u;
        QTest::newRow("right ctrl") << false << 105 << 0x000700E4u;
        QTest::newRow("back mouse button") << true << 8 << 0x00090004u;
    }
    void inputReachesHandlerAsHidUsage()
    {
        QFETCH(bool, isButton);
        QFETCH(int, xCode);
        QFETCH(quint32, usage);
        const auto press = [&](int code, bool down) { isButton ? xtest::button(code, down) : xtest::key(code, down); };

        int downs = 0;
        int ups = 0;
        int mutes = 0;
        testsupport::await(keys->registerPttHotKey(
            usage, [&] { ++downs; }, [&] { ++ups; }));
        // Another watched key, so the test knows when earlier input has been read.
        testsupport::await(keys->registerMuteHotKey(0x00070029u, [&] { ++mutes; }));

        press(xCode, true);
        QTRY_COMPARE(downs, 1);
        press(xCode, false);
        QTRY_COMPARE(ups, 1);

        // An unwatched key does nothing; the Escape press after it proves it was read.
        xtest::key(39, true);
        xtest::key(39, false);
        xtest::key(9, true);
        xtest::key(9, false);
        QTRY_COMPARE(mutes, 1);
        QCOMPARE(downs, 1);
        QCOMPARE(ups, 1);

        // Unregistered: the key no longer reaches anything.
        testsupport::await(keys->unregisterPttHotKey());
        press(xCode, true);
        press(xCode, false);
        testsupport::await(keys->registerMuteHotKey(0x00070029u, [&] { ++mutes; }));
        xtest::key(9, true);
        xtest::key(9, false);
        QTRY_COMPARE(mutes, 2);
        QCOMPARE(downs, 1);
    }
};

VEBRIN_TEST_INTEGRATION(TestX11Hook)
#include "x11_hook_test.moc"
