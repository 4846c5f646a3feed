// The program's side of the global hot keys against the in-process native side.
#include "test_registry.h"

#include "await.h"
#include "hotkeys/hotkeys_fixture.h"
#include "log_capture.h"

#include "kit/hotkeys/hid_usage.h"
#include "core/base/clock.h"
#include "core/media/plugin/mic_gate.h"

using namespace hotkeys;

namespace {
// Page and usage are packed into one number: page 7 with usage 4 is 0x00070004, or 458756 in the
// JSON that the native side receives.
constexpr quint32 kKeyA = hid::usage(hid::kKeyboardPage, 0x04);
constexpr quint32 kKeyM = hid::usage(hid::kKeyboardPage, 0x10);
constexpr quint32 kKeyD = hid::usage(hid::kKeyboardPage, 0x07);

// Records what the key did to the microphone gate and the cue sounds.
struct RecordingGate final : media::MicGate
{
    // Opens and shuts share one list, so a test can check their order as well as their number.
    QStringList calls;
    QList<bool> cues;
    void setMicGateOpen(const QString &trackId, bool open, double gain) override
    {
        // Gives "mic-1:open:0.5" for an open and "mic-1:shut" for a shut, which leaves the gain
        // out. A gain of 1.0 is written as "1".
        calls << (open ? QStringLiteral("%1:open:%2").arg(trackId).arg(gain) : trackId + ":shut");
    }
    // Gives the fake native side two functions: one hands out this recorder as the gate, the other
    // notes a cue, true for key down and false for key up.
    PttGate hook()
    {
        return {[this] { return this; }, [this](bool down) { cues << down; }};
    }
};

// Push-to-talk has to be registered first, because its registration removes the keys registered
// before it. In another order the mute or deafen key would be lost.
void registerAll(PttHotkeys &keys, testsupport::KeyCounts &counts)
{
    testsupport::await(keys.registerPttHotKey(
        kKeyA, [&] { ++counts.pttDown; }, [&] { ++counts.pttUp; }));
    testsupport::await(keys.registerMuteHotKey(kKeyM, [&] { ++counts.mute; }));
    testsupport::await(keys.registerDeafenHotKey(kKeyD, [&] { ++counts.deafen; }));
}
} // namespace

// Runs the hot-key owner against a fake native side that records the calls sent to it and can
// press keys, send events or fail on request. Registrations go down to the fake, key events come
// back up through a receiver binding and end in the callbacks, which the tests count. The
// push-to-talk key also drives a microphone gate on the native side, watched here by a recorder.
// Further tests cover failures, the debug log, the late making of the native side and the end of
// the owner.
class TestPttHotkeys : public QObject
{
    Q_OBJECT
private slots:
    void registersThreeKeysAndPressesReachTheirHandlers()
    {
        testsupport::HotkeysFixture f;
        testsupport::KeyCounts counts;
        registerAll(f.keys, counts);

        QCOMPARE(f.fake->watched().size(), std::size_t(3));
        QCOMPARE(f.fake->watched().at(HotkeyAction::ptt), kKeyA);
        QCOMPARE(f.fake->watched().at(HotkeyAction::deafen), kKeyD);
        // Push-to-talk unregistered everything before its register.
        QCOMPARE(f.fake->methods(), (QStringList{"register", "register", "register"}));
        // The whole argument text is compared, so the names of the fields and the form of the key
        // code are fixed, not just their values.
        QCOMPARE(json::dumpText(f.fake->calls().front().arguments),
                 QStringLiteral(R"({"action":"ptt","keycode":458756})"));

        f.fake->press(kKeyA);
        f.fake->press(kKeyA); // auto-repeat: not passed on
        QCOMPARE(counts.pttDown, 1);
        f.fake->release(kKeyA);
        QCOMPARE(counts.pttUp, 1);

        // A held mute key toggles once; its release calls nothing.
        f.fake->press(kKeyM);
        // A repeated press without a release in between, which must not toggle mute a second time.
        f.fake->press(kKeyM);
        f.fake->release(kKeyM);
        f.fake->press(kKeyD);
        f.fake->release(kKeyD);
        QCOMPARE(counts.mute, 1);
        QCOMPARE(counts.deafen, 1);

        // A key nobody watches does nothing.
        f.fake->press(hid::usage(hid::kKeyboardPage, 0x05));
        // One call from each of the four callbacks so far, so the sum stays at 4 if the unwatched
        // key reached none of them.
        QCOMPARE(counts.pttDown + counts.pttUp + counts.mute + counts.deafen, 4);
    }

