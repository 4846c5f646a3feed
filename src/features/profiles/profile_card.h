#pragma once
// The profile card of a user, opened from a message author: a band in the user's accent colours
// with the avatar (hat, presence dot) over its edge, the name with the guest badge and clan chip,
// "@username" and the tag, the status and birthday pills, the user's roles on the server when
// known, the bio, a panel of facts (birthday, status message, the game with its join button, music,
// member since, clan) and the actions on the person (the friendship step that fits the relation,
// block, the safety number, report). A bot's card shows its panels (BotSections) instead, and
// a viewer who manages the server's bots may change its permissions or remove it. It shows the profile map it is given
// at once and replaces it with each profile the session's ProfileService loads (at open and every 5 s, through its
// cache; an answer older than one already shown is dropped); the friend relation comes from the session's FriendStore
// and the card follows its changes. On a narrow window it opens as a bottom sheet, otherwise as a
// dialog with a close button in the band's corner.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/models/member.h"

class CustomLoader;
class GuestBadge;
class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SessionContext;
class TimerHandle;
class UserAvatar;
namespace cosmetics {
class ClanTagChip;
}

namespace profiles {

inline constexpr int kNarrowProfileWidth = 992;     // px: below it the card is a bottom sheet
inline constexpr int kProfileCardWidth = 400;       // px, the dialog's width
inline constexpr int kProfileDialogMaxHeight = 640; // px, and at most 90 % of the window
inline constexpr auto kProfileRefresh = std::chrono::seconds(5);
inline constexpr double kClanChipSize = 14; // px, the worn clan tag after the name

class BotSections;
class ProfileBand;
class ProfileInfoRow;
class ProfilePill;
// The server the card was opened in (its member pane, or a message in one of its channels): the
// member's roles there and who may be moderated.
struct ProfileCommunity
{
    CommunityTarget target;
    qint64 permissions = 0; // the viewer's effective bits on the server
    QList<Member> members;  // the server's member list (the ladder reads it whole); empty: the card loads it
    // After a change of a member (the pane reloads its list).
    std::function<void()> onChanged;
};

struct ProfileCardInputs
{
    Json profile = Json::object(); // the map shown until the profile loads (may be empty)
    QString userId;
    std::optional<QString> hatId; // the hat to show (else the profile's worn hat)
    bool inCommunity = false;
    bool isBot = false;         // also when the server's member overlay marks the user a bot
    bool canManageBots = false; // the viewer may change and remove the server's bots
    bool asSheet = false;       // shown in a bottom sheet (no corner close button)
    std::optional<ProfileCommunity> community;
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
    const Json &profile() const { return m_in.profile; }
    ProfileBand *band() const { return m_band; }
    // The corner close button of the dialog form (null in a sheet).
    QAbstractButton *cornerClose() const { return m_cornerClose; }
    QLabel *tagLabel() const { return m_tag; }
    cosmetics::ClanTagChip *clanChip() const { return m_clan; }
    QWidget *guestBadge() const;
    // The pills shown now by name ("status", "birthday") and the fact rows by label key.
    ProfilePill *pill(const QString &name) const;
    ProfileInfoRow *row(const QString &key) const;
    QStringList rowKeys() const;
    QLabel *bioText() const { return m_bio; }
    QWidget *loader() const;
    // The bot's panels (null on a person's card).
    BotSections *botSections() const { return m_bot; }
    // Profile loads sent and answers dropped for being older than the one shown.
    int loadsSent() const { return m_loadsSent; }
    int answersDropped() const { return m_answersDropped; }

Q_SIGNALS:
    // An action closed the card (or its close button was pressed).
    void closeRequested();

private:
    void showProfile();
    void buildPills();
    void buildFacts();
    void rebuildActions();
    void showRoles();
    QCoro::Task<> loadMembers();
    QCoro::Task<> kick();
    QCoro::Task<> ban();
    QCoro::Task<> endOwnTimeout();
    QCoro::Task<> botAction(bool remove);
    QCoro::Task<> showSafetyNumber();
    QCoro::Task<> loadBotClan();
    void scheduleRefresh();
    QCoro::Task<> load();
    QCoro::Task<> join(QString joinId, QPointer<QAbstractButton> button);
    void addFriend();
    void confirmThen(const QString &titleKey, const QString &questionKey, std::function<void()> then);
    void report();
    void note(const QString &text);
    QString profileText(const char *key) const;
    QString statusNow() const;

    QPointer<SessionContext> m_session;
    ProfileCardInputs m_in;
    ProfileBand *m_band;
    QAbstractButton *m_cornerClose = nullptr;
    UserAvatar *m_avatar;
    QLabel *m_name;
    GuestBadge *m_guest;
    cosmetics::ClanTagChip *m_clan;
    QLabel *m_handle;
    QLabel *m_tag;
    QWidget *m_pills;
    QHBoxLayout *m_pillRow;
    QLabel *m_roles;
    QScrollArea *m_scroll;
    QWidget *m_bioPanel;
    QLabel *m_bio;
    QWidget *m_facts;
    QVBoxLayout *m_factColumn;
    CustomLoader *m_loader;
    BotSections *m_bot = nullptr;
    QWidget *m_actions;
    QVBoxLayout *m_actionRows;
    bool m_loading = true;
    int m_loadsSent = 0;
    int m_answersDropped = 0;
    int m_newestShown = 0; // the number of the load whose answer is shown
    std::shared_ptr<TimerHandle> m_refresh;
    reactive::Subscription m_friendsSub;
};

// Opens the card of a user over `context`'s window: a bottom sheet on a window narrower than
// kNarrowProfileWidth, a dialog otherwise. The card is owned by what holds it and goes with it.
ProfileCard *showUserProfile(QWidget *context, SessionContext &session, ProfileCardInputs inputs);

} // namespace profiles
