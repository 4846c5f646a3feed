/*
 * Builds two sound rows and an upload area, then keeps them in step with a handful of fields: the
 * two choices, the custom file's name, the error key and the loading flag. Handlers change those
 * fields and call refresh, which redraws the controls from them. A picked entry goes through
 * choose to the save helper, which stores it through the callback that bindSaves registered, so a
 * load has to finish before a choice can be made. A chosen or dropped file ends in useCustom,
 * which stores it and selects it for incoming calls. The coroutines check after each wait that the
 * section still exists.
 */
#include "features/settings/call_sounds_section.h"

#include <algorithm>

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/settings/notification_values.h"
#include "core/settings/setting_saves.h"
#include "core/sound/call_sounds.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/settings/settings_group.h"

namespace {

constexpr Glyph kSoundPlayGlyph{0xe037};
constexpr Glyph kSoundStopGlyph{0xe047};
constexpr Glyph kSoundUploadGlyph{0xe2c6};
constexpr Glyph kSoundRemoveGlyph{0xe872};
// bindSaves registers the two choices under these keys and choose reports changes under them, so
// both must use the same constants for a change to reach its callbacks.
const char *const kRingChoiceKey = "call_ring_sound";
const char *const kRingbackChoiceKey = "call_ringback_sound";

// Default for m_pick, which setPicker can replace. It forwards the dialog's task without awaiting
// it.
QCoro::Task<std::optional<QString>> pickSoundFile(QWidget *parent)
{
    return dialogs::pickOpenFile(parent, i18n::tr(QStringLiteral("call_sound_upload")), QStringLiteral("MP3 (*.mp3)"));
}

} // namespace

