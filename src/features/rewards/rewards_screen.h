#pragma once
// The rewards page of the user settings: how much of the catalogue the user owns, the worn card
// (take off all keeps a vehicle on), the forge's door, the collection grid (a tap on the worn item
// takes it off, on another wears it), the quests (the invite link and the feedback form are their
// actions) and whether others may see the collection. It follows the session's rewards state: a
// reload keeps the page shown, a failed load says so with a retry (never as an empty collection),
// and one busy flag refuses a second change while one runs.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/base/reactive.h"
#include "core/rewards/quest_list.h"
#include "features/rewards/quest_section.h"
#include "features/rewards/rewards_parts.h"
#include "kit/controls/settings/settings_row.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SessionContext;
namespace rewards {
struct RewardsView;
}

class RewardsScreen : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        // Switches the settings to the forge; without it the page has no forge door.
        std::function<void()> onOpenForge;
        // The server selected in the home window: its community quests join the list.
        std::optional<QString> serverId;
    };
    explicit RewardsScreen(SessionContext &session, Options options = {}, QWidget *parent = nullptr);
    ~RewardsScreen() override;

    // What the status line says now: "loading", "rewards_failed", "rewards_empty" or "" (items).
    QString statusKey() const { return m_statusKey; }
    QPushButton *retryButton() const { return m_retry; }
    int shownItems() const { return m_shownItems; }
    bool busy() const { return m_busy; }
    rewards_ui::WornCard *wornCard() const { return m_worn; }
    rewards_ui::QuestSection *questSection() const { return m_quests; }
    SettingsToggleRow *visibilityRow() const { return m_visibility; }
    // The link the invite quest copies; empty until the profile named the user.
    QString inviteLink() const;

    // The page's actions, as its controls run them.
    void takeOffAll();
    void pick(const QString &kind, const QString &ref);
    void setCollectionPublic(bool visible);
    void copyInviteLink();
    void openFeedback();

private:
    void build(const rewards::RewardsView &view);
    void buildContent(const Rewards &rewards);
    QWidget *header(const Rewards &rewards, const rewards_ui::Collected &collected);
    QWidget *forgeDoor();
    QWidget *collectionGrid(const Rewards &rewards, const rewards_ui::Collected &collected);
    QList<rewards::Quest> quests(const Rewards &rewards) const;
    void setBusy(bool busy);
    QCoro::Task<> runChange(std::function<QCoro::Task<>()> change);
    QCoro::Task<> loadMe();
    rewards::ReasonScope reasonScope() const;

    SessionContext &m_session;
    Options m_options;
    QLabel *m_status;
    QPushButton *m_retry;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_sections = nullptr;
    QPointer<rewards_ui::WornCard> m_worn;
    QPointer<rewards_ui::QuestSection> m_quests;
    QPointer<SettingsToggleRow> m_visibility;
    std::optional<Rewards> m_shown;
    rewards_ui::WornCard::Me m_me;
    std::optional<QString> m_username;
    QString m_statusKey;
    int m_shownItems = 0;
    bool m_busy = false;
    reactive::Subscription m_questWatch;
};
