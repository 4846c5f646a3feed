// The member area's modes: what each room offers, the mode a new area opens with (the call's
// choice, else the saved one, never a game), what choosing and requesting save and announce, and
// the member colours' stable taken.
#include <QSignalSpy>
#include <QtTest>

#include "core/base/preferences.h"
#include "core/voice_view/room_modes.h"
#include "test_registry.h"

using namespace voice_view;

namespace {

QStringList names(const QList<VoiceViewMode> &modes)
{
    QStringList out;
    for (VoiceViewMode m : modes)
        out << modeName(m);
    return out;
}

// Stored values written "key=value"; "voiceBubbleView=false" stores the boolean.
void store(Preferences &prefs, const QStringList &values)
{
    for (const QString &kv : values) {
        const QString key = kv.section(QLatin1Char('='), 0, 0);
        const QString value = kv.section(QLatin1Char('='), 1);
        QVERIFY(prefs.setValue(key, key == kBubblePref ? Json(value == QLatin1String("true"))
                                                       : Json(value.toStdString())));
    }
}

} // namespace

class TestRoomModes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offered_data()
    {
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<bool>("call");
        QTest::addColumn<QStringList>("modes");
        QTest::newRow("a channel") << false << false
                                   << QStringList{"list", "bubbles", "waves", "quorins", "quorinWorld", "tivroDash",
                                                  "chess", "kessoTrail"};
        QTest::newRow("a call") << false << true << QStringList{"list", "bubbles", "waves", "quorins", "quorinWorld"};
        QTest::newRow("offgrid") << true << false
                                 << QStringList{"list", "bubbles", "waves", "quorins", "quorinWorld", "kessoTrail"};
    }
    void offered()
    {
        QFETCH(bool, offgrid);
        QFETCH(bool, call);
        QFETCH(QStringList, modes);
        QCOMPARE(names(offeredModes(offgrid, call)), modes);
        // A mode not offered shows bubbles.
        for (VoiceViewMode m : kAllModes)
            QCOMPARE(shownMode(m, offeredModes(offgrid, call)), modes.contains(modeName(m)) ? m : VoiceViewMode::bubbles);
    }

    void keys()
    {
        QCOMPARE(modeText(VoiceViewMode::quorinWorld), QStringLiteral("VoiceViewMode.quorinWorld"));
        QCOMPARE(modeDescriptionKey(VoiceViewMode::kessoTrail), QStringLiteral("voice_view_desc_kessoTrail"));
        QCOMPARE(modePreview(VoiceViewMode::tivroDash), QStringLiteral("assets/activity_previews/tivro_dash.webp"));
        QCOMPARE(modeActivity(VoiceViewMode::quorins), QStringLiteral("quorin_kingdom"));
        QStringList games;
        for (VoiceViewMode m : kAllModes)
            if (isGame(m))
                games << modeName(m);
        QCOMPARE(games, (QStringList{"quorins", "quorinWorld", "tivroDash", "chess", "kessoTrail"}));
    }

    void opening_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<QString>("mode");
        QTest::newRow("first start ever") << QStringList{} << false << "bubbles";
        QTest::newRow("old bubble setting off") << QStringList{"voiceBubbleView=false"} << false << "list";
        QTest::newRow("old bubble setting on") << QStringList{"voiceBubbleView=true"} << false << "bubbles";
        QTest::newRow("a saved game opens the last light mode")
            << QStringList{"voiceViewMode=chess", "voiceViewModeLight=waves"} << false << "waves";
        QTest::newRow("a saved game without a light mode") << QStringList{"voiceViewMode=chess"} << false << "bubbles";
        QTest::newRow("an unknown name falls back")
            << QStringList{"voiceViewMode=radar", "voiceBubbleView=false"} << false << "list";
        QTest::newRow("chess is not there offgrid")
            << QStringList{"voiceViewMode=chess", "voiceBubbleView=false"} << true << "list";
        QTest::newRow("a saved light mode") << QStringList{"voiceViewMode=list"} << false << "list";
    }
    void opening()
    {
        QFETCH(QStringList, stored);
        QFETCH(bool, offgrid);
        QFETCH(QString, mode);
        Preferences prefs{QString()};
        store(prefs, stored);
        VoiceViewModes modes;
        modes.setRoom(QStringLiteral("v1"));
        QCOMPARE(modeName(modes.opening(prefs, offgrid)), mode);
    }

    // Chess chosen in a call comes back while the same room lives; the next call opens the last
    // light mode. Saving keeps "voiceViewModeLight" for the light modes only.
    void callMemory()
    {
        Preferences prefs{QString()};
        VoiceViewModes modes;
        modes.setRoom(QStringLiteral("v1"));
        modes.showInCall(VoiceViewMode::waves);
        saveMode(prefs, VoiceViewMode::waves);
        modes.showInCall(VoiceViewMode::chess);
        saveMode(prefs, VoiceViewMode::chess);
        QCOMPARE(prefs.string(kModePref), QStringLiteral("chess"));
        QCOMPARE(prefs.string(kLightModePref), QStringLiteral("waves"));
        QCOMPARE(modes.opening(prefs, false), VoiceViewMode::chess);
        modes.setRoom(QStringLiteral("v1")); // the same room, told again
        QCOMPARE(modes.opening(prefs, false), VoiceViewMode::chess);
        modes.setRoom(std::nullopt);
        modes.setRoom(QStringLiteral("v1")); // a new call in the same channel
        QCOMPARE(modes.opening(prefs, false), VoiceViewMode::waves);
    }

    // A request is heard also when repeated, is remembered for the call and saved.
    void request()
    {
        Preferences prefs{QString()};
        VoiceViewModes modes;
        modes.setRoom(QStringLiteral("v1"));
        QSignalSpy heard(&modes, &VoiceViewModes::requestedChanged);
        modes.request(VoiceViewMode::quorinWorld, prefs);
        modes.request(VoiceViewMode::quorinWorld, prefs);
        QCOMPARE(heard.size(), 2);
        QCOMPARE(modes.requested(), VoiceViewMode::quorinWorld);
        QCOMPARE(prefs.string(kModePref), QStringLiteral("quorinWorld"));
        QVERIFY(!prefs.contains(kLightModePref));
        QCOMPARE(modes.opening(prefs, false), VoiceViewMode::quorinWorld);
        QSignalSpy shown(&modes, &VoiceViewModes::shownChanged);
        modes.setShown(VoiceViewMode::list);
        modes.setShown(VoiceViewMode::list);
        QCOMPARE(shown.size(), 1);
    }

    void colours()
    {
        // FNV-1a: the empty text is the offset basis, "a" the known value.
        QCOMPARE(stableHash(QString()), 0x811C9DC5u);
        QCOMPARE(stableHash(QStringLiteral("a")), 0xE40C292Cu);
        MemberColors colours;
        const QString lone = QStringLiteral("u-lone");
        QCOMPARE(colours.slotOf(lone), int(stableHash(lone) % 10));
        QCOMPARE(colours.of(lone), MemberColors::kPalette[stableHash(lone) % 10]);
        // Ten members take ten different taken whatever their hashes; an eleventh keeps its own.
        QStringList ten;
        for (int i = 0; i < 10; ++i)
            ten << QStringLiteral("m%1").arg(i);
        colours.sync(ten + ten);
        QSet<int> taken;
        for (const QString &id : std::as_const(ten))
            taken.insert(colours.slotOf(id));
        QCOMPARE(taken.size(), 10);
        colours.sync(ten + QStringList{lone});
        QCOMPARE(colours.slotOf(lone), int(stableHash(lone) % 10));
        // The order members come in does not matter.
        MemberColors reversed;
        QStringList backwards = ten;
        std::reverse(backwards.begin(), backwards.end());
        reversed.sync(backwards);
        colours.sync(ten);
        for (const QString &id : std::as_const(ten))
            QCOMPARE(reversed.of(id), colours.of(id));
    }
};

VEBRIN_TEST(TestRoomModes)
#include "room_modes_test.moc"
