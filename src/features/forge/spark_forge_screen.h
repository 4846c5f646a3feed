#pragma once
// The forge, a tab of the user settings: the user's own Sparks buy hats, weapons and vehicles
// for the avatar, and time for the animated avatar. It loads the shop (and again after every
// change of the Sparks wallet), shows the balance, the perk card, a pinned block (the preview of
// the selected item on the user's avatar, and the shelf tabs) that stays at the top while the
// painted grid of cards scrolls under it. Buying asks first, a short balance offers the pack that
// covers it, a purchase plays the forge show, and owned items can be worn.
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/base/json_fwd.h"
#include "core/base/reactive.h"
#include "core/models/rewards.h"
#include "core/models/user.h"
#include "core/rewards/forge_shop.h"
#include "core/sparks/sparks_records.h"
#include "features/forge/forge_dialogs.h"
#include "features/forge/forge_items.h"

class ForgeGrid;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class SessionContext;
namespace cosmetics {
class LightningStrike;
}
namespace forge {
class PinnedBlock;
struct CelebrationItem;
struct CelebrationWearer;
} // namespace forge

class SparkForgeScreen : public QWidget
{
    Q_OBJECT

public:
    // What the forge asks of the services; serviceCalls() is the real thing.
    struct Calls
    {
        // Loads the shop; `shown` then tells what the forge shows (a newer answer wins).
        std::function<QCoro::Task<>()> load;
        std::function<rewards::ShopView()> shown;
        // Buys the item; refusals that change the shop answer once it was loaded again.
        std::function<QCoro::Task<BuyResult>(RewardItem item)> buy;
        std::function<QCoro::Task<bool>(RewardItem item)> wear;
        std::function<QCoro::Task<QList<SparksPack>>()> packs; // throws on failure
        std::function<QCoro::Task<QString>(QString pack)> checkout;
        std::function<QCoro::Task<bool>(QWidget *anchor)> canBuy;
        std::function<QCoro::Task<bool>(QUrl url)> openBrowser;
        std::function<QCoro::Task<std::optional<User>>()> myProfile;
        std::function<void(QString event, Json properties)> track;
        std::function<void()> refreshCosmetics; // every surface showing the user's cosmetics
        std::function<void(std::optional<QDateTime> until)> rememberAnimation;
        std::function<QCoro::Task<bool>(QWidget *context, QString title, QString body, qint64 price)> confirm;
        std::function<QCoro::Task<bool>(QWidget *context, forge::ShortOffer offer)> askShort;
        // Plays the forge show and completes when it closes.
        std::function<QCoro::Task<>(QWidget *context, forge::CelebrationItem item, forge::CelebrationWearer wearer,
                                    bool worn, std::function<QCoro::Task<bool>()> wear)>
            celebrate;
        std::function<QDateTime()> now;
    };
    static Calls serviceCalls(SessionContext &session);

    struct Options
    {
        // Switches the settings to the Sparks tab; none: the buttons that lead there are hidden.
        std::function<void()> openSparks;
    };

    explicit SparkForgeScreen(SessionContext &session, Options options = {}, QWidget *parent = nullptr);
    SparkForgeScreen(SessionContext &session, Calls calls, Options options, QWidget *parent = nullptr);
    ~SparkForgeScreen() override;

    const std::optional<ShopState> &shop() const { return m_shop; }
    bool failed() const { return m_failed; }
    bool busy() const { return m_busy; }
    forge::Shelf shelf() const { return m_shelf; }
    const std::optional<RewardItem> &selected() const { return m_selected; }
    QString statusKey() const { return m_statusKey; }
    int strikes() const { return m_strikes; }
    ForgeGrid *grid() const { return m_grid; }
    forge::PinnedBlock *pinned() const { return m_pinned; }
    QWidget *retryLine() const { return m_retryLine; }
    QWidget *perkCard() const { return m_perk; }

    void setShelf(forge::Shelf shelf);
    void select(const RewardItem &item);
    // The flows behind the buttons (the buttons start them detached).
    QCoro::Task<> reload();
    QCoro::Task<> buy(RewardItem item, std::optional<QString> title = std::nullopt,
                      std::optional<QString> body = std::nullopt,
                      std::function<void(const ShopState &)> onBought = nullptr);
    QCoro::Task<> buyAnimation();
    QCoro::Task<bool> wear(RewardItem item);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void rebuild();
    void placePinned();
    void takeShown();
    void showStatus(const QString &key);
    QCoro::Task<> notEnough(qint64 gap, qint64 balance, RewardItem item);
    QCoro::Task<> celebrate(RewardItem item);
    QCoro::Task<> loadProfile();
    void showInfo(const RewardItem &item, QPoint global);
    QString displayName() const;

    SessionContext &m_session;
    Calls m_calls;
    Options m_options;
    std::optional<ShopState> m_shop;
    bool m_failed = false;
    bool m_loaded = false;
    bool m_busy = false;
    forge::Shelf m_shelf = forge::Shelf::hats;
    std::optional<RewardItem> m_selected;
    std::optional<QString> m_myName;
    std::optional<QString> m_myAvatar;
    std::optional<Rewards> m_rewards;
    int m_strikes = 0;
    QString m_statusKey;
    quint64 m_statusSerial = 0;
    reactive::Subscription m_walletChanges;
    reactive::Subscription m_rewardsWatch;

    QStackedLayout *m_pages = nullptr;
    QWidget *m_failedPage = nullptr;
    QWidget *m_waitingPage = nullptr;
    QWidget *m_emptyPage = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_retryLine = nullptr;
    QWidget *m_header = nullptr;
    QLabel *m_balance = nullptr;
    QPushButton *m_getSparks = nullptr;
    QWidget *m_perk = nullptr;
    cosmetics::LightningStrike *m_strike = nullptr;
    QLabel *m_perkStatus = nullptr;
    QPushButton *m_perkBuy = nullptr;
    QWidget *m_pinSlot = nullptr;
    forge::PinnedBlock *m_pinned = nullptr;
    ForgeGrid *m_grid = nullptr;
    QLabel *m_status = nullptr;
};
