/*
 * Loads the stored voice settings into a page of controls and carries changes back to storage and
 * on to a running call. A spinner shows while load() reads the values; load() then builds the
 * page, binds the saves and fills the controls, in that order. A new device, volume, profile or
 * toggle goes to m_saves, whose bound store coroutine writes it and, once held, tells the matching
 * m_voice callback. Key bindings and clip consent take their own paths. m_showing keeps sliders
 * from saving while code moves them, and m_loading marks the time before the controls exist.
 */
#include "features/settings/voice_tab.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/soundboard/clip_opt_out.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/api/request_failure.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/media/plugin/media_plugin.h"
#include "core/services/settings_service.h"
#include "core/settings/mic_test.h"
#include "core/settings/setting_saves.h"
#include "core/theme/app_colors.h"
#include "core/utils/media/audio_devices.h"
#include "features/settings/settings_scroll.h"
#include "features/settings/settings_window.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/hotkeys/hotkey_bindings.h"
#include "kit/hotkeys/ptt_hotkeys.h"
#include "kit/hotkeys/rebind_key_dialog.h"

using namespace std::chrono_literals;
using hotkeys::HotkeyAction;
using user_settings::MicTest;

namespace {

constexpr int kFieldWidth = 440; // px, at most, of a device dropdown
constexpr Glyph kMicGlyph{0xe029};
constexpr Glyph kStopGlyph{0xe047};
constexpr Glyph kHeadsetGlyph{0xe310};
constexpr Glyph kHeadsetOffGlyph{0xe311};
constexpr Glyph kSpeakerGlyph{0xe050};
constexpr Glyph kRestartGlyph{0xe042};
constexpr std::chrono::milliseconds kRestartGap{100};

// These keys link a change() call to the store and show functions bound in bindSaves(), so both
// sides have to use the same constant.
const char *const kInputKey = "voice_input_device_id";
const char *const kOutputKey = "voice_output_device_id";
const char *const kInputVolumeKey = "voice_input_volume";
const char *const kOutputVolumeKey = "voice_output_volume";
const char *const kProfileKey = "voice_input_profile";
const char *const kBeepsKey = "voice_mute_sounds_enabled";
const char *const kPttKey = "voice_push_to_talk";

// `id` is the value that gets stored and compared with m_values.inputProfile; `title` and
// `description` are translation keys, looked up in retranslate().
struct ProfileTexts
{
    const char *id;
    const char *title;
    const char *description;
    char16_t icon;
};
// The order counts: buildContent() appends one tile per entry, so m_tiles[i] belongs to
// kProfiles[i]. profileTile() indexes the same list by a position in
// user_settings::kInputProfiles, which therefore has to name the ids in this order too.
constexpr ProfileTexts kProfiles[] = {
    {"isolation_expensive", "voice_profile_isolation_expensive", "voice_profile_isolation_expensive_desc", 0xe8e8},
    {"isolation_simple", "voice_profile_isolation_simple", "voice_profile_isolation_simple_desc", 0xe9e0},
    {"studio", "voice_profile_studio", "voice_profile_studio_desc", 0xe02a},
};

// Also the order of the key rows on the page. An action missing here gets no row, no refresh and
// no translated text.
constexpr HotkeyAction kActions[] = {HotkeyAction::ptt, HotkeyAction::mute, HotkeyAction::deafen};

// Answers a translation key, not a text. Deafen breaks out to the last return, which gives the
// function a result on every path; keyOf() is built the same way.
const char *keyLabelKey(HotkeyAction action)
{
    switch (action) {
    case HotkeyAction::ptt:
        return "push_to_talk_key";
    case HotkeyAction::mute:
        return "mute_key";
    case HotkeyAction::deafen:
        break;
    }
    return "deafen_key";
}

KitText *fieldLabel()
{
    return new KitText({}, TextStyleSpec{13, 700}, [] { return AppColors::textSecondary(); });
}

// The fixed width keeps the slider next to it from changing length when the number grows from one
// digit to three.
KitText *percentLabel()
{
    auto *text = new KitText({}, TextStyleSpec{13, 600}, [] { return AppColors::onSurface(); });
    text->setFixedWidth(48);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return text;
}

} // namespace