// Both choices start at the default and m_loading starts true, so the first refresh draws complete
// but disabled dropdowns until load has read the stored values.
CallSoundsSection::CallSoundsSection(SessionContext &session, user_settings::SettingSaves &saves, QWidget *parent)
    : QWidget(parent), m_session(&session), m_saves(saves), m_pick(pickSoundFile),
      m_ringChoice(CallSounds::kDefault), m_ringbackChoice(CallSounds::kDefault),
      m_title(new KitText({}, TextStyleSpec{16, 800}, [] { return AppColors::onSurface(); }))
{
    setObjectName(QStringLiteral("settings_call_sounds"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_title);
    m_ringRow = makeRow(true);
    m_ringbackRow = makeRow(false);
    column->addWidget(new SettingsGroup({m_ringRow, m_ringbackRow}));

    auto *buttons = new QWidget;
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(12, 12, 12, 12);
    m_upload = new GlyphButton(QString(), kSoundUploadGlyph, 18, ButtonVariant::outlined);
    m_upload->setObjectName(QStringLiteral("call_sound_upload"));
    connect(m_upload, &QPushButton::clicked, this, [this] { async::detach(this, upload(), "call sound upload"); });
    buttonRow->addWidget(m_upload);
    m_remove = new GlyphButton(QString(), kSoundRemoveGlyph, 18, ButtonVariant::text);
    m_remove->setObjectName(QStringLiteral("call_sound_remove_custom"));
    connect(m_remove, &QPushButton::clicked, this, [this] { async::detach(this, removeCustom(), "call sound removal"); });
    buttonRow->addWidget(m_remove);
    buttonRow->addStretch(1);
    m_zone = new UploadDropZone(buttons);
    m_zone->setObjectName(QStringLiteral("call_sound_drop_zone"));
    m_zone->setMultiple(false);
    // A larger file is refused by the zone before it is read.
    m_zone->setMaxBytes(CallSounds::kMaxCustomBytes);
    // Dropped files arrive with their bytes already read, so they skip upload and its path
    // handling.
    m_zone->setOnFiles([this](const DroppedFiles &files) { dropped(files); });
    column->addWidget(m_zone);
    // The colour is worked out from m_error when it is asked for, so setError needs no separate
    // colour step.
    m_message = new KitText({}, TextStyleSpec{12, 500}, [this] {
        return m_error ? AppColors::danger() : AppColors::textSecondary();
    });
    m_message->setObjectName(QStringLiteral("call_sound_message"));
    column->addWidget(m_message);

    retranslate();
    refresh();
    // A QCoro task runs at once up to its first real wait, so load may reach refresh before this
    // constructor returns. Every widget has to exist by this point.
    async::detach(this, load(), "call sounds");
}

// When the base destructor runs, virtual calls no longer reach this class's hideEvent, so the
// preview is stopped here as well.
CallSoundsSection::~CallSoundsSection()
{
    stopPreview();
}

// Builds one row and files its widgets under the incoming or outgoing members according to ring.
// The handlers capture ring by value, so the same code serves both rows.
QWidget *CallSoundsSection::makeRow(bool ring)
{
    auto *row = new QWidget;
    row->setObjectName(ring ? QStringLiteral("call_sound_incoming") : QStringLiteral("call_sound_outgoing"));
    auto *line = new QBoxLayout(QBoxLayout::LeftToRight, row);
    line->setContentsMargins(12, 8, 12, 8);
    auto *label = new KitText({}, TextStyleSpec{14, 600}, [] { return AppColors::onSurface(); });
    line->addWidget(label, 1);
    auto *controls = new QHBoxLayout;
    auto *box = new QComboBox;
    box->setObjectName(ring ? QStringLiteral("call_ring_sound") : QStringLiteral("call_ringback_sound"));
    // The width hint comes from 12 characters instead of the longest entry, so a long custom file
    // name cannot widen the row once resizeEvent lifts the fixed width.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(12);
    box->setFixedWidth(kDropdownWidth);
    controls->addWidget(box, 1);
    auto *play = new GlyphButton(QString(), kSoundPlayGlyph, 20, ButtonVariant::text);
    play->setObjectName(ring ? QStringLiteral("call_ring_play") : QStringLiteral("call_ringback_play"));
    controls->addWidget(play);
    line->addLayout(controls);
    // activated fires for the user's picks, even when the same entry is picked again. m_showing
    // also shuts out anything that happens while refresh refills the box.
    connect(box, &QComboBox::activated, this, [this, box, ring](int index) {
        if (!m_showing)
            choose(box->itemData(index).toString(), ring);
    });
    connect(play, &QPushButton::clicked, this, [this, ring] { togglePreview(ring); });
    (ring ? m_ringLine : m_ringbackLine) = line;
    (ring ? m_ringLabel : m_ringbackLabel) = label;
    (ring ? m_ring : m_ringback) = box;
    (ring ? m_ringPlay : m_ringbackPlay) = play;
    return row;
}

// Reads the two choices and the custom name one after another into locals, and takes them over
// together after the last wait, so the controls never show a half-read state.
QCoro::Task<> CallSoundsSection::load()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    // Numbers this run so that only the newest one counts. If a second load starts while the first
    // waits, m_loads becomes 2; the first resumes holding 1 and leaves without touching the
    // fields.
    const quint64 generation = ++m_loads;
    CallSounds &sounds = m_session->app().callSounds();
    auto ring = sounds.ringChoice();
    const QString ringChoice = co_await std::move(ring);
    if (!guard || !m_session)
        co_return;
    auto ringback = m_session->app().callSounds().ringbackChoice();
    const QString ringbackChoice = co_await std::move(ringback);
    if (!guard || !m_session)
        co_return;
    auto name = m_session->app().callSounds().customName();
    const std::optional<QString> customName = co_await std::move(name);
    if (!guard || generation != m_loads)
        co_return;
    m_ringChoice = ringChoice;
    m_ringbackChoice = ringbackChoice;
    m_customName = customName;
    m_loading = false;
    // Comes after the assignments because bind is handed the current choices as its starting
    // values.
    bindSaves();
    refresh();
}

// Runs after each completed load, so the bindings start from the values just read. The callbacks
// hold a QPointer because the save helper is owned elsewhere and may call them after the section
// is gone.
void CallSoundsSection::bindSaves()
{
    QPointer<CallSoundsSection> self(this);
    for (const bool ring : {true, false}) {
        m_saves.bind(QString::fromLatin1(ring ? kRingChoiceKey : kRingbackChoiceKey), ring ? m_ringChoice : m_ringbackChoice,
                     {.write = [self, ring](QVariant v) { return storeChoice(self, v.toString(), ring); },
                      .show = [self, ring](const QVariant &v) {
                          if (!self)
                              return;
                          (ring ? self->m_ringChoice : self->m_ringbackChoice) = v.toString();
                          self->refresh();
                      }});
    }
}