    void registeringPushToTalkAgainRemovesTheOtherKeys()
    {
        testsupport::HotkeysFixture f;
        testsupport::KeyCounts counts;
        registerAll(f.keys, counts);
        // Drops the three first registrations from the record, so the list below starts with the
        // second push-to-talk registration.
        f.fake->clearCalls();

        // The former mute key is now the push-to-talk key, which shows whether an old callback is
        // still tied to it. The release callback is left empty.
        testsupport::await(f.keys.registerPttHotKey(kKeyM, [&] { ++counts.pttDown; }, {}));
        // This time there is something to remove, so an unregister is sent ahead of the register,
        // unlike at the first registration.
        QCOMPARE(f.fake->methods(), (QStringList{"unregister", "register"}));
        QCOMPARE(f.fake->watched().size(), std::size_t(1));
        // The mute callback is gone: the old mute key's "muteEvent" finds nothing to call.
        f.fake->callProgram("muteEvent", Json{{"down", true}});
        f.fake->press(kKeyM);
        QCOMPARE(counts.mute, 0);
        // The press of the same key now counts for push-to-talk alone.
        QCOMPARE(counts.pttDown, 1);
        QCOMPARE(f.keys.currentRegistrations().size(), std::size_t(1));
    }

    void nativeCalls_data()
    {
        // A row holds an event as the native side would send it, the expected count of each
        // callback, and whether the call must fail.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("pttDown");
        QTest::addColumn<int>("pttUp");
        QTest::addColumn<int>("mute");
        QTest::addColumn<int>("deafen");
        QTest::addColumn<bool>("fails");
        QTest::newRow("key down") << "keyEvent"
                                  << R"({"down":true})" << 1 << 0 << 0 << 0 << false;
        QTest::newRow("key up") << "keyEvent"
                                << R"({"down":false})" << 0 << 1 << 0 << 0 << false;
        QTest::newRow("key without arguments is a release") << "keyEvent"
                                                            << "null" << 0 << 1 << 0 << 0 << false;
        // A missing or null "down" counts as a release, so a malformed event cannot leave the key
        // held. A value of another kind, such as the number 1 in the last row, is an error
        // instead.
        QTest::newRow("key with null down is a release") << "keyEvent"
                                                         << R"({"down":null})" << 0 << 1 << 0 << 0 << false;
        QTest::newRow("arguments not an object") << "keyEvent"
                                                 << "[true]" << 0 << 1 << 0 << 0 << false;
        QTest::newRow("mute press") << "muteEvent"
                                    << R"({"down":true})" << 0 << 0 << 1 << 0 << false;
        QTest::newRow("mute release does nothing") << "muteEvent"
                                                   << R"({"down":false})" << 0 << 0 << 0 << 0 << false;
        QTest::newRow("deafen press") << "deafenEvent"
                                      << R"({"down":true})" << 0 << 0 << 0 << 1 << false;
        // An unknown method is passed over without an error, unlike a bad argument.
        QTest::newRow("another method is ignored") << "volumeEvent"
                                                   << R"({"down":true})" << 0 << 0 << 0 << 0 << false;
        QTest::newRow("down of another kind fails") << "keyEvent"
                                                    << R"({"down":1})" << 0 << 0 << 0 << 0 << true;
    }
    void nativeCalls()
    {
        QFETCH(QString, method);
        QFETCH(QString, arguments);
        QFETCH(int, pttDown);
        QFETCH(int, pttUp);
        QFETCH(int, mute);
        QFETCH(int, deafen);
        QFETCH(bool, fails);
        testsupport::HotkeysFixture f;
        testsupport::KeyCounts counts;
        registerAll(f.keys, counts);

        bool failed = false;
        try {
            // Parsing the text "null" yields a JSON null, which stands for an event without
            // arguments.
            f.fake->callProgram(method, *json::parse(arguments.toUtf8()));
        } catch (const PttHookException &e) {
            // Another error code leaves the flag false, so the failing row passes with the
            // bad-arguments code alone.
            failed = e.code() == QLatin1String(kErrorBadArguments);
        }
        QCOMPARE(failed, fails);
        QCOMPARE(counts.pttDown, pttDown);
        QCOMPARE(counts.pttUp, pttUp);
        QCOMPARE(counts.mute, mute);
        QCOMPARE(counts.deafen, deafen);
        // A failed call keeps the binding: the next event still arrives.
        f.fake->callProgram("deafenEvent", Json{{"down", true}});
        // The row itself may have counted one already: after "deafen press" the expected count is
        // 2, after the other rows 1.
        QCOMPARE(counts.deafen, deafen + 1);
    }