// Devices and level source given in `inputs` win; where one is null, the media plugin's own is
// used. Only the spinner page is made here, so the pointers to the controls may be used only after
// load() has finished.
VoiceTab::VoiceTab(SessionContext &session, const SettingsInputs &inputs, QWidget *parent)
    : QWidget(parent), m_session(&session), m_voice(inputs.voice), m_devices(inputs.devices),
      m_stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("settings_voice_tab"));
    AppContext &app = session.app();
    if (!m_devices)
        m_devices = user_settings::pluginVoiceDevices(app.media());
    std::shared_ptr<user_settings::LevelTap> levels = inputs.levels ? inputs.levels : user_settings::pluginLevelTap(app.media());
    // The callbacks below hold a weak pointer, as a save can still report its result after the tab
    // has been closed.
    QPointer<VoiceTab> self(this);
    m_saves = std::make_unique<user_settings::SettingSaves>([self](const QString &key, bool isError) {
        if (self)
            self->status(key, isError);
    });
    m_micTest = new MicTest(
        std::move(levels), [self](bool monitoring) {
            if (self)
                user_settings::tell(self->m_voice.onMicMonitoringChanged, monitoring);
        },
        this);
    // Both signals can arrive before the page is built, which is why refreshTest() checks m_test
    // and the lambda below checks m_meter.
    connect(m_micTest, &MicTest::changed, this, &VoiceTab::refreshTest);
    connect(m_micTest, &MicTest::levelChanged, this, [this](double level) {
        if (m_meter)
            m_meter->setLevel(level);
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_stack);
    auto *spinner = new QWidget;
    auto *spinnerBox = new QVBoxLayout(spinner);
    spinnerBox->addStretch(1);
    spinnerBox->addWidget(new CustomLoader(32), 0, Qt::AlignHCenter);
    spinnerBox->addStretch(1);
    m_stack->addWidget(spinner);
    // Started last, because a QCoro task runs at once up to its first suspension and load() goes
    // on to use m_stack, m_devices and m_saves.
    async::detach(this, load(), "voice settings");
}

// Stopping belongs in the destructor body: the monitoring callback given to MicTest reads m_voice,
// which still exists here but is destroyed before the base class deletes the child objects.
VoiceTab::~VoiceTab()
{
    // The window closes: the test's capture goes with it, and the call gets its microphone back.
    m_micTest->stop();
}

QCoro::Task<> VoiceTab::load()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    // A second owner of the devices, held in the coroutine's frame: loadVoiceValues() is given a
    // plain reference, and m_devices goes away if the tab closes during the wait.
    std::shared_ptr<user_settings::VoiceDevices> devices = m_devices;
    auto loading = user_settings::loadVoiceValues(m_session->app().settings(), *devices);
    user_settings::VoiceValues values = co_await std::move(loading);
    if (!guard)
        co_return;
    m_values = std::move(values);
    // Cleared before the calls below, since retranslate() and showValues() return at once while it
    // is set. bindSaves() needs the loaded values as its starting point, so it cannot run before
    // the wait either.
    m_loading = false;
    QScrollArea *scroll = user_settings::scrollingPage(buildContent());
    m_stack->addWidget(scroll);
    m_stack->setCurrentWidget(scroll);
    bindSaves();
    retranslate();
    showValues();
}

