// The voice tab, clicked offscreen over a table of devices and a scripted level tap on manual
// timers: the dropdowns, choices that are stored and handed to the call, refused writes that put
// the control back, the microphone test (meter colours, a stop while starting, monitoring), the
// keys (a cancelled rebind leaves them registered), and pictures in both palettes.
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include "core/settings/mic_test.h"
#include "core/settings/setting_saves.h"
#include "core/soundboard/clip_opt_out.h"
#include "core/context/session_context.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_palette.h"
#include "features/settings/voice_tab.h"
#include "features/settings/voice_widgets.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/hotkeys/fake_ptt_hook.h"
#include "kit/hotkeys/hotkey_bindings.h"
#include "kit/hotkeys/ptt_hotkeys.h"
#include "kit/hotkeys/rebind_key_dialog.h"
#include "screens.h"
#include "settings_fixture.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace std::chrono_literals;
using hotkeys::HotkeyAction;
using settingstest::device;
using testsupport::click;

class TestVoiceTab : public QObject, private settingstest::WindowFixture
{
    Q_OBJECT

    struct Told
    {
        QStringList inputs;
        QStringList outputs;
        QList<bool> monitoring;
        QList<bool> pushToTalk;
        QList<std::optional<qint64>> muteKeys;
        int profiles = 0;
    };
    std::shared_ptr<Told> told;

    VoiceTab *openVoice(QSize size = {1280, 900})
    {
        told = std::make_shared<Told>();
        SettingsInputs inputs;
        inputs.initialTab = QStringLiteral("voice");
        std::weak_ptr<Told> t = told;
        inputs.voice.onInputDeviceChanged = [t](const QString &id) {
            if (auto s = t.lock())
                s->inputs << id;
        };
        inputs.voice.onOutputDeviceChanged = [t](const QString &id) {
            if (auto s = t.lock())
                s->outputs << id;
        };
        inputs.voice.onMicMonitoringChanged = [t](bool on) {
            if (auto s = t.lock())
                s->monitoring << on;
        };
        inputs.voice.onPushToTalkChanged = [t](bool on) {
            if (auto s = t.lock())
                s->pushToTalk << on;
        };
        inputs.voice.onMuteKeyChanged = [t](std::optional<qint64> k) {
            if (auto s = t.lock())
                s->muteKeys << k;
        };
        inputs.voice.onInputProfileChanged = [t] {
            if (auto s = t.lock())
                ++s->profiles;
        };
        SettingsWindow *w = open(size, inputs);
        auto *tab = qobject_cast<VoiceTab *>(w->currentPage());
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
        devices->table = {
            device("mic-a", "Desk mic", "audioinput"),    device("mic-a", "Desk mic (again)", "audioinput"),
            device("", "Nameless", "audioinput"),         device("mic-b", "", "audioinput"),
            device("spk-a", "Headphones", "audiooutput"), device("cam-a", "Webcam", "videoinput")};
    }
    void cleanup()
    {
        stop();
        told.reset();
    }

    // An id listed twice shows once, an empty id not at all, an id without a label shows the id,
    // and a stored device that vanished shows Default while the stored id stays.
    void dropdownsFromTheTable()
    {
        QVERIFY(fx->prefs->setValue("setting.voice_input_device_id", Json("mic-gone")));
        QVERIFY(fx->prefs->setValue("setting.voice_output_device_id", Json("spk-a")));
        VoiceTab *tab = openVoice();
        QVERIFY(tab);
        QCOMPARE(texts(tab->inputDevices()), (QStringList{"Default", "Desk mic", "mic-b"}));
        QCOMPARE(tab->inputDevices()->currentData().toString(), QString());
        QCOMPARE(stored("voice_input_device_id"), std::optional<QString>("mic-gone"));
        QCOMPARE(texts(tab->outputDevices()), (QStringList{"Default", "Headphones"}));
        QCOMPARE(tab->outputDevices()->currentData().toString(), QStringLiteral("spk-a"));
    }

    void failedListingOffersDefaultOnly()
    {
        devices->failListing = true;
        VoiceTab *tab = openVoice();
        QCOMPARE(texts(tab->inputDevices()), QStringList{"Default"});
        QCOMPARE(texts(tab->outputDevices()), QStringList{"Default"});
    }

