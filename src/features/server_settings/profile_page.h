#pragma once
// "My profile" in a server's settings: the signed-in member's nickname and avatar on that server
// alone, fields of the member record ("nickname", "avatar_url"). The nickname saves 1500 ms after
// typing (at once when the page closes); the avatar is picked or dropped, framed in the square
// placement editor (an animation passes whole) and uploaded as "member_avatar". Each change
// updates the session's member overlays, so open chats show it at once.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

#include "features/server_settings/tab_page.h"
#include "kit/controls/dropzone/dropped_file.h"

class QLineEdit;
class QPushButton;
class QStackedWidget;
class UploadDropZone;
class UserAvatar;
namespace rewards_ui {
class AnimatedAvatarNote;
}
class KitText;

namespace server_settings {

class ProfilePage : public QWidget
{
    Q_OBJECT
public:
    ProfilePage(const TabPageContext &ctx, QWidget *parent = nullptr);
    ~ProfilePage() override;

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    const std::optional<QString> &ownAvatarUrl() const { return m_ownAvatar; }
    const std::optional<QString> &shownAvatarUrl() const { return m_shownAvatar; }

    QLineEdit *nicknameField() const { return m_nickname; }
    UploadDropZone *dropZone() const { return m_zone; }
    QPushButton *uploadButton() const { return m_upload; }
    QPushButton *adjustButton() const { return m_adjust; }
    QPushButton *removeButton() const { return m_remove; }
    UserAvatar *avatar() const { return m_avatar; }
    KitText *title() const { return m_title; }

    void dropAvatar(const DroppedFiles &files);

Q_SIGNALS:
    void loaded();
    // A nickname save or an avatar step ended.
    void changeEnded();

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> load();
    void retitle();
    QCoro::Task<> pickAvatar();
    QCoro::Task<> placeAvatar(QByteArray bytes, std::optional<QString> mime, QString fileName);
    QCoro::Task<> adjustAvatar();
    QCoro::Task<> removeAvatar();
    void setBusy(bool busy);
    void refreshAvatar();
    void fail(const QString &text);

    TabPageContext m_ctx;
    bool m_loading = false;
    bool m_busy = false;
    std::optional<QString> m_ownAvatar;
    std::optional<QString> m_shownAvatar;
    QString m_serverName;
    QStackedWidget *m_stack;
    KitText *m_title;
    UserAvatar *m_avatar;
    rewards_ui::AnimatedAvatarNote *m_avatarNote = nullptr;
    UploadDropZone *m_zone;
    QPushButton *m_upload;
    QPushButton *m_adjust;
    QPushButton *m_remove;
    QLineEdit *m_nickname;
};

} // namespace server_settings
