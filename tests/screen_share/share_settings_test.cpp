// The share's stored options read from the device settings as a whole list, their text forms,
// value equality and hash, and the frame rates and manual bitrates the controls offer.
#include <QtTest>

#include "core/services/screen_share_options.h"
#include "test_registry.h"

namespace {
// The options an empty list reads as. Rows whose values are turned down expect this same string,
// so a changed default is edited here, but the rows with their own text spell out the defaults
// again and must follow by hand.
const QString kDefaults =
    QStringLiteral("ScreenShareOptions(ScreenShareSettings(720p 30 fps auto motion) cursor=false sound=true)");
}

// Table rows go through the static readers and helpers of the options types, and no test leaves
// state for the next. Results are mostly compared as text, which covers several fields in one
// check but hides the stored bitrate while the mode is automatic; equality() covers that gap.
class TestShareSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What a whole list of device settings reads as, in the options' text form.
    void readsTheList_data()
    {
        QTest::addColumn<ScreenShareEntries>("entries");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ScreenShareEntries{} << kDefaults;
        // 45 is not one of the rates 15, 30 and 60, so the reader falls back to 30. It does not
        // move to a neighbouring rate, as offeredFps does for the same 45 further down.
        QTest::newRow("45 fps") << ScreenShareEntries{{"screen_share_max_fps", "45"}} << kDefaults;
        // The two keys are judged apart: -5 is turned down and replaced by 1700, while the mode
        // stays manual. The text therefore shows a number and not "auto".
        QTest::newRow("negative bitrate, manual")
            << ScreenShareEntries{{"screen_share_bitrate", "-5"}, {"screen_share_bitrate_mode", "manual"}}
            << "ScreenShareOptions(ScreenShareSettings(720p 30 fps 1700 kbps motion) cursor=false sound=true)";
        // Preset names are compared with their case, so "1080P" is unknown and 720p remains.
        QTest::newRow("upper-case preset") << ScreenShareEntries{{"screen_share_resolution", "1080P"}} << kDefaults;
        // The mode must be exactly "manual". The text says "auto" whatever number is stored, so
        // this row does not show what became of the 900.
        QTest::newRow("Manual is not manual")
            << ScreenShareEntries{{"screen_share_bitrate_mode", "Manual"}, {"screen_share_bitrate", "900"}}
            << kDefaults;
        // "TRUE" does not switch the cursor on, and an empty sound value leaves the default, which
        // is on, instead of counting as false.
        QTest::newRow("TRUE cursor, empty sound")
            << ScreenShareEntries{{"screen_share_show_cursor", "TRUE"}, {"screen_share_audio", ""}} << kDefaults;
        // Values are not trimmed: " text" differs from "text", and the default "motion" stays.
        QTest::newRow("spaces count") << ScreenShareEntries{{"screen_share_optimize_for", " text"}} << kDefaults;
        QTest::newRow("repeated key, last wins")
            << ScreenShareEntries{{"screen_share_max_fps", "15"}, {"screen_share_max_fps", "60"}}
            << "ScreenShareOptions(ScreenShareSettings(720p 60 fps auto motion) cursor=false sound=true)";
        // An entry with a null key is passed over without spoiling the list, so the 1440p before
        // it is still read.
        QTest::newRow("entry without a key")
            << ScreenShareEntries{{"screen_share_resolution", "1440p"}, {QString(), "x"}}
            << "ScreenShareOptions(ScreenShareSettings(1440p 30 fps auto motion) cursor=false sound=true)";
        // The recognised keys here all carry something other than the default, so a key that was
        // not read would show in the text. "unrelated" must change nothing.
        QTest::newRow("all set")
            << ScreenShareEntries{{"screen_share_resolution", "1080p"},  {"screen_share_max_fps", "60"},
                                  {"screen_share_bitrate", "6000"},      {"screen_share_bitrate_mode", "manual"},
                                  {"screen_share_optimize_for", "text"}, {"screen_share_show_cursor", "true"},
                                  {"screen_share_audio", "false"},       {"unrelated", "1"}}
            << "ScreenShareOptions(ScreenShareSettings(1080p 60 fps 6000 kbps text) cursor=true sound=false)";
    }
    void readsTheList()
    {
        QFETCH(ScreenShareEntries, entries);
        QFETCH(QString, expected);
        const ScreenShareOptions options = ScreenShareOptions::fromEntries(entries);
        QCOMPARE(options.toString(), expected);
        // Settings can be read alone or as part of the options; both ways must give the same
        // result for the same list.
        QCOMPARE(ScreenShareSettings::fromEntries(entries), options.settings);
        // Whatever was read writes back as itself.
        QCOMPARE(ScreenShareOptions::fromEntries(options.toEntries()), options);
    }

    // A kept manual bitrate makes two automatic settings different, and the hash follows equality.
    void equality_data()
    {
        QTest::addColumn<ScreenShareSettings>("other");
        QTest::addColumn<bool>("equal");
        const ScreenShareSettings base;
        auto manual = base;
        // The mode stays automatic here and just the stored number changes. Both values print as
        // "auto", so equality cannot be built on toString().
        manual.bitrateKbps = 2500;
        auto fps = base;
        fps.maxFps = 60;
        auto text = base;
        text.optimizeFor = ScreenShareOptimizeFor::text;
        QTest::newRow("same") << base << true;
        QTest::newRow("kept manual value") << manual << false;
        QTest::newRow("fps") << fps << false;
        QTest::newRow("optimize for") << text << false;
    }
    void equality()
    {
        QFETCH(ScreenShareSettings, other);
        QFETCH(bool, equal);
        const ScreenShareSettings base;
        QCOMPARE(other == base, equal);
        // Equal values must hash alike for QHash to find them. Different hashes for unequal values
        // are not guaranteed by hashing in general; the check holds for these chosen values and
        // seed 7, and another mixing of the fields could make a pair collide.
        if (equal)
            QCOMPARE(qHash(other, 7), qHash(base, 7));
        else
            QVERIFY(qHash(other, 7) != qHash(base, 7));
        // The options start out alike, so whether they are equal now depends on their settings
        // alone.
        ScreenShareOptions a, b;
        a.settings = other;
        b.settings = base;
        QCOMPARE(a == b, equal);
        // With the settings made the same again, the cursor flag by itself has to make the options
        // differ.
        b.settings = other;
        b.showCursor = true;
        QVERIFY(a != b);
    }

    void offeredRates_data()
    {
        QTest::addColumn<std::optional<int>>("sourceMax");
        QTest::addColumn<int>("fps");
        QTest::addColumn<QList<int>>("offered");
        QTest::addColumn<int>("shown");
        QTest::newRow("no maximum, 15") << std::optional<int>() << 15 << QList<int>{15, 30, 60} << 15;
        // 45 lies halfway between 30 and 60, and the higher rate is shown.
        QTest::newRow("no maximum, 45") << std::optional<int>() << 45 << QList<int>{15, 30, 60} << 60;
        // The list stops at the source's maximum, and a wanted 60 comes down to 30 so that the
        // shown rate is one of those offered.
        QTest::newRow("maximum 30, 60") << std::optional<int>(30) << 60 << QList<int>{15, 30} << 30;
        QTest::newRow("maximum 120") << std::optional<int>(120) << 30 << QList<int>{15, 30, 60} << 30;
        // A maximum under the lowest rate still leaves 15 in the list, so there is something to
        // choose.
        QTest::newRow("maximum 10") << std::optional<int>(10) << 30 << QList<int>{15} << 15;
    }
    void offeredRates()
    {
        QFETCH(std::optional<int>, sourceMax);
        QFETCH(int, fps);
        QFETCH(QList<int>, offered);
        QFETCH(int, shown);
        QCOMPARE(ScreenShareSettings::offeredFrameRates(sourceMax), offered);
        QCOMPARE(ScreenShareSettings::offeredFps(fps, sourceMax), shown);
    }

    // The ladder has 12 steps from 500 to 15000. A current value that is not a step gets an item
    // of its own, which makes 13.
    void manualBitrates_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("at");
        // 1700 is already the third step, so it is not added twice: 12 items, index 2.
        QTest::newRow("on the ladder") << 1700 << 12 << 2;
        // 2200 goes in by size and not at the end: it follows 1700 at index 3.
        QTest::newRow("between 1700 and 2500") << 2200 << 13 << 3;
        QTest::newRow("below the ladder") << 100 << 13 << 0;
        QTest::newRow("above the ladder") << 20000 << 13 << 12;
    }
    void manualBitrates()
    {
        QFETCH(int, current);
        QFETCH(int, count);
        QFETCH(int, at);
        const QList<int> items = ScreenShareSettings::manualBitrateItems(current);
        QCOMPARE(items.size(), count);
        QCOMPARE(items.indexOf(current), at);
        // is_sorted lets equal neighbours pass; a doubled step is caught by the count above.
        QVERIFY(std::ranges::is_sorted(items));
        // For 100 the first item is 100 itself, for 2200 it is 500. The last item follows the same
        // idea with 15000 at the top.
        QCOMPARE(items.first(), std::min(current, 500));
        QCOMPARE(items.last(), std::max(current, 15000));
    }

    void textForms()
    {
        ScreenShareSettings s;
        QCOMPARE(s.toString(), QStringLiteral("ScreenShareSettings(720p 30 fps auto motion)"));
        // The fourth member is the automatic flag. It has to be false here, or the text would say
        // "auto" in place of 6000 kbps.
        s = {"1080p", 60, 6000, false, ScreenShareOptimizeFor::text};
        QCOMPARE(s.toString(), QStringLiteral("ScreenShareSettings(1080p 60 fps 6000 kbps text)"));
    }
};

// The .moc include under this line brings in the meta-object code for a Q_OBJECT class declared in
// a .cpp file; without it the test does not link.
VEBRIN_TEST(TestShareSettings)
#include "share_settings_test.moc"
