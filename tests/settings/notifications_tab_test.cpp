// The notifications tab over the scripted central service on manual timers: the master switch
// locks the other four without changing them, a refused change goes back to the last value that
// held, a failed load keeps the account's switches locked with a retry, the sound volume is stored
// when let go and plays a sample, the own call sound's size and name rules, and pictures of the tab
// in both palettes and layouts.
#include <QComboBox>
#include <QDir>
#include <QGraphicsEffect>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include "core/settings/setting_saves.h"
#include "core/settings/voice_values.h"
#include "core/sound/call_sounds.h"
#include "core/sound/sound_notification_service.h"
#include "core/theme/theme_palette.h"
#include "features/settings/call_sounds_section.h"
#include "features/settings/notifications_tab.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/settings/settings_row.h"
#include "screens.h"
#include "settings_fixture.h"
#include "test_registry.h"
#include "ui_input.h"

using testpeer::Reply;
using testsupport::click;

namespace {

// Drives the notifications tab inside a real settings window and checks three places after an
// action: the widgets, the requests the scripted peer received and the stored preferences. init()
// signs in, swaps in a recording sound sink and scripts good answers; a test that needs a refusal
// replaces a route before it opens the tab, because the tab reads on opening. openLoaded() then
// waits for the reads, and clicks or section calls start the change. Writes finish later, so their
// results are awaited with QTRY macros, while plain compares check what must hold at once. The
// keys listed here are the rows that the master switch, push_all, locks.
const QStringList kLockedByMaster{QStringLiteral("push_direct_messages"), QStringLiteral("push_channel_messages"),
                        QStringLiteral("push_friend_requests"), QStringLiteral("push_voice_waiting")};

// The sounds the tab plays: the player's name and the volume.
class NotificationSoundSink final : public SoundSink
{
public:
    // Filled together with volumes, so the same index in both lists describes one play.
    QStringList players;
    QList<double> volumes;
    int stops = 0;
    // Only records the call, so a test makes no noise and can count the samples.
    void play(const QString &player, const sounds::SoundSource &, double volume, bool) override
    {
        players << player;
        volumes << volume;
    }
    void stop(const QString &) override { ++stops; }
};

} // namespace

class TestNotificationsTab : public QObject, private settingstest::WindowFixture
{
    Q_OBJECT

    std::shared_ptr<NotificationSoundSink> sink;

