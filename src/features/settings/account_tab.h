#pragma once
// The "My account" tab: who the user is (avatar, name, "@name · #tag", e-mail) and the public
// profile they edit here: the avatar (upload, drop on the header, generated pixel art, remove) and
// the display name and bio, saved on their own 1 s after the last key, and the birthday. Until the
// profile has loaded the fields are read-only; a failed load says so with a retry instead of
// showing empty fields that a save would send.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/models/user.h"
#include "kit/controls/dialogs/file_pick.h"
#include "kit/controls/dropzone/dropped_file.h"

class AccountActionsSection;
class AccountAvatar;
class FormField;
class KitText;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class SessionContext;
class UploadDropZone;
namespace rewards_ui {
class AnimatedAvatarNote;
}
namespace cosmetics {
class ClanTagPicker;
}
struct SettingsInputs;
namespace profiles {
class BirthdaySection;
} // namespace profiles
namespace user_settings {
class ProfileAutosave;
} // namespace user_settings

class AccountTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBioLimit = 200;    // characters
    static constexpr int kNarrowCard = 420;  // px: a narrower header has its buttons under the avatar
    static constexpr int kPageEndMargin = 8; // px after the page's content
    static constexpr int kHeaderGap = 12;    // px between the avatar and what stands beside it

    // `pickFile` answers the path of a picture the user chose (empty: cancelled); by default the
    // system's file dialog.
    using PickFile = dialogs::FilePick;
    AccountTab(SessionContext &session, const SettingsInputs &inputs, PickFile pickFile = {}, QWidget *parent = nullptr);
    ~AccountTab() override;

    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    bool avatarBusy() const { return m_avatarBusy; }
    bool savingProfile() const;
    FormField *displayNameField() const { return m_name; }
    QPlainTextEdit *bioField() const { return m_bio; }
    KitText *nameHeading() const { return m_heading; }
    KitText *handleLine() const { return m_handle; }
    KitText *emailLine() const { return m_email; }
    KitText *unsavedNote() const { return m_unsaved; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *uploadButton() const { return m_upload; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *generateButton() const { return m_generate; }
    // The header card, which takes one dropped or pasted picture as the avatar.
    UploadDropZone *avatarDropZone() const { return m_dropZone; }
    QWidget *upgradeSection() const { return m_upgrade; }
    // The password, billing, export and deletion under the profile.
    AccountActionsSection *actions() const { return m_actions; }
    QPushButton *usernameButton() const { return m_editUsername; }
    profiles::BirthdaySection *birthdaySection() const { return m_birthday; }
    // The clan tag section (none in offgrid mode).
    cosmetics::ClanTagPicker *clanPicker() const { return m_clanPicker; }
    QPushButton *upgradeButton() const { return m_upgradeButton; }
    std::optional<QString> avatarUrl() const { return m_avatarUrl; }
    user_settings::ProfileAutosave &autosave() const { return *m_autosave; }

    QCoro::Task<> load();
    // Reads, crops and uploads the picture at `path`, then makes it the avatar.
    QCoro::Task<> pickAndUploadAvatar();
    QCoro::Task<> uploadAvatar(QString path);
    // The first of the dropped files goes through the placement editor, as a picked one does;
    // ignored while avatar work runs.
    QCoro::Task<> dropAvatar(DroppedFiles files);
    // A new pixel-art picture (seeded by the username and the time) becomes the avatar.
    QCoro::Task<> generatePixelAvatar();
    QCoro::Task<> removeAvatar();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildForm();
    void apply(const User &profile);
    void showState();
    void retranslate();
    void status(const QString &key, bool isError);
    void tellProfile();
    QCoro::Task<bool> setAvatar(std::optional<QString> url);
    // Places the picture in the editor (with the worn hat) and uploads what it bakes.
    QCoro::Task<> placeAndUpload(QByteArray bytes, std::optional<QString> mimeType, QString fileName);
    // Uploads a finished picture and makes it the avatar; a failure is told.
    QCoro::Task<bool> uploadPicture(QByteArray bytes, QString fileName, QString mimeType);
    void openUsernameDialog();
    static QCoro::Task<std::optional<QString>> changeUsername(QPointer<AccountTab> self, QString username);

    QPointer<SessionContext> m_session;
    std::function<void(const QString &, const std::optional<QString> &)> m_onProfileUpdated;
    PickFile m_pickFile;
    user_settings::ProfileAutosave *m_autosave;
    bool m_loading = true;
    bool m_loadFailed = false;
    bool m_avatarBusy = false;
    quint64 m_loadGeneration = 0;
    QString m_username;
    std::optional<QString> m_tag;
    QString m_displayName;
    std::optional<QString> m_avatarUrl;

    QStackedWidget *m_stack;
    QWidget *m_failure = nullptr;
    KitText *m_failureText = nullptr;
    QPushButton *m_retry = nullptr;
    AccountAvatar *m_avatar = nullptr;
    rewards_ui::AnimatedAvatarNote *m_avatarNote = nullptr;
    KitText *m_heading = nullptr;
    KitText *m_handle = nullptr;
    KitText *m_emailLabel = nullptr;
    KitText *m_email = nullptr;
    QPushButton *m_upload = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_generate = nullptr;
    UploadDropZone *m_dropZone = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    QVBoxLayout *m_who = nullptr;
    QWidget *m_avatarButtons = nullptr;
    QWidget *m_pageViewport = nullptr;
    int m_besideWidth = 0; // px the header card took with the buttons beside the avatar
    FormField *m_name = nullptr;
    KitText *m_bioLabel = nullptr;
    QPlainTextEdit *m_bio = nullptr;
    KitText *m_bioCount = nullptr;
    KitText *m_unsaved = nullptr;
    QPushButton *m_retrySave = nullptr;
    QWidget *m_upgrade = nullptr;
    AccountActionsSection *m_actions = nullptr;
    KitText *m_upgradeTitle = nullptr;
    KitText *m_upgradeText = nullptr;
    QPushButton *m_upgradeButton = nullptr;
    QPushButton *m_editUsername = nullptr;
    profiles::BirthdaySection *m_birthday = nullptr;
    cosmetics::ClanTagPicker *m_clanPicker = nullptr;
};