// Makes the controls without texts or stored values; retranslate() and showValues() supply those.
// It runs once, from load(), and must not be called again, as it appends to m_tiles.
QWidget *VoiceTab::buildContent()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 8, 24);
    column->setSpacing(10);

    m_inputLabel = fieldLabel();
    m_input = new QComboBox;
    m_input->setObjectName(QStringLiteral("voice_input_device"));
    m_input->setMaximumWidth(kFieldWidth);
    m_outputLabel = fieldLabel();
    m_output = new QComboBox;
    m_output->setObjectName(QStringLiteral("voice_output_device"));
    m_output->setMaximumWidth(kFieldWidth);
    for (auto [label, box] : {std::pair{m_inputLabel, m_input}, std::pair{m_outputLabel, m_output}}) {
        column->addWidget(label);
        column->addWidget(box);
    }
    // `activated` fires only when the user picks an entry, not when code sets the index, so
    // showValues() can refill the boxes without starting a save.
    connect(m_input, &QComboBox::activated, this, [this](int index) { chooseInput(m_input->itemData(index).toString()); });
    connect(m_output, &QComboBox::activated, this,
            [this](int index) { chooseOutput(m_output->itemData(index).toString()); });

    // The button serves as a plain picture in front of the slider and is disabled so that it
    // cannot be clicked. The row may grow to 520 px, 80 more than a device box, to leave room for
    // the icon and the percentage.
    const auto volumeRow = [](Glyph icon, QSlider *slider, KitText *percent) {
        auto *holder = new QWidget;
        holder->setMaximumWidth(kFieldWidth + 80);
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        auto *glyphButton = new GlyphButton(QString(), icon, 20, ButtonVariant::text);
        glyphButton->setEnabled(false);
        row->addWidget(glyphButton);
        row->addWidget(slider, 1);
        row->addWidget(percent);
        return holder;
    };
    m_inputVolumeLabel = fieldLabel();
    column->addWidget(m_inputVolumeLabel);
    m_inputVolume = new QSlider(Qt::Horizontal);
    m_inputVolume->setObjectName(QStringLiteral("voice_input_volume"));
    // One step is 0.05, so 20 steps cover 0 to 1.0; step 15 is a volume of 0.75. showValues()
    // divides by the same 0.05, and the two have to change together.
    m_inputVolume->setRange(0, 20);
    m_inputPercent = percentLabel();
    column->addWidget(volumeRow(kMicGlyph, m_inputVolume, m_inputPercent));
    // Unlike `activated` on a box, valueChanged also fires when code moves the slider. The label
    // follows in both cases, but a save starts only when m_showing is off, that is, when the user
    // moved it.
    connect(m_inputVolume, &QSlider::valueChanged, this, [this](int step) {
        m_inputPercent->setText(user_settings::percentText(step * 0.05));
        if (!m_showing)
            m_saves->change(QString::fromLatin1(kInputVolumeKey), step * 0.05);
    });

    auto *testRow = new QHBoxLayout;
    m_test = new GlyphButton(QString(), kMicGlyph, 18, ButtonVariant::outlined);
    m_test->setObjectName(QStringLiteral("voice_test_mic"));
    connect(m_test, &QPushButton::clicked, this, [this] {
        // An empty id stands for the default device and is passed on as "no device" rather than as
        // an empty name. restartMicTest() makes the same translation.
        m_micTest->start(m_values.inputDeviceId.isEmpty() ? std::nullopt : std::optional(m_values.inputDeviceId));
    });
    testRow->addWidget(m_test);
    m_stopTest = new GlyphButton(QString(), kStopGlyph, 18, ButtonVariant::outlined);
    m_stopTest->setObjectName(QStringLiteral("voice_stop_test"));
    connect(m_stopTest, &QPushButton::clicked, m_micTest, &MicTest::stop);
    testRow->addWidget(m_stopTest);
    m_monitor = new GlyphButton(QString(), kHeadsetGlyph, 20, ButtonVariant::text);
    m_monitor->setObjectName(QStringLiteral("voice_monitor"));
    connect(m_monitor, &QPushButton::clicked, m_micTest, &MicTest::toggleMonitoring);
    testRow->addWidget(m_monitor);
    testRow->addStretch(1);
    column->addLayout(testRow);
    m_meter = new LevelMeter;
    m_meter->setMaximumWidth(kFieldWidth);
    column->addWidget(m_meter);

    m_outputVolumeLabel = fieldLabel();
    column->addWidget(m_outputVolumeLabel);
    m_outputVolume = new QSlider(Qt::Horizontal);
    m_outputVolume->setObjectName(QStringLiteral("voice_output_volume"));
    // Twice the range of the microphone: 40 steps of 0.05 reach 2.0, so the speaker can be raised
    // above its normal 1.0, which sits in the middle at step 20.
    m_outputVolume->setRange(0, 40);
    m_outputPercent = percentLabel();
    column->addWidget(volumeRow(kSpeakerGlyph, m_outputVolume, m_outputPercent));
    connect(m_outputVolume, &QSlider::valueChanged, this, [this](int step) {
        m_outputPercent->setText(user_settings::percentText(step * 0.05));
        if (!m_showing)
            m_saves->change(QString::fromLatin1(kOutputVolumeKey), step * 0.05);
    });

    m_profileTitle = new KitText({}, TextStyleSpec{16, 800}, [] { return AppColors::onSurface(); });
    column->addSpacing(8);
    column->addWidget(m_profileTitle);
    for (const ProfileTexts &profile : kProfiles) {
        auto *tile = new ChoiceTile(profile.icon);
        // A copy for the click handler, which outlives this loop.
        const QString id = QString::fromLatin1(profile.id);
        tile->setObjectName(QStringLiteral("voice_profile_") + id);
        tile->setMaximumWidth(kFieldWidth);
        connect(tile, &QAbstractButton::clicked, this, [this, id] { chooseProfile(id); });
        m_tiles.append(tile);
        column->addWidget(tile);
    }

    m_reset = new GlyphButton(QString(), kRestartGlyph, 18, ButtonVariant::text);
    m_reset->setObjectName(QStringLiteral("voice_reset_audio_defaults"));
    connect(m_reset, &QPushButton::clicked, this, [this] { async::detach(this, resetAudioDefaults(), "voice reset"); });
    column->addWidget(m_reset, 0, Qt::AlignLeading);

    // The handler uses m_beeps itself, which works because it runs on a later click, when the
    // assignment has long been made. The rows below rely on the same.
    m_beeps = new SettingsToggleRow(QString(), QString(), true, [this](bool on) {
        m_beeps->setValue(on);
        m_saves->change(QString::fromLatin1(kBeepsKey), on);
    });
    m_beeps->setObjectName(QStringLiteral("voice_mute_sounds"));
    m_ptt = new SettingsToggleRow(QString(), QString(), false, [this](bool on) {
        m_ptt->setValue(on);
        // Has to be set before refreshKeys(), which reads it to show or hide the row of the
        // push-to-talk key. The row thus reacts at once, before the save is done.
        m_values.pushToTalk = on;
        refreshKeys();
        m_saves->change(QString::fromLatin1(kPttKey), on);
    });
    m_ptt->setObjectName(QStringLiteral("voice_push_to_talk"));
    // Whether this member's voice may be kept in clip buffers: read again each time the tab opens.
    soundboard::ClipOptOut &consent = m_session->clipConsent();
    // An answer that is not known yet shows as off, here and in the listener below. This choice
    // goes to the consent object instead of m_saves, so it has no entry in bindSaves() and
    // showValues() leaves the row alone; the listener keeps it current.
    m_clip = new SettingsToggleRow(QString(), QString(), consent.allow().value().value_or(false), [this](bool on) {
        m_clip->setValue(on);
        if (m_session)
            async::detach(this, m_session->clipConsent().set(on), "clip consent");
    });
    m_clip->setObjectName(QStringLiteral("voice_allow_clip"));
    consent.allow().listen(m_clip,
                           [row = m_clip](const std::optional<bool> &allow) { row->setValue(allow.value_or(false)); });
    async::detach(this, consent.load(), "clip consent load");
    column->addWidget(new SettingsGroup({m_beeps, m_clip, m_ptt}));

    QList<QWidget *> keyRows;
    for (const HotkeyAction action : kActions) {
        // The action's integer value is the index into m_keys, here and wherever a row is looked
        // up, so a new action also needs a slot in that array.
        KeyRowParts &parts = m_keys[int(action)];
        parts.row = new QWidget;
        parts.row->setObjectName(QStringLiteral("voice_key_") + hotkeys::actionName(action));
        auto *line = new QHBoxLayout(parts.row);
        line->setContentsMargins(12, 6, 12, 6);
        parts.label = new KitText({}, TextStyleSpec{14, 600}, [] { return AppColors::onSurface(); });
        line->addWidget(parts.label, 1);
        parts.chip = new QLabel;
        // Plain text, so that a key name containing markup characters such as < is shown as it is
        // and not read as rich text.
        parts.chip->setTextFormat(Qt::PlainText);
        parts.chip->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        line->addWidget(parts.chip);
        parts.rebind = new QPushButton;
        parts.unbind = new QPushButton;
        line->addWidget(parts.rebind);
        line->addWidget(parts.unbind);
        connect(parts.rebind, &QPushButton::clicked, this,
                [this, action] { async::detach(this, rebind(action), "voice key rebind"); });
        connect(parts.unbind, &QPushButton::clicked, this,
                [this, action] { async::detach(this, unbind(action), "voice key unbind"); });
        keyRows.append(parts.row);
    }
    column->addWidget(new SettingsGroup(keyRows));
    column->addStretch(1);
    return page;
}

