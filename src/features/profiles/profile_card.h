#pragma once
// The profile card of a user, opened from a message author: the avatar with its hat, the name,
// "@username", the clan chip, the user's roles on the server when known, and the actions on the
// person (the friendship step that fits the relation, block, report). It shows the profile map it
// is given at once and replaces it with the profile the session's ProfileService loads; the
// friend relation comes from the session's FriendStore and the actions follow its changes.
// On a narrow window it opens as a bottom sheet, otherwise as a dialog.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/base/json.h"
#include "core/base/reactive.h"

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class SessionContext;
class UserAvatar;

namespace profiles {

inline constexpr int kNarrowProfileWidth = 992; // px: below it the card is a bottom sheet
inline constexpr int kProfileCardWidth = 400;   // px, the dialog's width

struct ProfileCardInputs
{
    Json profile = Json::object(); // the map shown until the profile loads (may be empty)
    QString userId;
    std::optional<QString> hatId; // the hat to show (else the profile's worn hat)
    bool inCommunity = false;
    bool isBot = false;
};

class ProfileCard : public QWidget
{
    Q_OBJECT

public:
    ProfileCard(SessionContext &session, ProfileCardInputs inputs, QWidget *parent = nullptr);
    ~ProfileCard() override;

    const QString &userId() const { return m_in.userId; }
    QString shownName() const;
    QLabel *nameLabel() const { return m_name; }
    QLabel *handleLabel() const { return m_handle; }
    QLabel *rolesLabel() const { return m_roles; }
    // The action button of a translation key ("add_friend", "block_user", "report_user" ...), or null.
    QAbstractButton *action(const QString &key) const;
    QStringList actionKeys() const;
    // Role names on the server the card was opened in (hidden while empty).
    void setRoles(const QStringList &roles);
    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    // An action closed the card (or its close button was pressed).
    void closeRequested();

private:
    void showProfile();
    void rebuildActions();
    QCoro::Task<> load();
    void addFriend();
    void confirmThen(const QString &titleKey, const QString &questionKey, std::function<void()> then);
    void report();
    void note(const QString &text);
    QString profileText(const char *key) const;

    QPointer<SessionContext> m_session;
    ProfileCardInputs m_in;
    UserAvatar *m_avatar;
    QLabel *m_name;
    QLabel *m_clan;
    QLabel *m_handle;
    QLabel *m_roles;
    QWidget *m_actions;
    QHBoxLayout *m_actionRow;
    bool m_loading = true;
    reactive::Subscription m_friendsSub;
};

// Opens the card of a user over `context`'s window: a bottom sheet on a window narrower than
// kNarrowProfileWidth, a dialog otherwise. The card is owned by what holds it and goes with it.
ProfileCard *showUserProfile(QWidget *context, SessionContext &session, ProfileCardInputs inputs);

} // namespace profiles