void CallSoundsSection::choose(const QString &choice, bool ring)
{
    // Until a load has finished nothing is bound under the keys, and the load would overwrite the
    // choice anyway.
    if (m_loading)
        return;
    (ring ? m_ringChoice : m_ringbackChoice) = choice;
    refresh();
    m_saves.change(QString::fromLatin1(ring ? kRingChoiceKey : kRingbackChoiceKey), choice);
}

// Stores the choice, then plays it once so the user hears what they picked.
QCoro::Task<bool> CallSoundsSection::storeChoice(QPointer<CallSoundsSection> self, QString choice, bool ring)
{
    // With the section or session gone before the start, nothing is stored and the answer is
    // false.
    if (!self || !self->m_session)
        co_return false;
    CallSounds &sounds = self->m_session->app().callSounds();
    auto storing = ring ? sounds.setRingChoice(choice) : sounds.setRingbackChoice(choice);
    const bool held = co_await std::move(storing);
    // The section may have closed during the wait. The store's real result is still returned; only
    // the preview and redraw are dropped.
    if (!self || !self->m_session)
        co_return held;
    if (held) {
        self->m_session->app().callRingtone().preview(choice, ring);
        self->refresh();
    }
    co_return held;
}

// Compares the sound being previewed with this row's choice: a match stops it, while silence or
// another sound starts this row's choice.
void CallSoundsSection::togglePreview(bool ring)
{
    if (!m_session)
        return;
    CallRingtone &ringtone = m_session->app().callRingtone();
    const QString current = choice(ring);
    if (ringtone.previewing() == current)
        ringtone.stop();
    else
        ringtone.preview(current, ring);
    refresh();
}

QCoro::Task<> CallSoundsSection::upload()
{
    async::OwnerGuard guard(this);
    std::optional<QString> path;
    // Without a picker the path stays empty and the method ends below, just as it does after a
    // cancel.
    if (m_pick) {
        auto picking = m_pick(this);
        path = co_await std::move(picking);
    }
    if (!guard || !path)
        co_return;
    // The size first: a file that is too big is never read.
    const QFileInfo info(*path);
    if (const std::optional<QString> refusal = user_settings::customSoundRefusal(info.size())) {
        setError(refusal);
        co_return;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(QStringLiteral("call_sound_upload_failed"));
        co_return;
    }
    // The file may have grown since its size was checked. Reading at most one byte past the limit
    // bounds the memory used, yet gives useCustom a size above the limit instead of a file cut to
    // fit.
    const QByteArray bytes = file.read(CallSounds::kMaxCustomBytes + 1);
    auto taking = useCustom(info.fileName(), bytes);
    co_await std::move(taking);
}

void CallSoundsSection::dropped(const DroppedFiles &files)
{
    if (files.isEmpty())
        return;
    const DroppedFile &file = files.first();
    // The name is checked before useCustom starts, so a file of another type leaves the stored
    // sound as it was.
    if (!user_settings::isMp3Name(file.name)) {
        setError(QStringLiteral("call_sound_upload_hint"));
        return;
    }
    async::detach(this, useCustom(file.name, file.bytes), "call sound drop");
}

// Shared end of both the chooser and the drop. The parameters are taken by value because the
// coroutine outlives its caller's variables.
QCoro::Task<> CallSoundsSection::useCustom(QString name, QByteArray bytes)
{
    async::OwnerGuard guard(this);
    if (const std::optional<QString> refusal = user_settings::customSoundRefusal(bytes.size())) {
        setError(refusal);
        co_return;
    }
    if (!m_session)
        co_return;
    auto storing = m_session->app().callSounds().setCustom(name, std::move(bytes));
    const bool stored = co_await std::move(storing);
    if (!guard)
        co_return;
    if (!stored) {
        setError(QStringLiteral("call_sound_upload_failed"));
        co_return;
    }
    // Set before choose, whose refresh builds the dropdown entries from this name. The outgoing
    // choice is left alone.
    m_customName = name;
    setError(std::nullopt);
    choose(CallSounds::kCustom, true);
}