    // Null when no window opened or when its current page is another tab. The reads may still be
    // under way on return.
    NotificationsTab *openNotifications(QSize size = {1280, 900})
    {
        SettingsInputs inputs;
        inputs.initialTab = QStringLiteral("notifications");
        SettingsWindow *w = open(size, inputs);
        return w ? qobject_cast<NotificationsTab *>(w->currentPage()) : nullptr;
    }
    // Waits up to five seconds for both the tab and its call sounds section. The result of the
    // wait is dropped on purpose: after a timeout the tab is returned as it is, and the checks of
    // the calling test report the state.
    NotificationsTab *openLoaded(QSize size = {1280, 900})
    {
        NotificationsTab *tab = openNotifications(size);
        if (tab)
            (void)QTest::qWaitFor([tab] { return !tab->loading() && !tab->callSounds()->loading(); }, 5000);
        return tab;
    }
    // A row counts as dimmed only with an opacity effect at one half; a row without an effect, or
    // with one at another opacity, does not.
    bool dimmed(QWidget *row) const
    {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(row->graphicsEffect());
        return effect && qFuzzyCompare(effect->opacity(), 0.5);
    }
    // A setting of this device as stored.
    std::optional<QString> pref(const char *key) const
    {
        // Nothing stored gives nullopt, which differs from a stored default; the volume test
        // relies on this to show that dragging writes nothing.
        return fx->prefs->string(QStringLiteral("setting.") + QString::fromLatin1(key));
    }
    // Asks the sounds' own store and not the section, so a test can tell that a refused file left
    // nothing behind there either.
    std::optional<QString> storedCustomName() { return testsupport::await(fx->app().callSounds().customName()); }
    // A body that does not parse becomes a null value instead of being skipped, so it still counts
    // in the size and fails a comparison of its content.
    QList<Json> settingPuts() const
    {
        QList<Json> bodies;
        for (const testpeer::Request &r : peer->requests("PUT", "/settings"))
            bodies << json::parse(r.body).value_or(Json());
        return bodies;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        // When this fails, Qt Test does not run the test function, so no test works on a session
        // that never started.
        QVERIFY(start());
        sink = std::make_shared<NotificationSoundSink>();
        // Must come before a window opens, so that the first sample already reaches the recording
        // sink.
        fx->app().sounds().setSink(sink);
        // Only push_friend_requests is listed as off; the other push keys are absent and the tab
        // shows them as on. The unrelated key must not disturb the reading.
        peer->route("GET", "/settings",
                    Reply::json(200, R"({"data":[{"key":"push_friend_requests","value":"false"},
                                                 {"key":"unrelated","value":"false"}]})"));
        peer->route("GET", "/profiles/me", Reply::json(200, R"({"id":"me","username":"ada","calls_enabled":false})"));
        peer->route("PUT", "/settings", Reply::json(200, "{}"));
        // Switching the master on again deletes the stored setting instead of writing "true", so
        // this route is needed beside the PUT.
        peer->route("DELETE", "/settings/push_all", Reply::empty(204));
    }
    // Qt Test runs this after a failed test too, so a check that returned early leaves no window
    // or session to the next one.
    void cleanup()
    {
        stop();
        sink.reset();
    }

    // Off, the master switch dims and locks the four others, which keep showing their own values;
    // on again, they can be switched with the same values.
    void masterSwitchLocksTheOthers()
    {
        NotificationsTab *tab = openLoaded();
        // isVisibleTo() asks whether the widget would show if the tab did, so the answer does not
        // depend on the tab itself being visible.
        QVERIFY(!tab->failure()->isVisibleTo(tab));
        QVERIFY(!tab->pushRow(QStringLiteral("push_friend_requests"))->value());
        QVERIFY(tab->pushRow(QStringLiteral("push_direct_messages"))->value());
        QVERIFY(!tab->callsRow()->value());

        click(tab->pushRow(QStringLiteral("push_all"))->toggle());
        QTRY_COMPARE(settingPuts().size(), 1);
        // The value travels as the text "false", not as a JSON boolean. The extra parentheses keep
        // the commas within the braces from splitting the macro's arguments.
        QCOMPARE(settingPuts().first(), (Json{{"key", "push_all"}, {"value", "false"}}));
        for (const QString &key : kLockedByMaster) {
            SettingsToggleRow *row = tab->pushRow(key);
            QVERIFY2(!row->isEnabled() && dimmed(row), qPrintable(key));
            // A click on a locked row must change nothing: push_friend_requests stays off, as the
            // server said, and the three others stay on.
            click(row->toggle());
            QCOMPARE(row->value(), key != QLatin1String("push_friend_requests"));
        }
        // The master stays usable, or there would be no way to unlock the rest.
        QVERIFY(!dimmed(tab->pushRow(QStringLiteral("push_all"))));
        QCOMPARE(settingPuts().size(), 1); // the locked rows sent nothing

        click(tab->pushRow(QStringLiteral("push_all"))->toggle());
        QTRY_COMPARE(peer->count("DELETE", "/settings/push_all"), 1);
        // The values must be the ones from before the lock, so push_friend_requests comes back off
        // and is not switched on along with the master.
        for (const QString &key : kLockedByMaster) {
            QVERIFY(tab->pushRow(key)->isEnabled() && !dimmed(tab->pushRow(key)));
            QCOMPARE(tab->pushRow(key)->value(), key != QLatin1String("push_friend_requests"));
        }
    }

    // A refused change returns to the last value that held, after quick taps too, and says so.
    void refusedChangeGoesBack_data()
    {
        // Holds a push key, or "calls" for the incoming calls row, which is no push row and is
        // saved through the profile.
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("taps");
        QTest::newRow("master, one tap") << QStringLiteral("push_all") << 1;
        // An odd number of taps leaves the control on the opposite value. The master loads as on,
        // so three taps show off, on, off, and the refusal must bring it back to on.
        QTest::newRow("master, three quick taps") << QStringLiteral("push_all") << 3;
        QTest::newRow("direct messages") << QStringLiteral("push_direct_messages") << 1;
        QTest::newRow("incoming calls, one tap") << QStringLiteral("calls") << 1;
        QTest::newRow("incoming calls, three quick taps") << QStringLiteral("calls") << 3;
    }
    void refusedChangeGoesBack()
    {
        QFETCH(QString, row);
        QFETCH(int, taps);
        // Only the writes are refused; the GET routes from init() still answer, so the tab loads
        // normally.
        peer->route("PUT", "/settings", Reply::json(503, R"({"error":"down"})"));
        peer->route("PATCH", "/profiles/me", Reply::json(503, R"({"error":"down"})"));
        NotificationsTab *tab = openLoaded();
        SettingsToggleRow *control = row == QLatin1String("calls") ? tab->callsRow() : tab->pushRow(row);
        const bool before = control->value();
        for (int i = 0; i < taps; ++i)
            click(control->toggle());
        // Checked without waiting: the control follows the taps at once, before an answer is in.
        // With three taps, 3 % 2 is 1, so the opposite of the start value is expected.
        QCOMPARE(control->value(), taps % 2 ? !before : before);
        QTRY_COMPARE(window()->statusText(), i18n::tr(QStringLiteral("action_failed")));
        QVERIFY(window()->statusIsError());
        // The calls row is saved under calls_enabled, a push row under its own key. The value is
        // compared only once no write of that key is running.
        QTRY_VERIFY(!tab->saves().writing(row == QLatin1String("calls") ? QStringLiteral("calls_enabled") : row));
        QCOMPARE(control->value(), before);
        // At least one, not exactly three: quick taps are merged while a write is running, so
        // their number does not give the number of requests.
        if (row == QLatin1String("calls"))
            QVERIFY(peer->count("PATCH", "/profiles/me") >= 1);
    }

    // A failed read of the account's switches shows an error with a retry, never the defaults
    // as if they were read: the switches stay locked until the retry reads them.
    void failedLoadOffersRetry_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("push preferences") << QStringLiteral("/settings");
        QTest::newRow("incoming calls") << QStringLiteral("/profiles/me");
    }
    void failedLoadOffersRetry()
    {
        QFETCH(QString, failing);
        // Replaces one of the two reads while the other still succeeds. One failure is enough to
        // lock both the push rows and the calls row.
        peer->route("GET", failing, Reply::json(500, R"({"error":"boom"})"));
        NotificationsTab *tab = openLoaded();
        QVERIFY(tab->loadFailed());
        QVERIFY(tab->failure()->isVisibleTo(tab));
        QVERIFY(!tab->pushRow(QStringLiteral("push_all"))->isEnabled());
        QVERIFY(!tab->callsRow()->isEnabled());
        click(tab->callsRow()->toggle());
        QVERIFY(peer->requests("PATCH", "/profiles/me").isEmpty());

        // Both routes are set to good answers, since the data row decides which of them was
        // failing.
        peer->route("GET", "/settings", Reply::json(200, R"({"data":[{"key":"push_friend_requests","value":"false"}]})"));
        peer->route("GET", "/profiles/me", Reply::json(200, R"({"id":"me","username":"ada","calls_enabled":false})"));
        click(tab->retryButton());
        QTRY_VERIFY(!tab->loadFailed());
        QTRY_VERIFY(!tab->failure()->isVisibleTo(tab));
        QVERIFY(tab->pushRow(QStringLiteral("push_all"))->isEnabled());
        // Off is what the server said, so this shows that the retry took over the answer and did
        // not merely unlock the rows.
        QVERIFY(!tab->pushRow(QStringLiteral("push_friend_requests"))->value());
        QVERIFY(!tab->callsRow()->value());
        QVERIFY(tab->callsRow()->isEnabled());
    }

    // Let go, the volume is stored as a decimal and a sample plays at it (none at 0); a store
    // that refuses puts the slider and the sounds' volume back.
    void volumeIsStoredWhenLetGo_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("storeWorks");
        QTest::addColumn<QString>("percent");
        // The slider has 20 steps for the full volume: 17 / 20 is 0.85, shown as 85%. It starts at
        // step 10, the 50% that the refusing row must return to.
        QTest::newRow("silent") << 0 << true << QStringLiteral("0%");
        QTest::newRow("loud") << 17 << true << QStringLiteral("85%");
        QTest::newRow("store refusing") << 17 << false << QStringLiteral("50%");
    }
    void volumeIsStoredWhenLetGo()
    {
        QFETCH(int, step);
        QFETCH(bool, storeWorks);
        QFETCH(QString, percent);
        NotificationsTab *tab = openLoaded();
        QCOMPARE(tab->volumePercent()->text(), QStringLiteral("50%"));
        // Done after loading, so only the write of the new volume meets the broken store and not
        // the tab's reads.
        if (!storeWorks)
            QVERIFY(breakStore());
        // Puts the slider in the state of being dragged without a mouse, so the next setValue()
        // counts as part of a drag and setSliderDown(false) as letting go.
        tab->volumeSlider()->setSliderDown(true);
        tab->volumeSlider()->setValue(step);
        QCOMPARE(tab->volumePercent()->text(), user_settings::percentText(step / 20.0));
        QVERIFY(sink->players.isEmpty()); // nothing is played or stored while dragging
        QCOMPARE(pref("notification_sound_volume"), std::nullopt);
        tab->volumeSlider()->setSliderDown(false);
        // The icon depends on silence alone. In the refusing row it is the same for step 17 and
        // for the restored step 10, so it can be checked before the store answers.
        QCOMPARE(tab->volumeIcon()->glyph().code, step == 0 ? char16_t(0xe04f) : char16_t(0xe050));
        if (storeWorks) {
            // Silence is stored as "0.0", with its decimal point, and step 17 as "0.85".
            QTRY_COMPARE(pref("notification_sound_volume"),
                         std::optional<QString>(step == 0 ? QStringLiteral("0.0") : QStringLiteral("0.85")));
            QTRY_COMPARE(sink->volumes.size(), step == 0 ? 0 : 1);
        } else {
            QTRY_COMPARE(window()->statusText(), i18n::tr(QStringLiteral("settings_save_failed")));
            QCOMPARE(tab->volumeSlider()->value(), 10);
            // The sounds service is asked too: if only the slider went back, the next sound would
            // still play at 0.85.
            QTRY_COMPARE(testsupport::await(fx->app().sounds().resolveVolume()), 0.5);
        }
        QCOMPARE(tab->volumePercent()->text(), percent);
    }

    // The own sound: exactly 3 MiB is taken and becomes the ring, one byte more or an empty file
    // is refused with its message; a drop is taken by its extension in any letter case.
    void ownSound_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<QString>("errorKey"); // empty: taken
        // The limit itself is still accepted, so the table tests it and one byte above it.
        const qint64 max = CallSounds::kMaxCustomBytes;
        QTest::newRow("3 MiB picked") << "tone.mp3" << max << false << QString();
        QTest::newRow("one byte more picked") << "tone.mp3" << max + 1 << false << "call_sound_too_big";
        QTest::newRow("empty picked") << "tone.mp3" << qint64(0) << false << "call_sound_upload_failed";
        QTest::newRow("upper-case extension dropped") << "TONE.MP3" << qint64(2048) << true << QString();
        // For a wrong extension the error is the hint text that also stands there when nothing is
        // wrong, so error() and not the message tells the two apart.
        QTest::newRow("wav dropped") << "tone.wav" << qint64(2048) << true << "call_sound_upload_hint";
        QTest::newRow("no extension dropped") << "tone" << qint64(2048) << true << "call_sound_upload_hint";
    }
    void ownSound()
    {
        QFETCH(QString, name);
        QFETCH(qint64, bytes);
        QFETCH(bool, dropped);
        QFETCH(QString, errorKey);
        NotificationsTab *tab = openLoaded();
        CallSoundsSection *section = tab->callSounds();
        QCOMPARE(section->choices(true)->count(), 11);
        // The content is no real audio, yet the accepted rows pass, so name and size decide here.
        const QByteArray content(bytes, 'x');
        QTemporaryDir dir;
        if (dropped) {
            section->dropZone()->deliver({DroppedFile{content, name, std::nullopt}});
        } else {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), bytes);
            // Closing writes out what is buffered; otherwise the section could find a shorter file
            // than the data row asks for.
            file.close();
            const QString path = file.fileName();
            // Stands in for the file dialog. The coroutine returns without suspending, so the
            // captured path is read while the lambda is still alive.
            section->setPicker([path](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return path; });
            click(section->uploadButton());
        }
        if (errorKey.isEmpty()) {
            QTRY_COMPARE(section->choice(true), CallSounds::kCustom);
            QTRY_COMPARE(pref("call_ring_sound"), std::optional<QString>(CallSounds::kCustom));
            QCOMPARE(section->customName(), std::optional(name));
            QCOMPARE(section->choices(true)->currentText(), QStringLiteral("Your own: ") + name);
            // The own sound adds a twelfth entry to the other row's list as well, but that row
            // keeps its choice.
            QCOMPARE(section->choices(false)->count(), 12); // offered for calling out too
            QCOMPARE(section->choice(false), CallSounds::kDefault);
            QVERIFY(section->removeButton()->isVisibleTo(section));
            QCOMPARE(section->message()->text(), i18n::tr(QStringLiteral("call_sound_upload_hint")));
            QTRY_VERIFY(sink->players.contains(CallRingtone::kPlayer)); // the new ring plays once
        } else {
            QTRY_COMPARE(section->error(), std::optional(errorKey));
            QCOMPARE(section->message()->text(), i18n::tr(errorKey));
            QCOMPARE(section->choice(true), CallSounds::kDefault);
            QCOMPARE(section->customName(), std::nullopt);
            // After a refusal neither the section nor the store may know a name, or the sound
            // would turn up at the next opening.
            QCOMPARE(storedCustomName(), std::nullopt);
        }
    }

    // Both rows on the own sound: removing it sets both back to the default.
    void removingTheOwnSoundResetsBothRows()
    {
        NotificationsTab *tab = openLoaded();
        CallSoundsSection *section = tab->callSounds();
        // Skips picker and drop zone and sets the ring row only; the row for calling out is put on
        // the own sound separately below.
        testsupport::await(section->useCustom(QStringLiteral("mine.mp3"), QByteArray(64, 'x')));
        QTRY_COMPARE(pref("call_ring_sound"), std::optional<QString>(CallSounds::kCustom));
        section->choose(CallSounds::kCustom, false);
        QTRY_COMPARE(pref("call_ringback_sound"), std::optional<QString>(CallSounds::kCustom));
        click(section->removeButton());
        QTRY_COMPARE(section->customName(), std::nullopt);
        QTRY_COMPARE(section->choice(true), CallSounds::kDefault);
        QCOMPARE(section->choice(false), CallSounds::kDefault);
        QCOMPARE(section->choices(true)->count(), 11);
        QVERIFY(!section->removeButton()->isVisibleTo(section));
        QCOMPARE(storedCustomName(), std::nullopt);
    }

    // A preview shows the stop button on every row on that sound; pressed, it stops.
    void previewButtons()
    {
        NotificationsTab *tab = openLoaded();
        CallSoundsSection *section = tab->callSounds();
        // Both rows start on the default sound, so one preview has to show the stop button on
        // both.
        click(section->playButton(true));
        for (const bool ring : {true, false})
            QCOMPARE(section->playButton(ring)->glyph().code, char16_t(0xe047));
        QCOMPARE(section->playButton(true)->toolTip(), i18n::tr(QStringLiteral("call_sound_stop")));
        // Choosing a sound previews it. The ring row is still on the default, which is no longer
        // playing, so its button changes back while the other shows stop.
        section->choose(QStringLiteral("Luna"), false);
        QTRY_COMPARE(pref("call_ringback_sound"), std::optional<QString>("Luna"));
        QTRY_COMPARE(section->playButton(false)->glyph().code, char16_t(0xe047)); // the choice plays
        QCOMPARE(section->playButton(true)->glyph().code, char16_t(0xe037));
        click(section->playButton(false));
        QCOMPARE(section->playButton(false)->glyph().code, char16_t(0xe037));
        QVERIFY(!fx->app().callRingtone().previewing());
    }

    // A refused store puts the dropdown back to the sound that was kept.
    void refusedChoiceGoesBack()
    {
        NotificationsTab *tab = openLoaded();
        CallSoundsSection *section = tab->callSounds();
        QVERIFY(breakStore());
        section->choose(QStringLiteral("Triton"), true);
        QTRY_COMPARE(window()->statusText(), i18n::tr(QStringLiteral("settings_save_failed")));
        // The default entry's text equals its stored value, so the shown text can be compared with
        // the constant directly.
        QCOMPARE(section->choices(true)->currentText(), CallSounds::kDefault);
    }

    void rowsStackWhenNarrow_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("oneLine");
        QTest::newRow("wide window") << 1280 << true;
        QTest::newRow("narrow window") << 400 << false;
    }
    void rowsStackWhenNarrow()
    {
        QFETCH(int, width);
        QFETCH(bool, oneLine);
        NotificationsTab *tab = openLoaded({width, 900});
        // Lets the layout run first; the geometry read below would otherwise be out of date.
        QApplication::processEvents();
        QCOMPARE(tab->callSounds()->oneLine(), oneLine);
        // The section's own width decides, not the window's: one line from kOneLineFrom upward,
        // stacked below it.
        QCOMPARE(tab->callSounds()->width() >= CallSoundsSection::kOneLineFrom, oneLine);
        QWidget *label = tab->callSounds()->rowOf(true)->findChild<KitText *>();
        // Stacked means that the label ends above the top of the dropdown; on one line the two
        // overlap in height.
        QCOMPARE(label->geometry().bottom() < tab->callSounds()->choices(true)->geometry().top(), !oneLine);
    }

    void pictures()
    {
        AppearanceHost &host = testsupport::screensHost();
        for (const bool narrow : {false, true}) {
            NotificationsTab *tab = openLoaded(narrow ? QSize(480, 900) : QSize(1280, 900));
            // The scripted GET does not remember the earlier PUT, so the master loads as on in
            // both rounds and one click switches it off each time.
            click(tab->pushRow(QStringLiteral("push_all"))->toggle()); // the locked rows show dimmed
            for (const bool light : {false, true}) {
                host.applyPalette(paletteFor(AppThemeType::black, light));
                QApplication::processEvents();
                QVERIFY(window()->grab().toImage().save(
                    QDir(testsupport::screensDir())
                        .filePath(QStringLiteral("settings-notifications-%1-%2.png")
                                      .arg(narrow ? "narrow" : "wide", light ? "light" : "dark"))));
            }
            // Destroys this layout's window together with its tab, so the next round starts from a
            // fresh root.
            root.reset();
        }
    }
};

VEBRIN_TEST(TestNotificationsTab)
#include "notifications_tab_test.moc"
