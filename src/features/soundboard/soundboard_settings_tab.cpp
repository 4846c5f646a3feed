/*
 * Lets a member manage one server's sounds: add, rename and delete its own, and switch the
 * built-ins on or off. What the list shows comes from m_state, filled first from the service's
 * cache and later by the loaded() listener, and rebuild() replaces the whole list whenever that
 * state changes. The change coroutines send a request, load the state again after a success, and
 * report through snack(), which emits settled. Every coroutine holds a QPointer to its own widget
 * and tests it after each wait, because the widget can be destroyed while the reply is on its way.
 */
#include "features/soundboard/soundboard_settings_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/l10n/translations.h"
#include "core/soundboard/default_sounds.h"
#include "core/soundboard/upload_errors.h"
#include "core/theme/app_colors.h"
#include "features/home/account_pane.h"
#include "features/soundboard/add_sound_dialog.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/toasts/toast_messenger.h"

namespace soundboard_view {

namespace {

constexpr int kNameMax = 32;
constexpr int kEditWidth = 420; // px of the edit dialog's content
// Stands in for a missing emoji in two places: as the edit field's placeholder and in the row
// titles, so leaving the field empty gives the picture it promises.
const QString kSpeakerEmoji = QStringLiteral("\U0001F50A");

QString lengthText(const SoundboardSound &sound)
{
    return i18n::trArgs(
        QStringLiteral("soundboard_length"),
        {{QStringLiteral("s"), soundboard::soundboardSeconds(sound.duration(), i18n::currentLanguage())}});
}

// An empty emoji and the name "Horn" give the speaker, two spaces, then "Horn".
QString titleOf(const SoundboardSound &sound)
{
    return (sound.emoji.isEmpty() ? kSpeakerEmoji : sound.emoji) + QStringLiteral("  ") + sound.name;
}

} // namespace

// ---- the edit dialog -----------------------------------------------------------------------------

EditSoundDialog::EditSoundDialog(soundboard::SoundboardService &service, QString serverId, SoundboardSound sound,
                                 QWidget *parent)
    : QDialog(parent), m_service(&service), m_serverId(std::move(serverId)), m_sound(std::move(sound))
{
    setObjectName(QStringLiteral("soundboard_edit_dialog"));
    setWindowTitle(i18n::tr(QStringLiteral("soundboard_edit_title")));
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(i18n::tr(QStringLiteral("soundboard_edit_title")), this);
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    column->addWidget(title);
    auto *row = new QHBoxLayout;
    m_emoji = new QLineEdit(m_sound.emoji, this);
    m_emoji->setObjectName(QStringLiteral("soundboard_edit_emoji"));
    m_emoji->setPlaceholderText(kSpeakerEmoji);
    m_emoji->setAlignment(Qt::AlignCenter);
    m_emoji->setFixedWidth(56);
    // textChanged also fires for pastes and for changes made in code, so no way of filling the
    // field gets past the one-emoji rule.
    connect(m_emoji, &QLineEdit::textChanged, this, [this] { keepOneGrapheme(); });
    row->addWidget(m_emoji);
    row->addSpacing(12);
    m_name = new QLineEdit(m_sound.name, this);
    m_name->setObjectName(QStringLiteral("soundboard_edit_name"));
    m_name->setPlaceholderText(i18n::tr(QStringLiteral("soundboard_name_hint")));
    // The limit counts UTF-16 units, not visible characters: an emoji made of two units uses up
    // two of the 32.
    m_name->setMaxLength(kNameMax);
    // 68 is the emoji field's 56 px plus the 12 px gap, which leaves 352 px for the name.
    m_name->setMinimumWidth(kEditWidth - 68);
    connect(m_name, &QLineEdit::returnPressed, this, [this] { async::detach(this, save(), "sound rename"); });
    row->addWidget(m_name, 1);
    column->addLayout(row);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("soundboard_edit_error"));
    m_error->setWordWrap(true);
    QPalette pal = m_error->palette();
    pal.setColor(QPalette::WindowText, AppColors::danger());
    m_error->setPalette(pal);
    m_error->hide();
    column->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")), this);
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    buttons->addWidget(cancel);
    m_save = new QPushButton(i18n::tr(QStringLiteral("save")), this);
    m_save->setObjectName(QStringLiteral("soundboard_edit_save"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, [this] { async::detach(this, save(), "sound rename"); });
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    m_name->setFocus();
}

// Walks the grapheme boundaries rather than the characters, because one visible emoji may consist
// of several code points. For "AB" the boundaries are 1 and 2: last becomes 1, count becomes 2,
// and mid(1) leaves "B".
void EditSoundDialog::keepOneGrapheme()
{
    // A newly typed or pasted emoji replaces the one before.
    const QString text = m_emoji->text();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype last = 0;
    int count = 0;
    for (qsizetype at = graphemes.toNextBoundary(); at != -1; at = graphemes.toNextBoundary()) {
        // The end of the text is a boundary too, but no grapheme starts there; taking it as last
        // would leave the field empty.
        if (at < text.size())
            last = at;
        ++count;
    }
    if (count <= 1)
        return;
    // setText would emit textChanged and call this method again from inside itself.
    const QSignalBlocker quiet(m_emoji);
    m_emoji->setText(text.mid(last));
    m_emoji->setCursorPosition(int(m_emoji->text().size()));
}

// Sends the trimmed name and emoji, and closes the dialog only when the rename succeeds. After a
// failure the dialog stays open with the typed text, so the user can try again.
QCoro::Task<> EditSoundDialog::save()
{
    const QString name = m_name->text().trimmed();
    // A blank name is ignored without a message. m_saving is needed besides the disabled button,
    // because Enter in the name field calls save() directly and may press the default button as
    // well.
    if (name.isEmpty() || m_saving || !m_service)
        co_return;
    QPointer<EditSoundDialog> self(this);
    m_saving = true;
    m_save->setEnabled(false);
    m_error->hide();
    auto renaming = caught(m_service->rename(m_serverId, m_sound.id, name, m_emoji->text().trimmed()));
    const Caught<void> done = co_await std::move(renaming);
    if (!self)
        co_return;
    if (!done.failed()) {
        accept();
        co_return;
    }
    // Both locks must be released here, or a second attempt would return at the guard above.
    m_saving = false;
    m_save->setEnabled(true);
    m_error->setText(i18n::tr(soundboard::uploadErrorKey(done.error)));
    m_error->show();
}

// ---- the tab -------------------------------------------------------------------------------------

SoundboardSettingsTab::SoundboardSettingsTab(soundboard::SoundboardService &service, QString serverId,
                                             QString serverName, QWidget *parent)
    : QWidget(parent), m_service(&service), m_serverId(std::move(serverId)), m_serverName(std::move(serverName))
{
    setObjectName(QStringLiteral("server_settings_soundboard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A file dropped on the tab starts the add-sound dialog with it.
    m_drop = new UploadDropZone(scroll, this);
    m_drop->setObjectName(QStringLiteral("soundboard_settings_drop"));
    m_drop->setLabel(i18n::tr(QStringLiteral("soundboard_drop_label")));
    m_drop->setMultiple(false);
    m_drop->setMaxBytes(soundboard::kMostFileBytes);
    // Disabling the zone would disable the whole tab: a drop is refused by the handler instead.
    m_drop->setOnFiles([this](const DroppedFiles &files) {
        // The right to add is read at the moment of the drop, so it follows each new state. Before
        // any state has arrived a drop does nothing.
        if (!files.isEmpty() && m_state && m_state->canAdd)
            addSound(files.first());
    });
    outer->addWidget(m_drop);
    auto *content = new QWidget;
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(28, 8, 28, 32);
    m_body->setSpacing(12);
    m_description = new QLabel(
        i18n::trArgs(QStringLiteral("soundboard_settings_desc"), {{QStringLiteral("server"), m_serverName}}), content);
    m_description->setWordWrap(true);
    m_body->addWidget(m_description);
    auto *countRow = new QHBoxLayout;
    m_count = new QLabel(content);
    m_count->setObjectName(QStringLiteral("soundboard_count"));
    countRow->addWidget(m_count, 1);
    m_upload = new QPushButton(QStringLiteral("⤒  ") + i18n::tr(QStringLiteral("soundboard_upload")), content);
    m_upload->setObjectName(QStringLiteral("soundboard_settings_upload"));
    connect(m_upload, &QPushButton::clicked, this, [this] { addSound(std::nullopt); });
    countRow->addWidget(m_upload);
    m_body->addLayout(countRow);
    // This stretch must remain the last item of the layout, since rebuild() finds its place for
    // the list by counting back from it.
    m_body->addStretch(1);
    scroll->setWidget(content);
    // A cached state fills the tab before the server answers, and it also keeps the list on screen
    // if the load below fails.
    m_state = service.cached(m_serverId);
    // Subscribed before reload() starts, so its result cannot slip by. The listener hears of other
    // servers too, hence the id test.
    m_loaded = service.loaded().listen(this, [this](const QString &id) {
        if (id != m_serverId || !m_service)
            return;
        m_state = m_service->cached(id);
        m_loading = false;
        m_failed = false;
        rebuild();
    });
    rebuild();
    async::detach(this, reload(), "soundboard settings load");
}

SoundboardSettingsTab::~SoundboardSettingsTab()
{
    // The listener writes to members of this tab, so it is cut off while they still exist.
    m_loaded.cancel();
}

// Redraws only when the load failed and there is nothing to show. A new state reaches the list
// through the loaded() listener, and a failed load with an older state keeps that state without a
// message.
QCoro::Task<> SoundboardSettingsTab::reload()
{
    QPointer<SoundboardSettingsTab> self(this);
    if (!m_service)
        co_return;
    auto loading = caught(m_service->load(m_serverId));
    const Caught<SoundboardState> got = co_await std::move(loading);
    if (!self)
        co_return;
    m_loading = false;
    if (got.failed() && !m_state) {
        m_failed = true;
        rebuild();
    }
}

QPushButton *SoundboardSettingsTab::editButton(const QString &soundId) const
{
    // Finds the button by the object name that rebuild() gives it, so the two prefixes must match.
    // The result is null for an unknown id and for a built-in, and the pointer goes stale at the
    // next rebuild.
    return m_list ? m_list->findChild<QPushButton *>(QStringLiteral("soundboard_edit_") + soundId) : nullptr;
}

QPushButton *SoundboardSettingsTab::deleteButton(const QString &soundId) const
{
    return m_list ? m_list->findChild<QPushButton *>(QStringLiteral("soundboard_delete_") + soundId) : nullptr;
}

// Serves both the upload button, which passes no file, and the drop zone, which passes the dropped
// one.
void SoundboardSettingsTab::addSound(std::optional<DroppedFile> file)
{
    if (!m_service)
        return;
    AddSoundDialog::Context c;
    c.service = m_service;
    c.serverId = m_serverId;
    c.serverName = m_serverName;
    c.audio = routedAddSoundAudio(m_service->player().output());
    c.pickFile = m_pickFile;
    c.pickEmoji = m_pickEmoji;
    // The dialog is kept only as a QDialog pointer, so the connection below relies on
    // showAddSoundDialog() having made an AddSoundDialog.
    m_dialog = showAddSoundDialog(this, std::move(c), std::nullopt, std::move(file));
    // The list follows the server's "soundboard_updated"; a reload makes it current at once.
    connect(static_cast<AddSoundDialog *>(m_dialog.data()), &AddSoundDialog::uploaded, this,
            [this] { async::detach(this, reload(), "soundboard settings reload"); });
}

// Makes a new list from m_state, m_failed and m_pending, and puts it in place of the old one. No
// row is ever updated in place, so a change to any of the three needs a call here to be seen.
void SoundboardSettingsTab::rebuild()
{
    if (m_list)
        m_list->deleteLater();
    // These rows belong to the old list and will be destroyed with it.
    m_builtIns.clear();
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("soundboard_settings_list"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_count->setVisible(m_state.has_value());
    // Adding is offered only where the server would take it.
    const bool adds = m_state && m_state->canAdd;
    m_upload->setVisible(adds);
    if (!m_state) {
        // Without a state the note is blank while the first load runs, and holds the error text
        // once that load has failed.
        auto *note = new QLabel(m_failed ? i18n::tr(QStringLiteral("soundboard_load_failed")) : QString(), list);
        QPalette pal = note->palette();
        pal.setColor(QPalette::WindowText, AppColors::danger());
        note->setPalette(pal);
        column->addWidget(note);
    } else {
        // The state's list can hold built-ins as well. They are left out here, so the count covers
        // the server's own sounds only.
        QList<SoundboardSound> own;
        for (const SoundboardSound &s : m_state->sounds)
            if (!s.isDefault)
                own.push_back(s);
        m_count->setText(
            i18n::trArgs(QStringLiteral("soundboard_count"), {{QStringLiteral("count"), QString::number(own.size())}}));
        if (own.isEmpty()) {
            column->addWidget(new QLabel(i18n::tr(QStringLiteral("soundboard_empty")), list));
        } else {
            QList<QWidget *> rows;
            for (const SoundboardSound &sound : own) {
                auto *controls = new QWidget;
                auto *line = new QHBoxLayout(controls);
                line->setContentsMargins(0, 0, 0, 0);
                auto *edit = new QPushButton(i18n::tr(QStringLiteral("edit")));
                edit->setObjectName(QStringLiteral("soundboard_edit_") + sound.id);
                // The sound is captured by value and stays usable after m_state is replaced. The
                // explicit this-> is needed because the local button named edit hides the method.
                connect(edit, &QPushButton::clicked, this,
                        [this, sound] { async::detach(this, this->edit(sound), "sound edit"); });
                auto *del = new QPushButton(i18n::tr(QStringLiteral("delete")));
                del->setObjectName(QStringLiteral("soundboard_delete_") + sound.id);
                connect(del, &QPushButton::clicked, this,
                        [this, sound] { async::detach(this, remove(sound), "sound delete"); });
                line->addWidget(edit);
                line->addWidget(del);
                auto *row = new SettingsRow(titleOf(sound), lengthText(sound), controls);
                row->setObjectName(QStringLiteral("soundboard_row_") + sound.id);
                rows.push_back(row);
            }
            column->addWidget(new SettingsGroup(rows));
        }
        column->addSpacing(16);
        auto *section = new QLabel(i18n::tr(QStringLiteral("soundboard_defaults_section")).toUpper(), list);
        column->addWidget(section);
        QList<QWidget *> rows;
        for (const SoundboardSound &sound : soundboard::defaultSounds()) {
            // A change being saved wins over the server's last answer. If a shown sound is being
            // hidden, m_pending holds true while hiddenDefaults lacks the id, and the switch
            // already stands at off.
            const bool hidden =
                m_pending.contains(sound.id) ? m_pending.value(sound.id) : m_state->hiddenDefaults.contains(sound.id);
            auto *row =
                new SettingsToggleRow(titleOf(sound), lengthText(sound), !hidden, [this, id = sound.id](bool shown) {
                    // The switch reports "shown" while the service stores "hidden", so the value
                    // is turned round.
                    async::detach(this, setHidden(id, !shown), "built-in sound");
                });
            row->setObjectName(QStringLiteral("soundboard_default_") + sound.id);
            row->setToolTip(
                i18n::tr(hidden ? QStringLiteral("soundboard_hidden") : QStringLiteral("soundboard_shown")));
            // A locked row keeps a second change of the same sound from starting before the first
            // is settled; the other rows stay usable.
            row->setEnabled(!m_pending.contains(sound.id));
            m_builtIns.insert(sound.id, row);
            rows.push_back(row);
        }
        column->addWidget(new SettingsGroup(rows));
    }
    // The index is that of the closing stretch. On the first call the layout holds the
    // description, the count row and the stretch, so the list goes in at 2.
    m_body->insertWidget(m_body->count() - 1, list);
    m_list = list;
}

// Shows the wanted position at once, then saves it. The parameters are copies because the
// coroutine outlives the handler that called it.
QCoro::Task<> SoundboardSettingsTab::setHidden(QString soundId, bool hidden)
{
    QPointer<SoundboardSettingsTab> self(this);
    if (!m_service)
        co_return;
    m_pending.insert(soundId, hidden);
    rebuild();
    auto saving = caught(m_service->setDefaultHidden(m_serverId, soundId, hidden));
    const Caught<void> done = co_await std::move(saving);
    if (!self)
        co_return;
    if (!done.failed() && m_service) {
        // Loading comes before the pending entry is dropped; otherwise the switch could jump back
        // to the old state for a moment. A failure of this load is not reported, since the change
        // itself went through.
        auto reloading = caught(m_service->load(m_serverId));
        co_await std::move(reloading);
        if (!self)
            co_return;
    }
    // After a refused save this puts the switch back to what m_state says.
    m_pending.remove(soundId);
    rebuild();
    snack(done.failed() ? QStringLiteral("action_failed") : QString());
}

QCoro::Task<> SoundboardSettingsTab::remove(SoundboardSound sound)
{
    QPointer<SoundboardSettingsTab> self(this);
    auto *ask = new DangerConfirmDialog(
        i18n::tr(QStringLiteral("soundboard_delete_title")),
        i18n::trArgs(QStringLiteral("soundboard_delete_body"), {{QStringLiteral("name"), sound.name}}),
        i18n::tr(QStringLiteral("delete")), this);
    ask->setObjectName(QStringLiteral("soundboard_delete_confirm"));
    m_dialog = ask;
    auto showing = dialogs::openAndWait(ask);
    const int result = co_await std::move(showing);
    if (QPointer<QDialog> open = ask; self && open)
        open->deleteLater();
    // A cancelled question ends here, with no toast and no settled signal.
    if (!self || result != QDialog::Accepted || !m_service)
        co_return;
    auto deleting = caught(m_service->remove(m_serverId, sound.id));
    const Caught<void> done = co_await std::move(deleting);
    if (!self)
        co_return;
    if (!done.failed() && m_service) {
        auto reloading = caught(m_service->load(m_serverId));
        co_await std::move(reloading);
        if (!self)
            co_return;
    }
    snack(done.failed() ? QStringLiteral("action_failed") : QString());
}

// The dialog does the renaming and shows refusals itself, so only an accepted close is followed up
// here. Cancelling emits no settled signal.
QCoro::Task<> SoundboardSettingsTab::edit(SoundboardSound sound)
{
    QPointer<SoundboardSettingsTab> self(this);
    if (!m_service)
        co_return;
    auto *dialog = new EditSoundDialog(*m_service, m_serverId, sound, this);
    m_dialog = dialog;
    auto showing = dialogs::openAndWait(dialog);
    const int result = co_await std::move(showing);
    if (!self)
        co_return;
    if (m_dialog)
        m_dialog->deleteLater();
    if (result == QDialog::Accepted && m_service) {
        auto reloading = caught(m_service->load(m_serverId));
        co_await std::move(reloading);
        if (!self)
            co_return;
        snack(QString());
    }
}

// Ends a change: an empty key means success and shows no toast. settled is emitted in both cases,
// even when no messenger is found for this widget.
void SoundboardSettingsTab::snack(const QString &key)
{
    if (!key.isEmpty())
        if (ToastMessenger *toasts = ToastMessenger::of(this))
            toasts->show(Toast{i18n::tr(key)});
    Q_EMIT settled(key);
}

} // namespace soundboard_view
