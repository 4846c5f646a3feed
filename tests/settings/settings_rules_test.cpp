// The settings' rules without widgets: which tabs show and where an opening lands, the entries of a
// device dropdown, the voice tab's texts, and the one save helper (order, rollback to the last
// confirmed value, typed text kept).
#include <QtTest>
#include <qcoro/qcorosignal.h>

#include "core/settings/bot_rules.h"
#include "core/settings/setting_saves.h"
#include "core/settings/settings_tabs.h"
#include "core/settings/voice_devices.h"
#include "core/settings/voice_values.h"
#include "session_fixture.h"
#include "test_registry.h"

using namespace user_settings;

// Checks the settings' rules as plain functions fed from data tables, and the save helper against
// writes that a test answers by hand. In the save tests bind() takes a write from Gate, change()
// starts it, and answer() lets it end as held or refused; the test then compares what was written,
// confirmed, put back and said. The tests share no state, since each builds its own objects. The
// declaration lets device lists travel through a data column and has to stand outside any
// namespace.
Q_DECLARE_METATYPE(media::MediaDeviceInfo)

namespace {

// One held write: released once.
class Held : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    // Emitting it resumes the one write that waits on this object.
    void opened();
};

// Holds writes until the test answers them, in order.
class Gate : public QObject
{
    Q_OBJECT
public:
    // Matched with answers by position: answers[i] settles the write of written[i].
    QVariantList written;
    QList<bool> answers; // one per write, in order
    // May be called before its write has begun. Then there is nothing to release, and the write
    // finds its answer ready and does not wait.
    void answer(bool ok)
    {
        // Must come before the signal, because the resumed write reads its answer from this list.
        answers.append(ok);
        if (Held *held = m_held.value(answers.size() - 1))
            Q_EMIT held->opened();
    }
    // The returned function notes the value at once and suspends only if its answer is not there
    // yet. It refers to this Gate, so the Gate has to be there for as long as writes run.
    SettingSaves::Write write()
    {
        return [this](QVariant value) -> QCoro::Task<bool> {
            written.append(value);
            // Fixed before waiting: later writes lengthen the list, and the position read
            // afterwards would belong to one of them.
            const qsizetype mine = written.size() - 1;
            if (answers.size() <= mine) {
                auto *held = new Held;
                // The Gate owns the object, so a write that is never answered does not leak it.
                held->setParent(this);
                m_held.insert(mine, held);
                co_await qCoro(held, &Held::opened);
            }
            co_return answers.at(mine);
        };
    }

private:
    // By position of the write. A position without an entry gives a null pointer, which answer()
    // takes as nothing to release.
    QHash<qsizetype, QPointer<Held>> m_held;
};

// Turns tabs into keys, so a failed comparison of lists prints names.
QStringList keysOf(const QList<TabInfo> &tabs)
{
    QStringList keys;
    for (const TabInfo &tab : tabs)
        keys << tabKey(tab.tab);
    return keys;
}

// The label may be empty; the entries then fall back to the id.
media::MediaDeviceInfo listed(const char *id, const char *label, const char *kind = "audioinput")
{
    return {QString::fromLatin1(id), std::nullopt, QString::fromLatin1(kind), QString::fromLatin1(label)};
}

} // namespace

class TestSettingsRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tabsByModeAndEncryption_data()
    {
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<bool>("e2ee");
        QTest::addColumn<QStringList>("keys");
        const QStringList core{"account",       "rewards", "emojis", "sparks", "forge",   "appearance", "language",
                               "notifications", "general", "voice",  "video",  "blocked", "bots"};
        QStringList withE2ee = core;
        // Encryption belongs directly before "blocked", so the list ends with video, encryption,
        // blocked, bots.
        withE2ee.insert(core.indexOf("blocked"), "encryption");
        const QStringList offgrid{"account", "appearance", "language", "general", "voice", "video"};
        QTest::newRow("central") << false << false << core;
        QTest::newRow("central with encryption") << false << true << withE2ee;
        QTest::newRow("offgrid") << true << false << offgrid;
        // Offgrid wins over the flag: the same six tabs come out with it and without it.
        QTest::newRow("offgrid ignores the encryption flag") << true << true << offgrid;
    }
    void tabsByModeAndEncryption()
    {
        QFETCH(bool, offgrid);
        QFETCH(bool, e2ee);
        QFETCH(QStringList, keys);
        const QList<TabInfo> tabs = visibleTabs({.offgrid = offgrid, .e2ee = e2ee});
        QCOMPARE(keysOf(tabs), keys);
        // Each group is one run, in the order of the headings.
        QStringList groups;
        // Notes a group only when it differs from the previous tab's. A group split into two runs
        // would be listed twice and fail the comparison with the headings.
        for (const TabInfo &tab : tabs)
            if (groups.isEmpty() || groups.last() != tab.groupKey)
                groups << tab.groupKey;
        QStringList ordered{"settings_group_account", "settings_group_sparks", "settings_group_app",
                            "settings_group_privacy", "settings_group_apps"};
        // Drops the headings that have no visible tab, so one ordered list serves both the central
        // and the offgrid rows.
        ordered.erase(
            std::remove_if(ordered.begin(), ordered.end(), [&groups](const QString &g) { return !groups.contains(g); }),
            ordered.end());
        QCOMPARE(groups, ordered);
        // Only Sparks is drawn in the accent colour.
        for (const TabInfo &tab : tabs)
            QCOMPARE(tab.accent, tab.tab == Tab::sparks);
    }

    void initialTabLands_data()
    {
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<QString>("asked"); // "-" for none
        QTest::addColumn<QString>("lands");
        QTest::newRow("none") << false << "-"
                              << "account";
        QTest::newRow("a shown tab") << false << "voice"
                                     << "voice";
        QTest::newRow("hidden offgrid") << true << "rewards"
                                        << "account";
        QTest::newRow("encryption without the flag") << false << "encryption"
                                                     << "account";
        // An old destination with its own rule: "games" opens general, whereas an unknown key
        // opens account.
        QTest::newRow("the game library") << false << "games"
                                          << "general";
        QTest::newRow("unknown") << false << "nope"
                                 << "account";
        QTest::newRow("shown offgrid") << true << "video"
                                       << "video";
    }
    void initialTabLands()
    {
        QFETCH(bool, offgrid);
        QFETCH(QString, asked);
        QFETCH(QString, lands);
        // "-" becomes no request at all, which is a different case from asking for a key that does
        // not exist.
        const std::optional<QString> key = asked == QLatin1String("-") ? std::nullopt : std::optional(asked);
        // The encryption flag is left at its default here, and the row that asks for encryption
        // expects that default to hide the tab.
        QCOMPARE(tabKey(resolveInitialTab(key, visibleTabs({.offgrid = offgrid}))), lands);
    }

    void titlesOfTabs()
    {
        QCOMPARE(titleKey(Tab::encryption), QStringLiteral("e2ee_title")); // its row says "e2ee_tab"
        QCOMPARE(titleKey(Tab::voice), QStringLiteral("voice_settings"));
        // A key must lead back to the tab it came from, because an opening names its tab by key.
        for (const TabInfo &tab : visibleTabs({.e2ee = true}))
            QCOMPARE(tabFromKey(tabKey(tab.tab)), std::optional(tab.tab));
    }

    void deviceEntries_data()
    {
        QTest::addColumn<QList<media::MediaDeviceInfo>>("devices");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("shown");
        // The first entry of a repeated id wins: "Desk mic" stays and "Desk mic again" is left
        // out.
        QTest::newRow("an id twice") << QList{listed("a", "Desk mic"), listed("a", "Desk mic again")} << "a"
                                     << QStringList{"Default", "Desk mic"} << "a";
        QTest::newRow("empty id") << QList{listed("", "Ghost"), listed("b", "Headset")} << "b"
                                  << QStringList{"Default", "Headset"} << "b";
        QTest::newRow("no label shows the id")
            << QList{listed("hw:2", "")} << "" << QStringList{"Default", "hw:2"} << "";
        // A stored id that is not listed shows as the empty id, which is the Default entry, so the
        // dropdown always has something to select.
        QTest::newRow("vanished shows Default")
            << QList{listed("b", "Headset")} << "gone" << QStringList{"Default", "Headset"} << "";
        QTest::newRow("nothing listed") << QList<media::MediaDeviceInfo>{} << "a" << QStringList{"Default"} << "";
    }
    void deviceEntries()
    {
        QFETCH(QList<media::MediaDeviceInfo>, devices);
        QFETCH(QString, stored);
        QFETCH(QStringList, texts);
        QFETCH(QString, shown);
        // Qualified because within this class the bare name finds the test slot, not the function
        // under test.
        const QList<DeviceEntry> entries = user_settings::deviceEntries(devices, QStringLiteral("Default"));
        QStringList got;
        for (const DeviceEntry &entry : entries)
            got << entry.text;
        QCOMPARE(got, texts);
        // The Default entry comes first even when no device is listed, so first() is valid here.
        QVERIFY(entries.first().id.isEmpty());
        QCOMPARE(shownDeviceId(entries, stored), shown);
    }

    void voiceTexts_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<int>("tone");
        QTest::newRow("quiet") << 0.2 << int(MeterTone::normal);
        // A limit still belongs to the quieter tone: 0.5 is normal and 0.51 loud, 0.8 is loud and
        // 0.81 clipping.
        QTest::newRow("at 0.5") << 0.5 << int(MeterTone::normal);
        QTest::newRow("past 0.5") << 0.51 << int(MeterTone::loud);
        QTest::newRow("at 0.8") << 0.8 << int(MeterTone::loud);
        QTest::newRow("past 0.8") << 0.81 << int(MeterTone::clipping);
    }
    void voiceTexts()
    {
        QFETCH(double, level);
        QFETCH(int, tone);
        QCOMPARE(int(meterTone(level)), tone);
    }

    void keyChipsAndPercentages()
    {
        QCOMPARE(keyChipText(Qt::Key_F8), QStringLiteral("F8"));
        QCOMPARE(keyChipText(Qt::Key_A), QStringLiteral("A"));
        // A code without a name is shown as its decimal number: 0x7ffffff1 is 2147483633.
        QCOMPARE(keyChipText(0x7ffffff1), QStringLiteral("Key 2147483633"));
        QCOMPARE(percentText(1.0), QStringLiteral("100%"));
        // Values above 1.0 are not cut off at 100%.
        QCOMPARE(percentText(1.95), QStringLiteral("195%"));
        QCOMPARE(percentText(0.05), QStringLiteral("5%"));
        QVERIFY(noiseCancellationFor(QStringLiteral("isolation_simple")));
        QVERIFY(!noiseCancellationFor(QStringLiteral("studio")));
    }

    // Quick changes of one key: writes go one at a time, the newest waiting value next; a refusal
    // puts the control back to the last value that held.
    void savesKeepOrderAndRollBack_data()
    {
        QTest::addColumn<QList<bool>>("answers"); // for the writes, in order
        QTest::addColumn<QVariantList>("written");
        QTest::addColumn<QVariant>("confirmed");
        QTest::addColumn<QVariantList>("shownBack"); // what the control was put back to
        QTest::addColumn<QStringList>("status");
        // Loaded "a"; the user picks "b", "c" and "d" while "b" is written.
        QTest::newRow("all held") << QList<bool>{true, true} << QVariantList{"b", "d"} << QVariant("d")
                                  << QVariantList{} << QStringList{};
        // "b" held and so became the confirmed value; when "d" is refused the control returns to
        // "b", not to the loaded "a".
        QTest::newRow("last refused") << QList<bool>{true, false} << QVariantList{"b", "d"} << QVariant("b")
                                      << QVariantList{"b"} << QStringList{"!settings_save_failed"};
        // The refusal of "b" stays silent, because a newer value is waiting and then holds:
        // nothing is put back and no message is shown.
        QTest::newRow("first refused, newest held")
            << QList<bool>{false, true} << QVariantList{"b", "d"} << QVariant("d") << QVariantList{} << QStringList{};
        // Nothing held, so the control returns to the loaded "a", with one message for the two
        // refusals.
        QTest::newRow("both refused") << QList<bool>{false, false} << QVariantList{"b", "d"} << QVariant("a")
                                      << QVariantList{"a"} << QStringList{"!settings_save_failed"};
    }
    void savesKeepOrderAndRollBack()
    {
        QFETCH(QList<bool>, answers);
        QFETCH(QVariantList, written);
        QFETCH(QVariant, confirmed);
        QFETCH(QVariantList, shownBack);
        QFETCH(QStringList, status);
        QStringList said;
        // A leading "!" marks an error, so one list of strings checks both the text and its kind.
        SettingSaves saves([&said](const QString &key, bool error) { said << (error ? "!" : "") + key; });
        Gate gate;
        QVariantList shown;
        // "a" counts as confirmed from the start. show runs only to put a value back, so binding
        // and successful writes leave the list empty.
        saves.bind("theme", "a", {.write = gate.write(), .show = [&shown](const QVariant &v) { shown << v; }});
        // "b" starts writing at once; "c" waits and is replaced by "d" before its turn, so "c" is
        // never written.
        for (const char *value : {"b", "c", "d"})
            saves.change("theme", QString::fromLatin1(value));
        QVERIFY(saves.writing("theme"));
        QCOMPARE(gate.written, QVariantList{"b"}); // one at a time
        // The answers are given without a pause. The second may come before the write of "d" has
        // started, which Gate allows.
        for (bool ok : answers)
            gate.answer(ok);
        QTRY_VERIFY(!saves.writing("theme"));
        QCOMPARE(gate.written, written);
        QCOMPARE(saves.confirmed("theme"), confirmed);
        QCOMPARE(shown, shownBack);
        QCOMPARE(said, status);
    }

    // Typed text is never taken back: it stays, marked unsaved, and a retry sends it again.
    void typedTextStaysUnsavedWithRetry()
    {
        QStringList said;
        SettingSaves saves([&said](const QString &key, bool error) { said << (error ? "!" : "") + key; });
        Gate gate;
        bool putBack = false;
        // With typed set, a refusal marks the key unsaved instead of calling show. The own failure
        // and success keys replace the default message and add one for success.
        saves.bind("bio", "old",
                   {.write = gate.write(),
                    .show = [&putBack](const QVariant &) { putBack = true; },
                    .failureKey = QString::fromLatin1(kServerSaveFailed),
                    .successKey = "saved",
                    .typed = true});
        // Two signals are expected in the end: one when the refused text becomes unsaved and one
        // when the retry clears the mark.
        QSignalSpy unsaved(&saves, &SettingSaves::unsavedChanged);
        saves.change("bio", "new words");
        gate.answer(false);
        QTRY_VERIFY(saves.unsaved("bio"));
        QVERIFY(!putBack);
        QCOMPARE(said, QStringList{"!action_failed"});
        // The refused text stays in the field but is not confirmed; "old" is still what the server
        // holds.
        QCOMPARE(saves.confirmed("bio"), QVariant("old"));

        saves.retry("bio");
        // The retry sends the same text without a new change() and starts at once, so no waiting
        // is needed here.
        QCOMPARE(gate.written, (QVariantList{"new words", "new words"}));
        gate.answer(true);
        QTRY_VERIFY(!saves.unsaved("bio"));
        QCOMPARE(saves.confirmed("bio"), QVariant("new words"));
        QCOMPARE(said, (QStringList{"!action_failed", "saved"}));
        QCOMPARE(unsaved.size(), 2);
        // Saved, a retry sends nothing; nor does one of a key never bound.
        saves.retry("bio");
        saves.retry("nothing bound");
        QCOMPARE(gate.written.size(), 2);
    }

    // A bot's counts read leniently: a real is cut toward zero, text and reals out of range count
    // as missing.
    void botCountsReadLeniently_data()
    {
        // Raw JSON text, so a row can hold a number, a quoted string or null.
        QTest::addColumn<QByteArray>("count");
        QTest::addColumn<qint64>("read");
        QTest::newRow("a whole number") << QByteArray("7") << qint64(7);
        QTest::newRow("a real") << QByteArray("7.9") << qint64(7);
        // Cut toward zero, not rounded down, so -2.5 reads as -2 and not as -3.
        QTest::newRow("a negative real") << QByteArray("-2.5") << qint64(-2);
        QTest::newRow("text") << QByteArray(R"("7")") << qint64(0);
        QTest::newRow("past any count") << QByteArray("1e300") << qint64(0);
        // This would still fit a qint64, so the accepted range ends well before the type's own
        // limit.
        QTest::newRow("just past the range") << QByteArray("9.5e15") << qint64(0);
        QTest::newRow("missing") << QByteArray("null") << qint64(0);
    }
    void botCountsReadLeniently()
    {
        QFETCH(QByteArray, count);
        QFETCH(qint64, read);
        const Json bot{{"id", "b1"}, {"server_count", Json::parse(count.toStdString())}};
        QCOMPARE(user_settings::BotRow::fromJson(bot).serverCount, read);
    }

    // A write that throws counts as refused; a key bound anew does not hear the old chain.
    void throwingWriteRollsBack()
    {
        QStringList said;
        SettingSaves saves([&said](const QString &key, bool error) { said << (error ? "!" : "") + key; });
        QVariant shown;
        // No failure key is given, so the default message settings_save_failed is expected.
        saves.bind("ptt", false,
                   {.write = [](QVariant) -> QCoro::Task<bool> {
                        throw std::runtime_error("disk gone");
                        // Never reached, but it makes the lambda a coroutine: the exception is
                        // then carried by the task instead of leaving the call directly.
                        co_return true;
                    },
                    .show = [&shown](const QVariant &v) { shown = v; }});
        saves.change("ptt", true);
        // shown is an invalid value until show is called, so this waits for a real return to
        // false.
        QTRY_COMPARE(shown, QVariant(false));
        QCOMPARE(said, QStringList{"!settings_save_failed"});
    }
};

VEBRIN_TEST(TestSettingsRules)
#include "settings_rules_test.moc"