QCoro::Task<> CallSoundsSection::removeCustom()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    // The preview may be playing the very file that is about to be removed.
    stopPreview();
    auto removing = m_session->app().callSounds().removeCustom();
    co_await std::move(removing);
    if (!guard)
        co_return;
    // Reads everything back from the store instead of assuming which choices remain after the
    // removal.
    auto loading = load();
    co_await std::move(loading);
}

void CallSoundsSection::stopPreview()
{
    if (m_session && m_session->app().callRingtone().previewing())
        m_session->app().callRingtone().stop();
}

// Takes a translation key, not a text, so refresh can show the message again in a new language.
// None brings back the hint.
void CallSoundsSection::setError(std::optional<QString> key)
{
    m_error = std::move(key);
    refresh();
}

// Puts the choices into the dropdowns (without starting a save) and the buttons' states.
void CallSoundsSection::refresh()
{
    m_showing = true;
    const QList<user_settings::CallSoundEntry> entries = user_settings::callSoundEntries(m_customName);
    const std::optional<QString> previewing =
        m_session ? m_session->app().callRingtone().previewing() : std::nullopt;
    for (const bool ring : {true, false}) {
        QComboBox *box = choices(ring);
        box->clear();
        for (const user_settings::CallSoundEntry &entry : entries)
            box->addItem(entry.text, entry.choice);
        // findData gives -1 for a choice that is not among the entries; max turns that into 0, so
        // the first entry is shown while the field keeps its value.
        box->setCurrentIndex(std::max(0, box->findData(choice(ring))));
        box->setEnabled(!m_loading);
        GlyphButton *play = playButton(ring);
        const bool playing = previewing == choice(ring);
        play->setGlyph(playing ? kSoundStopGlyph : kSoundPlayGlyph);
        play->setToolTip(i18n::tr(playing ? QStringLiteral("call_sound_stop") : QStringLiteral("call_sound_play")));
        play->setEnabled(!m_loading);
    }
    m_showing = false;
    m_upload->setEnabled(!m_loading);
    m_remove->setVisible(m_customName.has_value());
    m_message->setText(i18n::tr(m_error.value_or(QStringLiteral("call_sound_upload_hint"))));
    // The text alone may not change: a dropped file of the wrong type uses the hint's own key as
    // its error, so only the colour differs and the repaint has to be asked for.
    m_message->update();
}

// Sets only the texts that never depend on state; the entries, tooltips and message come from
// refresh, so a language change needs both.
void CallSoundsSection::retranslate()
{
    m_title->setText(i18n::tr(QStringLiteral("call_sounds_title")));
    m_ringLabel->setText(i18n::tr(QStringLiteral("call_sound_incoming")));
    m_ringbackLabel->setText(i18n::tr(QStringLiteral("call_sound_outgoing")));
    m_upload->setText(i18n::tr(QStringLiteral("call_sound_upload")));
    m_remove->setText(i18n::tr(QStringLiteral("call_sound_remove_custom")));
    m_zone->setLabel(i18n::tr(QStringLiteral("drop_to_upload")));
}

void CallSoundsSection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool oneLine = width() >= kOneLineFrom;
    // Only crossing the threshold changes the layout: 420 px gives one line, 419 px stacks the
    // controls under the label. m_oneLine starts true to match what makeRow builds.
    if (oneLine == m_oneLine)
        return;
    m_oneLine = oneLine;
    for (const bool ring : {true, false}) {
        (ring ? m_ringLine : m_ringbackLine)->setDirection(oneLine ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        if (oneLine) {
            choices(ring)->setFixedWidth(kDropdownWidth);
        } else {
            // setFixedWidth had set both the minimum and the maximum, so both must be released
            // before the dropdown can fill the stacked row.
            choices(ring)->setMinimumWidth(0);
            choices(ring)->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }
}

void CallSoundsSection::hideEvent(QHideEvent *event)
{
    stopPreview();
    QWidget::hideEvent(event);
}

void CallSoundsSection::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        refresh();
    }
    QWidget::changeEvent(event);
}
