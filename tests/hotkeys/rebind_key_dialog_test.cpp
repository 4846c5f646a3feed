// The rebind dialog as a user meets it: press a key, get refused, cancel; and the global keys
// that are lifted while it is open and put back when it closes.
#include "test_context.h"
#include "test_registry.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>

#include "await.h"
#include "hotkeys/hotkeys_fixture.h"
#include "manual_timers.h"
#include "screens.h"

#include "kit/hotkeys/hid_usage.h"
#include "kit/hotkeys/rebind_key_dialog.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"

using namespace hotkeys;

namespace {
// A usage packs the page into the upper 16 bits and the key's id into the lower: page 7 and id
// 0x04 give 0x00070004.
constexpr quint32 kKeyARebindKeyDialog = hid::usage(hid::kKeyboardPage, 0x04);
constexpr quint32 kKeyMRebindKeyDialog = hid::usage(hid::kKeyboardPage, 0x10);
constexpr quint32 kKeyF8 = hid::usage(hid::kKeyboardPage, 0x41);
constexpr quint32 kEscape = hid::usage(hid::kKeyboardPage, 0x29);
// X keycodes are the evdev codes plus 8: F8 is 66 + 8 = 74, Escape 1 + 8 = 9.
constexpr int kXKeycodeF8 = 74;
constexpr int kXKeycodeEscape = 9;

// A key event as the X11 and Wayland platforms deliver it: with the key's native scan code.
void pressKey(QWidget *target, Qt::Key key, int scanCode, bool autoRepeat = false)
{
    // Built by hand because the scan code has to be set; sendEvent delivers synchronously, so the
    // event can live on the stack.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, quint32(scanCode), 0, 0, QString(), autoRepeat);
    QApplication::sendEvent(target, &press);
    if (!autoRepeat) {
        // The press may already have closed the dialog. The release still has a live target
        // because WA_DeleteOnClose deletes through the event loop, not inside sendEvent. A repeat
        // gets no release, as its key is still held.
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, quint32(scanCode), 0, 0);
        QApplication::sendEvent(target, &release);
    }
}

// Written by the dialog's callback, so it must outlive the dialog. A count of 0 means nothing was
// chosen, and a count above 1 would show a key reported twice.
struct Picked
{
    int keyId = 0;
    quint32 physical = 0;
    int count = 0;
};

// Shows the dialog and waits until it has the keyboard focus.
RebindKeyDialog *openDialog(PttHotkeys &keys, KeyValidator validate, Picked *picked)
{
    auto *dialog = new RebindKeyDialog(testsupport::app().timers(), testsupport::app().preferences(), keys,
                                       QStringLiteral("Mute key"), QStringLiteral("Cancel"), std::move(validate),
                                       [picked](int keyId, quint32 physical) {
                                           picked->keyId = keyId;
                                           picked->physical = physical;
                                           ++picked->count;
                                       });
    // The dialog owns itself from here on. Callers hold it in a QPointer, which turns null on
    // deletion, and wait for that with QTRY_VERIFY.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    dialog->activateWindow();
    // Without an active window the dialog gets no keyboard focus and the focusWidget() checks
    // would fail; a timeout only warns, so the log explains such a failure.
    if (!QTest::qWaitForWindowActive(dialog))
        qWarning("dialog window did not become active");
    return dialog;
}
} // namespace