// Each control's key, the value it was loaded with, how it is stored and how it is put back.
void VoiceTab::bindSaves()
{
    // Weak, because a write can finish after the tab is gone; the store coroutines and the show
    // wrapper both test it.
    QPointer<VoiceTab> self(this);
    // Wraps a function that puts a value back so that the sliders it moves do not start another
    // save. showValues() switches m_showing off itself when it ends, so anything a wrapped
    // function does after that call is no longer covered by the flag.
    const auto showing = [self](auto put) {
        return [self, put](const QVariant &value) {
            if (!self)
                return;
            self->m_showing = true;
            put(*self, value);
            self->m_showing = false;
        };
    };
    // The store functions are static and take the weak pointer by value, so the copy lives in the
    // coroutine's frame and no `this` has to survive the wait.
    m_saves->bind(QString::fromLatin1(kInputKey), m_values.inputDeviceId,
                  {.write = [self](QVariant v) { return storeInput(self, v.toString()); },
                   .show = showing([](VoiceTab &tab, const QVariant &v) {
                       tab.m_values.inputDeviceId = v.toString();
                       tab.showValues();
                   })});
    m_saves->bind(QString::fromLatin1(kOutputKey), m_values.outputDeviceId,
                  {.write = [self](QVariant v) { return storeOutput(self, v.toString()); },
                   .show = showing([](VoiceTab &tab, const QVariant &v) {
                       tab.m_values.outputDeviceId = v.toString();
                       tab.showValues();
                   })});
    m_saves->bind(QString::fromLatin1(kInputVolumeKey), m_values.inputVolume,
                  {.write = [self](QVariant v) { return storeInputVolume(self, v.toDouble()); },
                   .show = showing([](VoiceTab &tab, const QVariant &v) {
                       tab.m_values.inputVolume = v.toDouble();
                       tab.showValues();
                   })});
    m_saves->bind(QString::fromLatin1(kOutputVolumeKey), m_values.outputVolume,
                  {.write = [self](QVariant v) { return storeOutputVolume(self, v.toDouble()); },
                   .show = showing([](VoiceTab &tab, const QVariant &v) {
                       tab.m_values.outputVolume = v.toDouble();
                       tab.showValues();
                   })});
    m_saves->bind(QString::fromLatin1(kProfileKey), m_values.inputProfile,
                  {.write = [self](QVariant v) { return storeProfile(self, v.toString()); },
                   .show = showing([](VoiceTab &tab, const QVariant &v) {
                       tab.m_values.inputProfile = v.toString();
                       tab.showValues();
                   })});
    m_saves->bind(QString::fromLatin1(kBeepsKey), m_values.muteSounds,
                  {.write = [self](QVariant v) { return storeBeeps(self, v.toBool()); },
                   .show = showing([](VoiceTab &tab, const QVariant &v) {
                       tab.m_values.muteSounds = v.toBool();
                       tab.showValues();
                   })});
    m_saves->bind(QString::fromLatin1(kPttKey), m_values.pushToTalk,
                  {.write = [self](QVariant v) { return storePushToTalk(self, v.toBool()); },
                   .show = showing([](VoiceTab &tab, const QVariant &v) {
                       tab.m_values.pushToTalk = v.toBool();
                       tab.showValues();
                   })});
}