    void unregisterIgnoresFailureAndForgetsEverything()
    {
        testsupport::HotkeysFixture f;
        testsupport::KeyCounts counts;
        registerAll(f.keys, counts);
        // Makes the coming unregister fail on the native side. The error must not come out of the
        // await below, and the state on this side has to be cleared all the same.
        f.fake->failNext("unregister", "broken");

        testsupport::await(f.keys.unregisterPttHotKey());
        QVERIFY(!f.fake->hasReceiver()); // binding dropped
        QVERIFY(f.keys.currentRegistrations().empty());
        // Even if the native side kept watching, nothing is called any more.
        f.fake->press(kKeyA);
        // The fake may still watch the key, but with the receiver gone the press has no way to the
        // callback.
        QCOMPARE(counts.pttDown, 0);

        // Without a binding nothing is sent; the next register makes a new binding.
        f.fake->clearCalls();
        testsupport::await(f.keys.unregisterPttHotKey());
        QVERIFY(f.fake->calls().empty());
        // A registration after the drop must work as the first one did, and the event below proves
        // that the new binding delivers.
        testsupport::await(f.keys.registerMuteHotKey(kKeyM, [&] { ++counts.mute; }));
        QVERIFY(f.fake->hasReceiver());
        f.fake->callProgram("muteEvent", Json{{"down", true}});
        QCOMPARE(counts.mute, 1);
    }

    void registerFailureReachesTheCaller_data()
    {
        // Two ways to fail: there is no global hook at all, or there is one and it refuses the key
        // with a code of its own.
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("code");
        QTest::newRow("no global hook (Wayland)") << false << QString(kErrorUnavailable);
        QTest::newRow("native side refuses") << true << QStringLiteral("denied");
    }
    void registerFailureReachesTheCaller()
    {
        QFETCH(bool, available);
        QFETCH(QString, code);
        testsupport::HotkeysFixture f;
        f.fake->setAvailable(available);
        // In the row without a hook no failure is scripted, so the error has to come from the
        // missing availability.
        if (available)
            f.fake->failNext("register", code);
        QCOMPARE(f.keys.globalHotKeysAvailable(), available);
        QString caught;
        try {
            testsupport::await(f.keys.registerPttHotKey(
                kKeyA, [] {}, [] {}));
        } catch (const PttHookException &e) {
            caught = e.code();
        }
        // If nothing was thrown the text is still empty and the comparison fails, so this also
        // proves that the error reached the caller.
        QCOMPARE(caught, code);
        // A refused key must not stay in the list of registrations.
        QVERIFY(f.keys.currentRegistrations().empty());
    }

    void pttTrack_data()
    {
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("sent");
        QTest::newRow("active") << true << R"({"trackId":"mic-1","gain":0.5,"cue":true})";
        QTest::newRow("inactive sends no track, same gain and cue")
            << false << R"({"trackId":"","gain":0.5,"cue":true})";
    }
    void pttTrack()
    {
        QFETCH(bool, active);
        QFETCH(QString, sent);
        testsupport::HotkeysFixture f;
        // The track name is passed in both rows. Leaving it out when inactive is the work of the
        // method under test.
        testsupport::await(f.keys.setPttMicTrack(QStringLiteral("mic-1"), active, true, 0.5));
        QCOMPARE(f.fake->methods(), QStringList{"setPttTrack"});
        QCOMPARE(json::dumpText(f.fake->calls().front().arguments), sent);
        QCOMPARE(f.fake->pttTrack().trackId, active ? QStringLiteral("mic-1") : QString());
        QVERIFY(f.fake->hasReceiver()); // it makes the binding too
    }