class TestRebindKeyDialog : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test and data row, so texts compared with i18n::tr do not depend on the
    // language an earlier test left behind.
    void init() { i18n::setLanguage(QStringLiteral("en")); }

    void picksTheFirstPressIgnoringRepeats_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("scanCode");
        QTest::addColumn<quint32>("physical");
        // The rows trace scan code to usage: 74 becomes 0x00070041 and 9 becomes 0x00070029. Scan
        // code 0 has no usage, so the key is still picked by its Qt code, with physical 0.
        QTest::newRow("F8") << int(Qt::Key_F8) << kXKeycodeF8 << kKeyF8;
        QTest::newRow("Escape binds Escape") << int(Qt::Key_Escape) << kXKeycodeEscape << kEscape;
        QTest::newRow("no native scan code") << int(Qt::Key_F8) << 0 << 0u;
    }
    void picksTheFirstPressIgnoringRepeats()
    {
        QFETCH(int, key);
        QFETCH(int, scanCode);
        QFETCH(quint32, physical);
        testsupport::HotkeysFixture f;
        Picked picked;
        QList<int> validated;
        QPointer<RebindKeyDialog> dialog = openDialog(
            f.keys,
            [&](int keyId) {
                validated << keyId;
                return std::optional<QString>();
            },
            &picked);
        // Focus sits on the dialog itself and not on its Cancel button; otherwise the button would
        // see the keys first.
        QCOMPARE(QApplication::focusWidget(), dialog.data());

        // Release of a key held from before, a key Qt cannot name and a repeat: all ignored.
        QKeyEvent staleRelease(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, 38, 0, 0);
        QApplication::sendEvent(dialog, &staleRelease);
        pressKey(dialog, Qt::Key_unknown, 200);
        pressKey(dialog, Qt::Key(key), scanCode, /*autoRepeat=*/true);
        // The validator is the first thing a candidate key meets, so an empty list proves that
        // none of the three events was taken for one.
        QVERIFY(validated.isEmpty());

        pressKey(QApplication::focusWidget(), Qt::Key(key), scanCode);
        // One entry although pressKey also sent a release: the press alone decides.
        QCOMPARE(validated, QList<int>{key});
        QCOMPARE(picked.count, 1);
        QCOMPARE(picked.keyId, key);
        QCOMPARE(picked.physical, physical);
        QTRY_VERIFY(!dialog);
    }

    void keysNeverReachTheCancelButton()
    {
        testsupport::HotkeysFixture f;
        Picked picked;
        // With an empty validator there is nothing to refuse a key, so the first press is
        // accepted.
        QPointer<RebindKeyDialog> dialog = openDialog(f.keys, {}, &picked);
        // Space and Enter through the window, as typed: they are candidates, not button presses.
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Space);
        // Had Space clicked the focused button, the dialog would have been cancelled and keyId
        // would still be 0.
        QCOMPARE(picked.keyId, int(Qt::Key_Space));
        // keyClick processes events, so the dialog may already be deleted here; a null pointer
        // then counts as accepted.
        QCOMPARE(dialog ? dialog->result() : int(QDialog::Accepted), int(QDialog::Accepted));
        QTRY_VERIFY(!dialog);
    }

    void refusedKeyShowsReasonForFourSeconds()
    {
        testsupport::HotkeysFixture f;
        testsupport::ManualTimers timers;
        Picked picked;
        QPointer<RebindKeyDialog> dialog = openDialog(
            f.keys,
            [](int keyId) {
                // A returned text refuses the key and becomes the error shown; nullopt lets the
                // key through.
                return keyId == Qt::Key_M ? std::optional<QString>(QStringLiteral("Already used for mute"))
                                          : std::nullopt;
            },
            &picked);

        pressKey(dialog, Qt::Key_M, 58);
        // A refused key leaves the dialog open, and the lines below dereference the pointer.
        QVERIFY(dialog);
        QCOMPARE(dialog->errorText(), QStringLiteral("Already used for mute"));
        QCOMPARE(picked.count, 0);
        QCOMPARE(timers.started().back(), RebindKeyDialog::kErrorShownFor);
        // Fires the pending timer by hand, so the test does not sit through the real delay. Only
        // the message goes away; the dialog stays up.
        QVERIFY(timers.fireNext());
        QVERIFY(dialog->errorText().isEmpty());
        QVERIFY(dialog->isVisible());

        // A refusal does not use up the dialog: the next acceptable key is picked as usual.
        pressKey(dialog, Qt::Key_F8, kXKeycodeF8);
        QCOMPARE(picked.keyId, int(Qt::Key_F8));
        QTRY_VERIFY(!dialog);
    }

    void cancelClosesWithoutChoice()
    {
        testsupport::HotkeysFixture f;
        Picked picked;
        // The call returns while the dialog is still open, and the result is awaited after the
        // click. Awaiting it here would block, with nobody to press Cancel.
        auto running = showRebindKeyDialog(
            testsupport::app().timers(), testsupport::app().preferences(), f.keys, nullptr,
            QStringLiteral("Cancel"), {}, [&](int, quint32) { ++picked.count; }, QStringLiteral("Deafen key"));
        RebindKeyDialog *dialog = nullptr;
        // The assignment sits inside the macro so that each retry looks again, since the dialog
        // may appear only after events have run.
        QTRY_VERIFY((dialog = qobject_cast<RebindKeyDialog *>(QApplication::activeModalWidget())));
        QVERIFY(dialog->isModal());
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        testsupport::await(std::move(running)); // completes once the dialog is gone
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(picked.count, 0);
    }

    // Closing the dialog, with a key or without, puts the global keys back; the newly picked key
    // replaces the old one.
    void globalKeysComeBackWhenTheDialogCloses_data()
    {
        // After a pick the mute action must carry F8, both in the hook and in the preferences;
        // after a cancel it must still carry M in both.
        QTest::addColumn<bool>("pick");
        QTest::addColumn<quint32>("muteKeyAfter");
        QTest::newRow("picked") << true << kKeyF8;
        QTest::newRow("cancelled") << false << kKeyMRebindKeyDialog;
    }
    void globalKeysComeBackWhenTheDialogCloses()
    {
        QFETCH(bool, pick);
        QFETCH(quint32, muteKeyAfter);
        testsupport::HotkeysFixture f;
        // Stored as well as registered below, because the cancelled row reads the M binding back
        // from the preferences at the end.
        QVERIFY(storeHotkey(testsupport::app().preferences(), HotkeyAction::mute, Qt::Key_M, kKeyMRebindKeyDialog));
        testsupport::KeyCounts counts;
        // Push-to-talk is not the key being rebound; it is here to show that the other
        // registrations are lifted and restored too.
        testsupport::await(f.keys.registerPttHotKey(
            kKeyARebindKeyDialog, [&] { ++counts.pttDown; }, [&] { ++counts.pttUp; }));
        testsupport::await(f.keys.registerMuteHotKey(kKeyMRebindKeyDialog, [&] { ++counts.mute; }));

        auto running = rebindHotkey(testsupport::app().timers(), testsupport::app().preferences(), f.keys,
                                    nullptr, HotkeyAction::mute);
        RebindKeyDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<RebindKeyDialog *>(QApplication::activeModalWidget())));
        QCOMPARE(dialog->windowTitle(), i18n::tr("mute_key"));
        // Lifted while the user picks: a bound key does not act.
        QVERIFY(f.fake->watched().empty());
        f.fake->press(kKeyMRebindKeyDialog);
        QCOMPARE(counts.mute, 0);

        if (pick)
            pressKey(dialog, Qt::Key_F8, kXKeycodeF8);
        else
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        // The result tells whether a key was chosen: true for F8, false for Cancel.
        QCOMPARE(testsupport::await(std::move(running)), pick);

        // The keys may return a little after the dialog's result, hence the retry. Waiting for
        // both entries also keeps the at() lookups below from throwing.
        QTRY_COMPARE(f.fake->watched().size(), std::size_t(2));
        QCOMPARE(f.fake->watched().at(HotkeyAction::ptt), kKeyARebindKeyDialog);
        QCOMPARE(f.fake->watched().at(HotkeyAction::mute), muteKeyAfter);
        QCOMPARE(storedHotkey(testsupport::app().preferences(), HotkeyAction::mute).physicalKeyCode,
                 std::optional<qint64>(muteKeyAfter));
        // The callbacks came back with the keys.
        f.fake->press(muteKeyAfter);
        f.fake->press(kKeyARebindKeyDialog);
        f.fake->release(kKeyARebindKeyDialog);
        // Exactly 1: the press made while the keys were lifted was dropped, not queued for later.
        QCOMPARE(counts.mute, 1);
        QCOMPARE(counts.pttDown, 1);
        QCOMPARE(counts.pttUp, 1);
    }

    // Closing restores the lifted keys only if nobody changed the registrations meanwhile;
    // otherwise a key the shell had given up would come back to life.
    void newerRegistrationWhileOpenIsKept()
    {
        testsupport::HotkeysFixture f;
        testsupport::KeyCounts counts;
        testsupport::await(f.keys.registerMuteHotKey(kKeyMRebindKeyDialog, [&] { ++counts.mute; }));
        Picked picked;
        QPointer<RebindKeyDialog> dialog = openDialog(f.keys, {}, &picked);
        // The voice session ended meanwhile and the shell unregistered the keys itself.
        testsupport::await(f.keys.unregisterPttHotKey());
        dialog->reject();
        QTRY_VERIFY(!dialog);
        // Gives a restore queued by the closing dialog the chance to run, so that the empty checks
        // below cannot pass merely by being early.
        QCoreApplication::processEvents();
        QVERIFY(f.fake->watched().empty());
        QVERIFY(f.keys.currentRegistrations().empty());
    }

    void storedBindings()
    {
        testsupport::HotkeysFixture f;
        // Relies on preferences that hold no push-to-talk binding yet.
        QVERIFY(storedHotkey(testsupport::app().preferences(), HotkeyAction::ptt).isEmpty());
        QVERIFY(storeHotkey(testsupport::app().preferences(), HotkeyAction::ptt, Qt::Key_F8, kKeyF8));
        QCOMPARE(testsupport::app().preferences().string("setting.voice_ptt_key_id").value_or(QString()),
                 QString::number(Qt::Key_F8));
        // Kept as decimal text: 0x00070041 is 7 * 65536 + 65 = 458817.
        QCOMPARE(testsupport::app().preferences().string("setting.voice_ptt_physical_key_code").value_or(QString()),
                 QStringLiteral("458817"));
        // A key without a known physical code does not keep the previous key's code.
        QVERIFY(storeHotkey(testsupport::app().preferences(), HotkeyAction::ptt, Qt::Key_F9, 0));
        QCOMPARE(storedHotkey(testsupport::app().preferences(), HotkeyAction::ptt).keyId,
                 std::optional<qint64>(Qt::Key_F9));
        QVERIFY(!storedHotkey(testsupport::app().preferences(), HotkeyAction::ptt).physicalKeyCode);
        // Unparsable text reads as none.
        QVERIFY(testsupport::app().preferences().setValue("setting.voice_deafen_physical_key_code", Json("F8")));
        QVERIFY(!storedHotkey(testsupport::app().preferences(), HotkeyAction::deafen).physicalKeyCode);
        // Clearing removes the key id as well, which was still set to F9 at this point.
        QVERIFY(clearHotkey(testsupport::app().preferences(), HotkeyAction::ptt));
        QVERIFY(storedHotkey(testsupport::app().preferences(), HotkeyAction::ptt).isEmpty());
    }

    void waylandNoteAndScreens()
    {
        testsupport::HotkeysFixture f;
        // Each screen's dialog keeps its own keys: the dialog reads them as it paints.
        std::vector<std::unique_ptr<PttHotkeys>> keys;
        // Returns a factory that builds the dialog when saveScreens asks for it. The flags are
        // captured by value, since the outer call has returned by then.
        const auto make = [&keys](bool available, bool refused) {
            return [&keys, available, refused] {
                auto fake = std::make_shared<FakePttHook>();
                fake->setAvailable(available);
                // Held by unique_ptr so that growth of the vector does not move a PttHotkeys that
                // an earlier dialog still refers to.
                keys.push_back(std::make_unique<PttHotkeys>(fake));
                // This validator refuses every key, so the empty pick callback is never reached.
                auto *dialog = new RebindKeyDialog(testsupport::app().timers(), testsupport::app().preferences(),
                                                   *keys.back(), i18n::tr("push_to_talk_key"), i18n::tr("cancel"),
                                                   [](int) { return std::optional<QString>("That key is taken"); }, {});
                if (refused)
                    pressKey(dialog, Qt::Key_M, 58);
                return static_cast<QWidget *>(dialog);
            };
        };
        const auto plain = testsupport::saveScreens(QStringLiteral("rebind-key-dialog"), make(true, false));
        const auto wayland = testsupport::saveScreens(QStringLiteral("rebind-key-dialog-wayland"), make(false, true));
        // The note on a desktop without global keys makes the dialog taller.
        QVERIFY(wayland.dark.height() > plain.dark.height());
        // Different pictures show that the dialog follows the theme.
        QVERIFY(plain.dark != plain.light);
    }
};

VEBRIN_TEST(TestRebindKeyDialog)
#include "rebind_key_dialog_test.moc"