// Puts every value into its control without starting a save.
void VoiceTab::showValues()
{
    if (m_loading)
        return;
    m_showing = true;
    const QString defaultText = i18n::tr(QStringLiteral("voice_default_device"));
    // Refills a device box. The entry to select comes from shownDeviceId(); if its id is not among
    // the items, findData() gives -1 and max() turns that into 0, the default device.
    const auto fill = [&defaultText](QComboBox *box, const QList<media::MediaDeviceInfo> &devices, const QString &stored) {
        const QList<user_settings::DeviceEntry> entries = user_settings::deviceEntries(devices, defaultText);
        box->clear();
        for (const user_settings::DeviceEntry &entry : entries)
            box->addItem(entry.text, entry.id);
        box->setCurrentIndex(std::max(0, box->findData(user_settings::shownDeviceId(entries, stored))));
    };
    fill(m_input, m_values.inputs, m_values.inputDeviceId);
    fill(m_output, m_values.outputs, m_values.outputDeviceId);
    // Rounded, not cut off: 0.15 / 0.05 can come out just under 3 in floating point, and
    // truncation would then put the slider on step 2.
    m_inputVolume->setValue(qRound(m_values.inputVolume / 0.05));
    // Set after the slider, whose handler has just written the text of the rounded step. A stored
    // 0.37 gives 7.4, hence step 7 and a label for 0.35; this line puts the label for 0.37 in its
    // place. It also fills the label when the slider did not move and no signal came.
    m_inputPercent->setText(user_settings::percentText(m_values.inputVolume));
    m_outputVolume->setValue(qRound(m_values.outputVolume / 0.05));
    m_outputPercent->setText(user_settings::percentText(m_values.outputVolume));
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setChosen(m_values.inputProfile == QLatin1String(kProfiles[i].id));
    m_beeps->setValue(m_values.muteSounds);
    m_ptt->setValue(m_values.pushToTalk);
    // Off again before the refreshes below, which touch no slider.
    m_showing = false;
    refreshKeys();
    refreshTest();
}

// Swaps between the two states of the microphone test: start button alone, or stop button, monitor
// button and level meter. It runs on each `changed` signal and after a language change, so it sets
// the texts as well.
void VoiceTab::refreshTest()
{
    if (!m_test)
        return;
    const bool active = m_micTest->active();
    m_test->setText(i18n::tr(QStringLiteral("voice_test_mic")));
    m_stopTest->setText(i18n::tr(QStringLiteral("voice_stop_test")));
    m_test->setVisible(!active);
    m_stopTest->setVisible(active);
    m_monitor->setVisible(active);
    m_monitor->setToolTip(i18n::tr(QStringLiteral("voice_monitor")));
    // A function instead of a fixed colour: it asks the test for its monitoring state when the
    // colour is needed. update() then requests the repaint that shows a switched state.
    m_monitor->setForegroundRole([this] {
        return m_micTest->monitoring() ? AppColors::primary() : AppColors::textSecondary();
    });
    m_monitor->update();
    m_meter->setVisible(active);
    m_meter->setLevel(m_micTest->level());
}

void VoiceTab::refreshKeys()
{
    if (m_loading)
        return;
    for (const HotkeyAction action : kActions) {
        KeyRowParts &parts = m_keys[int(action)];
        // A reference into m_values, so no key is copied; an action without a key shows the "not
        // bound" text and hides its unbind button.
        const std::optional<qint64> &key = keyOf(action);
        parts.chip->setText(key ? user_settings::keyChipText(*key) : i18n::tr(QStringLiteral("settings_not_bound")));
        parts.unbind->setVisible(key.has_value());
    }
    // The push-to-talk key matters only in push-to-talk mode; its binding stays stored.
    m_keys[int(HotkeyAction::ptt)].row->setVisible(m_values.pushToTalk);
}

QWidget *VoiceTab::keyRow(HotkeyAction action) const
{
    return m_keys[int(action)].row;
}

// Empty as long as the page has not been built and the chip does not exist.
QString VoiceTab::keyChip(HotkeyAction action) const
{
    return m_keys[int(action)].chip ? m_keys[int(action)].chip->text() : QString();
}

QAbstractButton *VoiceTab::rebindButton(HotkeyAction action) const
{
    return m_keys[int(action)].rebind;
}

QAbstractButton *VoiceTab::unbindButton(HotkeyAction action) const
{
    return m_keys[int(action)].unbind;
}

// Null for an unknown profile, where indexOf() gives -1, and for any profile before load() has
// made the tiles, since m_tiles is empty then.
ChoiceTile *VoiceTab::profileTile(const QString &profile) const
{
    const int index = int(user_settings::kInputProfiles.indexOf(profile));
    return index < 0 || index >= m_tiles.size() ? nullptr : m_tiles[index];
}