    void thePushToTalkKeyOpensTheTrackThroughTheGate_data()
    {
        // The last two columns are the expected records of gate calls and cues for one press, one
        // repeat and one release.
        QTest::addColumn<QString>("track");
        QTest::addColumn<bool>("cue");
        QTest::addColumn<QStringList>("gate");
        QTest::addColumn<QList<bool>>("cues");
        // The cue sounds twice, true for the press and false for the release. Without cue the gate
        // moves just the same.
        QTest::newRow("with cue") << "mic-1" << true << QStringList{"mic-1:open:0.5", "mic-1:shut"}
                                  << QList<bool>{true, false};
        QTest::newRow("without cue") << "mic-1" << false << QStringList{"mic-1:open:0.5", "mic-1:shut"} << QList<bool>{};
        QTest::newRow("no track: nothing opens, nothing sounds") << "" << true << QStringList{} << QList<bool>{};
    }
    void thePushToTalkKeyOpensTheTrackThroughTheGate()
    {
        QFETCH(QString, track);
        QFETCH(bool, cue);
        QFETCH(QStringList, gate);
        QFETCH(QList<bool>, cues);
        testsupport::HotkeysFixture f;
        testsupport::KeyCounts counts;
        RecordingGate recording;
        f.fake->setGate(recording.hook());
        registerAll(f.keys, counts);
        // The row without a track is sent as inactive, so its press still reaches the callback but
        // moves no gate.
        testsupport::await(f.keys.setPttMicTrack(track, !track.isEmpty(), cue, 0.5));
        f.fake->press(kKeyA);
        f.fake->press(kKeyA); // auto-repeat opens nothing more
        QCOMPARE(counts.pttDown, 1);
        f.fake->release(kKeyA);
        // One open followed by one shut: the repeated press must not add a second open.
        QCOMPARE(recording.calls, gate);
        QCOMPARE(recording.cues, cues);
        f.fake->press(kKeyM); // other keys leave the gate alone
        QCOMPARE(recording.calls.size(), gate.size());
    }

    void aHeldKeysGateFollowsTheTrack()
    {
        testsupport::HotkeysFixture f;
        testsupport::KeyCounts counts;
        RecordingGate recording;
        f.fake->setGate(recording.hook());
        registerAll(f.keys, counts);
        testsupport::await(f.keys.setPttMicTrack(QStringLiteral("mic-1"), true, false, 1.0));
        // The key stays down from here to the end of the test, so what the gate does afterwards
        // comes from changes of the track and from the unregistering.
        f.fake->press(kKeyA);
        // A new microphone (device switch) while held: the old one shuts, the new one opens.
        testsupport::await(f.keys.setPttMicTrack(QStringLiteral("mic-2"), true, false, 0.8));
        // A server mute while held: no track, the gate shuts.
        testsupport::await(f.keys.setPttMicTrack(QStringLiteral("mic-2"), false, false, 0.8));
        // The press opens mic-1, the new track shuts it and opens mic-2 with its own gain of 0.8,
        // and the inactive track shuts mic-2. The old track shuts before the new one opens, so two
        // are never open at once.
        QCOMPARE(recording.calls, (QStringList{"mic-1:open:1", "mic-1:shut", "mic-2:open:0.8", "mic-2:shut"}));
        // The key is still held, so the track opens as soon as it is active again, without a new
        // press.
        testsupport::await(f.keys.setPttMicTrack(QStringLiteral("mic-2"), true, false, 0.8));
        // Leaving voice unregisters the keys: a gate held open shuts with them.
        testsupport::await(f.keys.unregisterPttHotKey());
        // Skips the four entries checked above and looks at the reopening and the shut that the
        // unregistering caused.
        QCOMPARE(recording.calls.mid(4), (QStringList{"mic-2:open:0.8", "mic-2:shut"}));
    }

