#pragma once
// The server settings' soundboard tab: the server's own sounds, each with its length, an edit
// (name and emoji, in the edit-sound dialog) and a delete control, then every built-in sound with
// a switch that shows it on, or hides it from, the whole server's board. Refusals come from the
// server; the tab checks no rights of its own.
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/base/reactive.h"
#include "core/soundboard/soundboard_records.h"
#include "core/soundboard/soundboard_service.h"
#include "kit/controls/dropzone/dropped_file.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SettingsToggleRow;
class UploadDropZone;

namespace soundboard_view {

// Renames a sound and changes its emoji; closes accepted once the server took it.
class EditSoundDialog : public QDialog
{
    Q_OBJECT
public:
    EditSoundDialog(soundboard::SoundboardService &service, QString serverId, SoundboardSound sound,
                    QWidget *parent = nullptr);
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *emojiField() const { return m_emoji; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *saveButton() const { return m_save; }

private:
    QCoro::Task<> save();
    void keepOneGrapheme();

    QPointer<soundboard::SoundboardService> m_service;
    QString m_serverId;
    SoundboardSound m_sound;
    QLineEdit *m_emoji = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_save = nullptr;
    bool m_saving = false;
};

class SoundboardSettingsTab : public QWidget
{
    Q_OBJECT
public:
    SoundboardSettingsTab(soundboard::SoundboardService &service, QString serverId, QString serverName,
                          QWidget *parent = nullptr);
    ~SoundboardSettingsTab() override;

    bool loading() const { return m_loading; }
    QLabel *countLabel() const { return m_count; }
    SettingsToggleRow *builtInRow(const QString &soundId) const { return m_builtIns.value(soundId); }
    QPushButton *editButton(const QString &soundId) const;
    QPushButton *deleteButton(const QString &soundId) const;
    // The open edit, delete or add dialog, if any (for tests).
    QDialog *openDialog() const { return m_dialog; }
    QPushButton *uploadButton() const { return m_upload; }
    UploadDropZone *dropZone() const { return m_drop; }
    // The file picker the add-sound dialog uses (none: the platform's).
    void setFilePicker(std::function<std::optional<QString>(QWidget *)> pick) { m_pickFile = std::move(pick); }
    // The add-sound dialog's emoji picker.
    void setEmojiPicker(std::function<QCoro::Task<std::optional<QString>>(QWidget *)> pick)
    {
        m_pickEmoji = std::move(pick);
    }

Q_SIGNALS:
    // A change went through or was refused (the key of the message shown, empty on success).
    void settled(const QString &messageKey);

private:
    void rebuild();
    void addSound(std::optional<DroppedFile> file);
    QCoro::Task<> reload();
    QCoro::Task<> setHidden(QString soundId, bool hidden);
    QCoro::Task<> remove(SoundboardSound sound);
    QCoro::Task<> edit(SoundboardSound sound);
    void snack(const QString &key);

    QPointer<soundboard::SoundboardService> m_service;
    QString m_serverId;
    QString m_serverName;
    std::optional<SoundboardState> m_state;
    bool m_loading = true;
    bool m_failed = false;
    QHash<QString, bool> m_pending; // built-in id -> hidden being saved
    QVBoxLayout *m_body = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_count = nullptr;
    QPointer<QWidget> m_list;
    QHash<QString, SettingsToggleRow *> m_builtIns;
    QPointer<QDialog> m_dialog;
    QPushButton *m_upload = nullptr;
    UploadDropZone *m_drop = nullptr;
    std::function<std::optional<QString>(QWidget *)> m_pickFile;
    std::function<QCoro::Task<std::optional<QString>>(QWidget *)> m_pickEmoji;
    reactive::Subscription m_loaded;
};

} // namespace soundboard_view