    // A choice is stored, made the device of the media stack and handed to the call; Default
    // removes the stored id and selects nothing.
    void choosingDevices()
    {
        VoiceTab *tab = openVoice();
        tab->chooseInput(QStringLiteral("mic-b"));
        QTRY_COMPARE(told->inputs, QStringList{"mic-b"});
        QCOMPARE(stored("voice_input_device_id"), std::optional<QString>("mic-b"));
        QCOMPARE(devices->selectedInputs, QStringList{"mic-b"});
        tab->chooseInput(QString());
        QTRY_COMPARE(told->inputs, (QStringList{"mic-b", ""}));
        QCOMPARE(stored("voice_input_device_id"), std::nullopt);
        QCOMPARE(devices->selectedInputs, QStringList{"mic-b"});

        // Default output with no system default: nothing selected, the call told "".
        tab->chooseOutput(QString());
        QTRY_COMPARE(told->outputs, QStringList{""});
        QVERIFY(devices->selectedOutputs.isEmpty());
        devices->defaultOutput = QStringLiteral("spk-a");
        tab->chooseOutput(QString());
        QTRY_COMPARE(devices->selectedOutputs, QStringList{"spk-a"});
    }

    // With writes refused, each control goes back to its old value and the status card says so;
    // the call is not told.
    void refusedWritesPutControlsBack_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("push to talk") << "ptt";
        QTest::newRow("beeps") << "beeps";
        QTest::newRow("profile") << "profile";
        QTest::newRow("microphone volume") << "volume";
        QTest::newRow("microphone") << "input";
    }
    // The consent to being clipped: switched on, it shows at once and is kept on the device with
    // the mark that the central service has yet to hear of it (this session reaches none).
    void clipConsentSwitch()
    {
        VoiceTab *tab = openVoice();
        QVERIFY(tab->clipConsentRow());
        // It reads as the voice tab's own switch and stands between the beeps and push to talk.
        QCOMPARE(tab->clipConsentRow()->titleText()->text(), QStringLiteral("Let others clip my voice"));
        QCOMPARE(
            tab->clipConsentRow()->subtitleText()->text(),
            QStringLiteral("Members in a call may keep the last 30 seconds of your voice to make a soundboard sound."));
        const auto top = [tab](QWidget *row) { return row->mapTo(tab, QPoint()).y(); };
        QVERIFY(top(tab->beepsRow()) < top(tab->clipConsentRow()));
        QVERIFY(top(tab->clipConsentRow()) < top(tab->pushToTalkRow()));
        QVERIFY(!tab->clipConsentRow()->value());
        click(tab->clipConsentRow()->toggle());
        QVERIFY(tab->clipConsentRow()->value());
        QCOMPARE(fx->session().clipConsent().allow().value(), std::optional<bool>(true));
        QTRY_COMPARE(stored("voice_allow_clip"), std::optional<QString>("true"));
        QTRY_COMPARE(stored("voice_allow_clip_unsynced"), std::optional<QString>("true"));
    }

    void refusedWritesPutControlsBack()
    {
        QFETCH(QString, control);
        VoiceTab *tab = openVoice();
        QVERIFY(breakStore());
        // A refused write may answer at once: the control is back before the click returns.
        if (control == "ptt") {
            click(tab->pushToTalkRow()->toggle());
            QTRY_VERIFY(!tab->saves().writing(QStringLiteral("voice_push_to_talk")));
            QVERIFY(!tab->pushToTalkRow()->value());
            QVERIFY(!tab->keyRow(HotkeyAction::ptt)->isVisibleTo(tab));
        } else if (control == "beeps") {
            click(tab->beepsRow()->toggle());
            QTRY_VERIFY(!tab->saves().writing(QStringLiteral("voice_mute_sounds_enabled")));
            QVERIFY(tab->beepsRow()->value());
        } else if (control == "profile") {
            click(tab->profileTile(QStringLiteral("studio")));
            QTRY_VERIFY(!tab->saves().writing(QStringLiteral("voice_input_profile")));
            QVERIFY(tab->profileTile(QStringLiteral("isolation_expensive"))->chosen());
            QVERIFY(!tab->profileTile(QStringLiteral("studio"))->chosen());
        } else if (control == "volume") {
            tab->inputVolume()->setValue(10);
            QTRY_VERIFY(!tab->saves().writing(QStringLiteral("voice_input_volume")));
            QCOMPARE(tab->inputVolume()->value(), 20);
            QCOMPARE(tab->inputPercent()->text(), QStringLiteral("100%"));
        } else {
            tab->chooseInput(QStringLiteral("mic-b"));
            QTRY_VERIFY(!tab->saves().writing(QStringLiteral("voice_input_device_id")));
            QCOMPARE(tab->inputDevices()->currentData().toString(), QString());
            QVERIFY(told->inputs.isEmpty());
        }
        SettingsWindow *w = window();
        QTRY_COMPARE(w->statusText(), i18n::tr(QStringLiteral("settings_save_failed")));
        QVERIFY(w->statusIsError());
        QVERIFY(told->pushToTalk.isEmpty());
        QCOMPARE(told->profiles, 0);
    }

    // The meter follows the played levels: primary up to 0.5, amber past it, red past 0.8.
    void meterColours_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("colour");
        QTest::newRow("0.3") << 0.3 << "primary";
        QTest::newRow("0.5") << 0.5 << "primary";
        QTest::newRow("0.6") << 0.6 << "amber";
        QTest::newRow("0.9") << 0.9 << "red";
        QTest::newRow("clamped 1.7") << 1.7 << "red";
    }
    void meterColours()
    {
        QFETCH(double, level);
        QFETCH(QString, colour);
        VoiceTab *tab = openVoice();
        levels->levels = {level};
        click(tab->testButton());
        QTRY_COMPARE(tab->micTest().phase(), user_settings::MicTest::Phase::running);
        QVERIFY(tab->meter()->isVisibleTo(tab));
        QVERIFY(tab->stopTestButton()->isVisibleTo(tab));
        QVERIFY(timers().fire(50ms));
        QCOMPARE(tab->meter()->level(), std::min(level, 1.0));
        const QColor expected = colour == "primary" ? AppColors::primary()
                                : colour == "amber" ? QColor(0xFFE8C98A)
                                                    : AppColors::danger();
        QCOMPARE(tab->meter()->fillColor(), expected);
    }

    // Starting tells the call that the user hears themselves; a stop while the capture is still
    // starting leaves no capture behind when it arrives, and the call never heard "true".
    void micTestStartAndStopWhileStarting()
    {
        VoiceTab *tab = openVoice();
        click(tab->testButton());
        QTRY_COMPARE(tab->micTest().phase(), user_settings::MicTest::Phase::running);
        QCOMPARE(told->monitoring, QList<bool>{true});
        QCOMPARE(levels->openCaptures, 1);
        click(tab->monitorButton());
        QCOMPARE(levels->monitoring, QList<bool>{false});
        QCOMPARE(told->monitoring, (QList<bool>{true, false}));
        click(tab->stopTestButton());
        QCOMPARE(levels->openCaptures, 0);
        QCOMPARE(told->monitoring, (QList<bool>{true, false})); // monitoring was off already

        told->monitoring.clear();
        levels->holdStart = true;
        click(tab->testButton());
        QCOMPARE(tab->micTest().phase(), user_settings::MicTest::Phase::starting);
        click(tab->stopTestButton());
        QCOMPARE(tab->micTest().phase(), user_settings::MicTest::Phase::idle);
        levels->release();
        QTRY_COMPARE(levels->starts, 2);
        QCoreApplication::processEvents();
        QCOMPARE(levels->openCaptures, 0);
        QVERIFY(told->monitoring.isEmpty());
        QVERIFY(!tab->meter()->isVisibleTo(tab));
    }

    // Closing the window stops a running test and gives the call its microphone back.
    void closingStopsTheTest()
    {
        VoiceTab *tab = openVoice();
        click(tab->testButton());
        QTRY_COMPARE(levels->openCaptures, 1);
        window()->close();
        QTRY_VERIFY(!window());
        QCOMPARE(levels->openCaptures, 0);
        QCOMPARE(told->monitoring, (QList<bool>{true, false}));
    }

    // A cancelled rebind puts the keys back; an unbind removes both values and tells the call.
    void keysAfterRebindAndUnbind()
    {
        auto fake = std::make_shared<hotkeys::FakePttHook>();
        hotkeys::PttHotkeys &keys = hotkeys::globalHotkeys(fx->app());
        keys.setNative(fake);
        QVERIFY(hotkeys::storeHotkey(fx->app().preferences(), HotkeyAction::mute, Qt::Key_F8, 0x41));
        testsupport::await(keys.registerMuteHotKey(0x41, [] {}));
        VoiceTab *tab = openVoice();
        QCOMPARE(tab->keyChip(HotkeyAction::mute), QStringLiteral("F8"));
        QVERIFY(!tab->keyRow(HotkeyAction::ptt)->isVisibleTo(tab)); // push-to-talk is off
        QCOMPARE(tab->keyChip(HotkeyAction::deafen), i18n::tr(QStringLiteral("settings_not_bound")));
        QVERIFY(!tab->unbindButton(HotkeyAction::deafen)->isVisibleTo(tab));

        click(tab->rebindButton(HotkeyAction::mute));
        hotkeys::RebindKeyDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = root->findChild<hotkeys::RebindKeyDialog *>()));
        QTRY_VERIFY(keys.currentRegistrations().empty()); // lifted while the dialog is open
        click(dialog->cancelButton());
        QTRY_COMPARE(int(keys.currentRegistrations().size()), 1);
        QCOMPARE(keys.currentRegistrations().front().keycode, 0x41u);
        QVERIFY(told->muteKeys.isEmpty());

        click(tab->unbindButton(HotkeyAction::mute));
        QTRY_COMPARE(told->muteKeys, QList<std::optional<qint64>>{std::nullopt});
        QVERIFY(hotkeys::storedHotkey(fx->app().preferences(), HotkeyAction::mute).isEmpty());
        QCOMPARE(tab->keyChip(HotkeyAction::mute), i18n::tr(QStringLiteral("settings_not_bound")));
    }

    // Every word of the tab shows: a profile's description wraps instead of being cut, and a
    // hidden key row (push to talk while it is off) leaves no empty row in its group.
    void everyWordShowsAndNoRowStandsEmpty()
    {
        VoiceTab *tab = openVoice(QSize(1280, 900));
        for (const char *profile : {"isolation_expensive", "isolation_simple", "studio"}) {
            ChoiceTile *tile = tab->profileTile(QString::fromLatin1(profile));
            QVERIFY(tile);
            QCOMPARE(
                tile->descriptionLines().join(QLatin1Char(' ')),
                i18n::tr(QStringLiteral("voice_profile_") + QString::fromLatin1(profile) + QStringLiteral("_desc")));
        }
        auto *group = qobject_cast<SettingsGroup *>(tab->keyRow(HotkeyAction::mute)->parentWidget()->parentWidget());
        QVERIFY(group);
        const auto shownRows = [group] {
            int shown = 0;
            for (QWidget *row : group->rows()) {
                if (row->parentWidget()->isHidden() != row->isHidden())
                    return -1; // a row's cell stands without it
                shown += row->isHidden() ? 0 : 1;
            }
            return shown;
        };
        testsupport::saveLive(QStringLiteral("settings-voice-keys"), group);
        QCOMPARE(shownRows(), 2);
        QCOMPARE(group->dividerCount(), 1);
        auto *ptt = tab->findChild<SettingsToggleRow *>(QStringLiteral("voice_push_to_talk"));
        QVERIFY(ptt);
        ptt->toggle()->click();
        QTRY_COMPARE(shownRows(), 3);
        QCOMPARE(group->dividerCount(), 2);
    }

    void pictures()
    {
        AppearanceHost &host = testsupport::screensHost();
        for (const bool narrow : {false, true}) {
            VoiceTab *tab = openVoice(narrow ? QSize(480, 900) : QSize(1280, 900));
            levels->levels = {0.62};
            click(tab->testButton());
            QTRY_COMPARE(tab->micTest().phase(), user_settings::MicTest::Phase::running);
            QVERIFY(timers().fire(50ms));
            for (const bool light : {false, true}) {
                host.applyPalette(paletteFor(AppThemeType::black, light));
                QApplication::processEvents();
                const QImage image = window()->grab().toImage();
                QVERIFY(image.save(QDir(testsupport::screensDir())
                                       .filePath(QStringLiteral("settings-voice-%1-%2.png")
                                                     .arg(narrow ? "narrow" : "wide", light ? "light" : "dark"))));
            }
            root.reset();
        }
    }
};

VEBRIN_TEST(TestVoiceTab)
#include "voice_tab_test.moc"