// Answers a reference, not a copy: rebind() and unbind() write the new key through it straight
// into m_values.
std::optional<qint64> &VoiceTab::keyOf(HotkeyAction action)
{
    switch (action) {
    case HotkeyAction::ptt:
        return m_values.pttKeyId;
    case HotkeyAction::mute:
        return m_values.muteKeyId;
    case HotkeyAction::deafen:
        break;
    }
    return m_values.deafenKeyId;
}

void VoiceTab::tellKey(HotkeyAction action, std::optional<qint64> keyId)
{
    switch (action) {
    case HotkeyAction::ptt:
        user_settings::tell(m_voice.onPttKeyChanged, keyId);
        break;
    case HotkeyAction::mute:
        user_settings::tell(m_voice.onMuteKeyChanged, keyId);
        break;
    case HotkeyAction::deafen:
        user_settings::tell(m_voice.onDeafenKeyChanged, keyId);
        break;
    }
}

// m_values is updated at once, ahead of the save, so that a microphone test started right away
// already uses the new device.
void VoiceTab::chooseInput(const QString &deviceId)
{
    m_values.inputDeviceId = deviceId;
    m_saves->change(QString::fromLatin1(kInputKey), deviceId);
}

void VoiceTab::chooseOutput(const QString &deviceId)
{
    m_values.outputDeviceId = deviceId;
    m_saves->change(QString::fromLatin1(kOutputKey), deviceId);
}

// Marks the tiles itself instead of waiting for the save. Only the tile whose id matches stays
// chosen, so an unknown profile leaves none marked.
void VoiceTab::chooseProfile(const QString &profile)
{
    m_values.inputProfile = profile;
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setChosen(profile == QLatin1String(kProfiles[i].id));
    m_saves->change(QString::fromLatin1(kProfileKey), profile);
}

// Returns whether the value was stored, and nothing else: trouble with switching the device
// afterwards is logged but does not turn a stored choice into a failed save. Each wait is followed
// by a new check of `self`, since the tab may have closed in the meantime.
QCoro::Task<bool> VoiceTab::storeInput(QPointer<VoiceTab> self, QString deviceId)
{
    if (!self || !self->m_session)
        co_return false;
    AppContext &app = self->m_session->app();
    auto storing = app.settings().setVoiceInputDeviceId(deviceId);
    const bool held = co_await std::move(storing);
    if (!held || !self)
        co_return held;
    async::detach(media::AudioDeviceHistory::note(app.preferences(), QStringLiteral("audioinput"), deviceId),
                  "input device history");
    // The default device has no id to select, so the media stack is left alone and only the
    // callback below hears of the change.
    if (!deviceId.isEmpty()) {
        std::shared_ptr<user_settings::VoiceDevices> devices = self->m_devices;
        // caught() turns an exception into a value, so a device that refuses does not end the
        // coroutine before the call has been told. The references point at locals of this
        // coroutine's frame, which outlasts the wait.
        auto selecting = caught([&devices, &deviceId] { return devices->selectAudioInput(deviceId); });
        const Caught<void> selected = co_await std::move(selecting);
        if (selected.failed())
            qCWarning(lcVoice).noquote() << "Error applying input device:" << describeFailure(selected.error).logText();
        if (!self)
            co_return held;
    }
    user_settings::tell(self->m_voice.onInputDeviceChanged, deviceId);
    // A running test still listens to the previous microphone. An idle one needs nothing, as its
    // next start reads the new id.
    if (self->m_micTest->active())
        self->restartMicTest();
    co_return held;
}

// A new microphone: the running test stops and starts again on it a moment later.
void VoiceTab::restartMicTest()
{
    if (!m_session)
        return;
    m_micTest->stop();
    QPointer<VoiceTab> self(this);
    // The device id is read when the timer fires, not when it is set, so a second choice made
    // within the gap is the one that gets tested.
    m_restart = m_session->app().timers().start(this, kRestartGap, [self] {
        if (self)
            self->m_micTest->start(self->m_values.inputDeviceId.isEmpty() ? std::nullopt
                                                                          : std::optional(self->m_values.inputDeviceId));
    });
}

// Follows storeInput(), except that the empty id is not skipped here: applyCallOutput() gets it as
// well and its answer is examined.
QCoro::Task<bool> VoiceTab::storeOutput(QPointer<VoiceTab> self, QString deviceId)
{
    if (!self || !self->m_session)
        co_return false;
    AppContext &app = self->m_session->app();
    auto storing = app.settings().setVoiceOutputDeviceId(deviceId);
    const bool held = co_await std::move(storing);
    if (!held || !self)
        co_return held;
    async::detach(media::AudioDeviceHistory::note(app.preferences(), QStringLiteral("audiooutput"), deviceId),
                  "output device history");
    std::shared_ptr<user_settings::VoiceDevices> devices = self->m_devices;
    auto applying = caught([&devices, &deviceId] { return user_settings::applyCallOutput(*devices, deviceId); });
    const Caught<user_settings::OutputPick> applied = co_await std::move(applying);
    // Two different outcomes: the attempt threw, or it ran but the device was not in the list.
    // Both are only logged; the choice stays stored and the call is told in either case.
    if (applied.failed())
        qCWarning(lcVoice).noquote() << "[VOICE] could not select output device " + deviceId + ":"
                                     << describeFailure(applied.error).logText();
    else if (applied.value == user_settings::OutputPick::notListed)
        qCWarning(lcVoice).noquote() << "[VOICE] output device " + deviceId + " is no longer listed";
    if (self)
        user_settings::tell(self->m_voice.onOutputDeviceChanged, deviceId);
    co_return held;
}

