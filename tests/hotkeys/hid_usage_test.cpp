// The key table of the global hot keys: X key codes and pointer buttons to HID usages.
#include "test_registry.h"

#include "kit/hotkeys/hid_usage.h"

// Checks the two lookups that turn X11 input numbers into HID usages, where the upper 16 bits hold
// the usage page and the lower 16 the usage within it. Rows of data give an input and its expected
// usage, and a result of 0 means that the input has no usage.
class TestHidUsage : public QObject
{
    Q_OBJECT
private slots:
    void keycodes_data()
    {
        QTest::addColumn<int>("xKeycode");
        QTest::addColumn<quint32>("usage");
        // X key code = evdev code + 8; usages of the keyboard page unless noted.
        QTest::newRow("escape") << 9 << 0x00070029u;
        // Digits run from 1 to 9 with 0 last in both numberings: code 10 gives 0x1E, and nine
        // further on code 19 gives 0x27.
        QTest::newRow("digit 1") << 10 << 0x0007001Eu;
        QTest::newRow("digit 0") << 19 << 0x00070027u;
        // X codes follow the place of a key on the board, usages follow the alphabet, so no fixed
        // offset joins the letters.
        QTest::newRow("q") << 24 << 0x00070014u;
        QTest::newRow("a") << 38 << 0x00070004u;
        QTest::newRow("z") << 52 << 0x0007001Du;
        QTest::newRow("m") << 58 << 0x00070010u;
        QTest::newRow("grave") << 49 << 0x00070035u;
        QTest::newRow("space") << 65 << 0x0007002Cu;
        QTest::newRow("caps lock") << 66 << 0x00070039u;
        QTest::newRow("F1") << 67 << 0x0007003Au;
        QTest::newRow("F10") << 76 << 0x00070043u;
        // The X codes jump from 76 to 95 here while the usages simply go on from 0x43 to 0x44.
        QTest::newRow("F11") << 95 << 0x00070044u;
        QTest::newRow("F12") << 96 << 0x00070045u;
        // Both numberings jump before F13 and then run in step: 191 + 11 = 202 and 0x68 + 11 =
        // 0x73 for F24.
        QTest::newRow("F13") << 191 << 0x00070068u;
        QTest::newRow("F24") << 202 << 0x00070073u;
        QTest::newRow("keypad 7") << 79 << 0x0007005Fu;
        QTest::newRow("keypad 0") << 90 << 0x00070062u;
        QTest::newRow("keypad enter") << 104 << 0x00070058u;
        QTest::newRow("iso extra key") << 94 << 0x00070064u;
        QTest::newRow("left ctrl") << 37 << 0x000700E0u;
        QTest::newRow("left shift") << 50 << 0x000700E1u;
        QTest::newRow("left alt") << 64 << 0x000700E2u;
        QTest::newRow("left super") << 133 << 0x000700E3u;
        QTest::newRow("right ctrl") << 105 << 0x000700E4u;
        QTest::newRow("right alt") << 108 << 0x000700E6u;
        QTest::newRow("menu") << 135 << 0x00070065u;
        QTest::newRow("insert") << 118 << 0x00070049u;
        QTest::newRow("up") << 111 << 0x00070052u;
        QTest::newRow("left") << 113 << 0x00070050u;
        QTest::newRow("print screen") << 107 << 0x00070046u;
        QTest::newRow("pause") << 127 << 0x00070048u;
        QTest::newRow("volume mute") << 121 << 0x0007007Fu;
        // Media keys lie on page 0x0C, so the page has to come from the table as well.
        QTest::newRow("play/pause (consumer page)") << 172 << 0x000C00CDu;
        QTest::newRow("next track (consumer page)") << 171 << 0x000C00B5u;
        QTest::newRow("below the evdev range") << 8 << 0u;
        QTest::newRow("zero") << 0 << 0u;
        // A negative code must give 0 and not reach into the table.
        QTest::newRow("negative") << -3 << 0u;
        QTest::newRow("not in the table") << 255 << 0u;
    }
    void keycodes()
    {
        QFETCH(int, xKeycode);
        QFETCH(quint32, usage);
        QCOMPARE(hid::usageForXKeycode(xKeycode), usage);
    }

    void buttons_data()
    {
        QTest::addColumn<int>("xButton");
        QTest::addColumn<quint32>("usage");
        QTest::newRow("left") << 1 << 0x00090001u;
        // X counts middle before right, HID the other way round, so 2 and 3 change places.
        QTest::newRow("middle") << 2 << 0x00090003u;
        QTest::newRow("right") << 3 << 0x00090002u;
        // X reports wheel steps as buttons 4 to 7. They give no usage, and the side buttons after
        // them close the gap: 8 becomes 4.
        QTest::newRow("wheel up") << 4 << 0u;
        QTest::newRow("wheel right") << 7 << 0u;
        QTest::newRow("back") << 8 << 0x00090004u;
        QTest::newRow("forward") << 9 << 0x00090005u;
        QTest::newRow("extra side button") << 10 << 0x00090006u;
        QTest::newRow("none") << 0 << 0u;
    }
    void buttons()
    {
        QFETCH(int, xButton);
        QFETCH(quint32, usage);
        QCOMPARE(hid::usageForXButton(xButton), usage);
    }
};

VEBRIN_TEST(TestHidUsage)
#include "hid_usage_test.moc"