    void debugLog()
    {
        testsupport::HotkeysFixture f;
        testsupport::LogCapture log;

        // Removed first, because the environment the tests run in may already have it set.
        qunsetenv("VEBRIN_PTT_DEBUG");
        {
            // A separate owner in its own block, so it is gone before the next one is made on the
            // same fake.
            PttHotkeys quiet(f.fake);
            QVERIFY(!quiet.pttDebugEnabled());
            quiet.pttLog(QStringLiteral("quiet"));
        }
        QVERIFY(!log.contains(QStringLiteral("quiet")));

        qputenv("VEBRIN_PTT_DEBUG", "");
        PttHotkeys keys(f.fake);
        QVERIFY(keys.pttDebugEnabled());
        // Read once: removing the variable later changes nothing.
        qunsetenv("VEBRIN_PTT_DEBUG");
        QVERIFY(keys.pttDebugEnabled());
        testsupport::KeyCounts counts;
        testsupport::await(keys.registerPttHotKey(kKeyA, [&] { ++counts.pttDown; }, {}));
        // The press produces the log line looked for below, and its callback must run with logging
        // on as well.
        f.fake->press(kKeyA);
        QCOMPARE(counts.pttDown, 1);

        // Stamped with the local time of day to the millisecond.
        const QRegularExpression line(QStringLiteral(R"(\[PTT \d\d:\d\d:\d\d\.\d\d\d\] keyEvent down=true)"));
        // The captured lines are joined so that the pattern may match in any of them, and the
        // whole log is printed if it does not.
        QVERIFY2(line.match(log.lines().join('\n')).hasMatch(), qPrintable(log.lines().join('\n')));
    }

    // The native side is made when first needed, once; without one no key can be registered.
    void nativeSideIsMadeOnFirstUse()
    {
        testsupport::HotkeysFixture f;
        int made = 0;
        PttHotkeys keys;
        // The maker returns the fixture's fake, so the registration below can be checked on it.
        keys.setNativeMaker([&] {
            ++made;
            return f.fake;
        });
        // Setting the maker must not run it yet.
        QCOMPARE(made, 0);
        // Asking for availability already needs the native side, so the maker runs here. The
        // registration after it has to use the same one, which keeps the count at 1.
        QVERIFY(keys.globalHotKeysAvailable());
        testsupport::await(keys.registerMuteHotKey(kKeyM, [] {}));
        QCOMPARE(made, 1);
        QCOMPARE(f.fake->watched().at(HotkeyAction::mute), kKeyM);

        // An owner with neither a native side nor a maker reports that keys are unavailable, and a
        // registration fails with the matching code.
        PttHotkeys none;
        QVERIFY(!none.globalHotKeysAvailable());
        QString caught;
        try {
            testsupport::await(none.registerMuteHotKey(kKeyM, [] {}));
        } catch (const PttHookException &e) {
            caught = e.code();
        }
        QCOMPARE(caught, QString(kErrorUnavailable));
    }

    // Keys of an owner that is gone (its app context ended) call nothing, whatever the native side
    // still watches.
    void callbacksEndWithTheirOwner()
    {
        testsupport::HotkeysFixture f;
        testsupport::KeyCounts counts;
        // A separate owner on the heap, so it can be destroyed while the fake lives on in the
        // fixture.
        auto keys = std::make_unique<PttHotkeys>(f.fake);
        registerAll(*keys, counts);
        keys.reset();
        // Destroying the owner must take its receiver off the native side, or a later press would
        // call into an object that is gone.
        QVERIFY(!f.fake->hasReceiver());
        f.fake->press(kKeyA);
        f.fake->press(kKeyM);
        // Both keys were pressed after the end of the owner; callbacks still alive would have made
        // this 2.
        QCOMPARE(counts.pttDown + counts.mute, 0);
    }
};

VEBRIN_TEST(TestPttHotkeys)
#include "ptt_hotkeys_test.moc"