// The pattern of the simple settings: store first, and tell the call only if the value was held. A
// failed write thus never changes the live volume, and false goes back to m_saves.
QCoro::Task<bool> VoiceTab::storeInputVolume(QPointer<VoiceTab> self, double volume)
{
    if (!self || !self->m_session)
        co_return false;
    auto storing = self->m_session->app().settings().setVoiceInputVolume(volume);
    const bool held = co_await std::move(storing);
    if (held && self)
        user_settings::tell(self->m_voice.onInputVolumeChanged, volume);
    co_return held;
}

QCoro::Task<bool> VoiceTab::storeOutputVolume(QPointer<VoiceTab> self, double volume)
{
    if (!self || !self->m_session)
        co_return false;
    auto storing = self->m_session->app().settings().setVoiceOutputVolume(volume);
    const bool held = co_await std::move(storing);
    if (held && self)
        user_settings::tell(self->m_voice.onOutputVolumeChanged, volume);
    co_return held;
}

QCoro::Task<bool> VoiceTab::storeProfile(QPointer<VoiceTab> self, QString profile)
{
    if (!self || !self->m_session)
        co_return false;
    // Noise cancellation is derived from the profile and written in the same batch, so the two
    // settings are stored by one request. Its value is the text "true" or "false", not a JSON
    // boolean.
    const bool noise = user_settings::noiseCancellationFor(profile);
    auto storing = self->m_session->app().settings().setSettingsBatch(
        {{QStringLiteral("voice_input_profile"), Json(profile.toStdString())},
         {QStringLiteral("voice_noise_cancellation"), Json(noise ? "true" : "false")}});
    const bool held = co_await std::move(storing);
    // The callback carries no profile: the one built in voiceCallbacksFor() reads it from the
    // settings again, so it may only be told after the batch has been stored.
    if (held && self)
        user_settings::tell(self->m_voice.onInputProfileChanged);
    co_return held;
}

QCoro::Task<bool> VoiceTab::storeBeeps(QPointer<VoiceTab> self, bool on)
{
    if (!self || !self->m_session)
        co_return false;
    auto storing = self->m_session->app().settings().setVoiceMuteSoundsEnabled(on);
    const bool held = co_await std::move(storing);
    if (held && self)
        user_settings::tell(self->m_voice.onMuteSoundsChanged, on);
    co_return held;
}

QCoro::Task<bool> VoiceTab::storePushToTalk(QPointer<VoiceTab> self, bool on)
{
    if (!self || !self->m_session)
        co_return false;
    auto storing = self->m_session->app().settings().setVoicePushToTalk(on);
    const bool held = co_await std::move(storing);
    if (held && self)
        user_settings::tell(self->m_voice.onPushToTalkChanged, on);
    co_return held;
}

// The key dialog lifts the global keys while it is open and puts them back when it closes,
// whether a key was picked or not.
QCoro::Task<> VoiceTab::rebind(HotkeyAction action)
{
    if (!m_session)
        co_return;
    async::OwnerGuard guard(this);
    AppContext &app = m_session->app();
    auto picking = hotkeys::rebindHotkey(app.timers(), app.preferences(), hotkeys::globalHotkeys(app), this, action);
    const bool picked = co_await std::move(picking);
    // The dialog can stay open for long, so both the tab and the session are checked again.
    // Without a pick the shown key remains as it was.
    if (!guard || !picked || !m_session)
        co_return;
    // The dialog answers only whether a key was picked; the key itself is read back from the
    // preferences, where it was stored.
    const std::optional<qint64> keyId = hotkeys::storedHotkey(m_session->app().preferences(), action).keyId;
    keyOf(action) = keyId;
    refreshKeys();
    tellKey(action, keyId);
}

// Clears the key directly, without m_saves, and so has to report a failure itself. Until the write
// is held nothing on the page changes, which leaves the old key visible if it fails.
QCoro::Task<> VoiceTab::unbind(HotkeyAction action)
{
    if (!m_session)
        co_return;
    async::OwnerGuard guard(this);
    SettingsService &settings = m_session->app().settings();
    QCoro::Task<bool> clearing = action == HotkeyAction::ptt    ? settings.clearVoicePttKey()
                                 : action == HotkeyAction::mute ? settings.clearVoiceMuteKey()
                                                                : settings.clearVoiceDeafenKey();
    const bool held = co_await std::move(clearing);
    if (!guard)
        co_return;
    if (!held) {
        status(QString::fromLatin1(user_settings::kDeviceSaveFailed), true);
        co_return;
    }
    keyOf(action).reset();
    refreshKeys();
    tellKey(action, std::nullopt);
}

QCoro::Task<> VoiceTab::resetAudioDefaults()
{
    if (!m_session)
        co_return;
    async::OwnerGuard guard(this);
    m_values.inputVolume = 1.0;
    m_values.outputVolume = 1.0;
    m_values.muteSounds = true;
    // Moves the controls with m_showing on, so the slider handlers save nothing; that is why the
    // three change() calls below are needed. A volume of 1.0 puts the microphone slider at its
    // end, step 20 of 20, and the speaker slider at its middle, step 20 of 40.
    showValues();
    m_saves->change(QString::fromLatin1(kInputVolumeKey), 1.0);
    m_saves->change(QString::fromLatin1(kOutputVolumeKey), 1.0);
    m_saves->change(QString::fromLatin1(kBeepsKey), true);
    chooseProfile(QStringLiteral("isolation_expensive"));
    SettingsService &settings = m_session->app().settings();
    // The next three values have no control on this page, so they are written here one after the
    // other.
    auto share = settings.setVoiceScreenShareVolume(1.0);
    bool held = co_await std::move(share);
    if (!guard || !m_session)
        co_return;
    // Fetched through m_session again rather than through `settings`, whose owner may have gone
    // during the wait.
    auto threshold = m_session->app().settings().setVoiceSensitivityThreshold();
    const bool thresholdHeld = co_await std::move(threshold);
    // The result is combined after the wait, so a failure in one write does not keep the following
    // ones from being tried.
    held = held && thresholdHeld;
    if (!guard || !m_session)
        co_return;
    auto automatic = m_session->app().settings().setVoiceAutoSensitivity();
    const bool automaticHeld = co_await std::move(automatic);
    held = held && automaticHeld;
    if (!guard)
        co_return;
    // `held` speaks for the three writes awaited here; the changes handed to m_saves report
    // through its own status callback.
    if (!held) {
        status(QString::fromLatin1(user_settings::kDeviceSaveFailed), true);
        co_return;
    }
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show({.text = i18n::tr(QStringLiteral("voice_reset_audio_defaults_done"))});
}

void VoiceTab::status(const QString &key, bool isError)
{
    // Outside a settings window there is nowhere to show the message, and it is dropped.
    if (SettingsWindow *window = SettingsWindow::of(this))
        window->showStatus(i18n::tr(key), isError);
}

void VoiceTab::retranslate()
{
    // Until load() is done the labels are null. A language change in that time is not lost,
    // because load() calls this function once the page exists.
    if (m_loading)
        return;
    m_inputLabel->setText(i18n::tr(QStringLiteral("voice_input_device")));
    m_outputLabel->setText(i18n::tr(QStringLiteral("voice_output_device")));
    m_inputVolumeLabel->setText(i18n::tr(QStringLiteral("voice_mic_volume")));
    m_outputVolumeLabel->setText(i18n::tr(QStringLiteral("voice_speaker_volume")));
    m_profileTitle->setText(i18n::tr(QStringLiteral("voice_input_profile")));
    for (int i = 0; i < m_tiles.size(); ++i)
        m_tiles[i]->setTexts(i18n::tr(QString::fromLatin1(kProfiles[i].title)),
                             i18n::tr(QString::fromLatin1(kProfiles[i].description)));
    m_reset->setText(i18n::tr(QStringLiteral("voice_reset_audio_defaults")));
    m_beeps->setTitle(i18n::tr(QStringLiteral("voice_mute_sounds")));
    m_beeps->setSubtitle(i18n::tr(QStringLiteral("voice_mute_sounds_desc")));
    m_ptt->setTitle(i18n::tr(QStringLiteral("push_to_talk")));
    m_ptt->setSubtitle(i18n::tr(QStringLiteral("push_to_talk_desc")));
    m_clip->setTitle(i18n::tr(QStringLiteral("voice_allow_clip")));
    m_clip->setSubtitle(i18n::tr(QStringLiteral("voice_allow_clip_desc")));
    for (const HotkeyAction action : kActions) {
        KeyRowParts &parts = m_keys[int(action)];
        parts.label->setText(i18n::tr(QString::fromLatin1(keyLabelKey(action))));
        parts.rebind->setText(i18n::tr(QStringLiteral("settings_rebind")));
        parts.unbind->setText(i18n::tr(QStringLiteral("settings_unbind")));
    }
    // Item 0 is the default device and the only entry with a translated text; the others carry
    // device names. On the first call, from load(), the boxes are still empty and showValues()
    // fills them right after.
    m_input->setItemText(0, i18n::tr(QStringLiteral("voice_default_device")));
    m_output->setItemText(0, i18n::tr(QStringLiteral("voice_default_device")));
    // These two set translated texts of their own, such as the test buttons and the chip of an
    // action without a key.
    refreshTest();
    refreshKeys();
}

void VoiceTab::changeEvent(QEvent *event)
{
    // Qt sends this event to the widgets when a translator is installed or removed; the base class
    // still gets every event afterwards.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
