#pragma once
// The user's own Sparks, the Sparks tab of the settings window: the balance with the best
// supporter level held anywhere, the packs on sale for the user's own balance (bought through
// the browser, one checkout at a time), the user's servers with a give button and the state of
// the first servers' plans, and the first page of the user's history. It loads again on Refresh,
// F5 and every change of the session's Sparks wallets.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/base/json_fwd.h"
#include "core/sparks/sparks_records.h"
#include "core/sparks/supporter_levels.h"
#include "features/sparks/sparks_motion.h"

class CustomLoader;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SessionContext;
class SparksBalanceCard;
class SparksForgeCard;
class SparksHistoryHeader;
class SparksServerCard;
class SparksPackTile;

namespace sparks {

// Servers whose wallet the tab loads for their status, in the server list's order.
inline constexpr int kStatusServers = 9;
// From this width the balance and forge cards share one row.
inline constexpr int kHeroRowWidth = 620;

// The highest level reached over all contributions (the first of equals); none for none.
std::optional<SparksLevel> bestLevel(const MySparks &mine);
// The failure line of a failed call: its Sparks key, else the HTTP status in `fallbackKey`'s
// text, else `fallbackKey` alone. Never the server's own words.
QString failureLine(const std::exception_ptr &error, const QString &fallbackKey);

} // namespace sparks

class MySparksTab : public QWidget
{
    Q_OBJECT

public:
    struct ServerEntry
    {
        QString id;
        QString name;
        QString iconUrl;
        QString tier = QStringLiteral("free"); // a server that names no tier is on the free one
    };
    // What the tab asks the services; serviceCalls() is the real thing.
    struct Calls
    {
        std::function<QCoro::Task<MySparks>()> me;
        std::function<QCoro::Task<QList<SparksPack>>()> packs;
        std::function<QCoro::Task<std::optional<QList<ServerEntry>>>()> servers; // none: failed
        std::function<QCoro::Task<ServerWallet>(QString serverId)> wallet;
        std::function<QCoro::Task<SparksHistoryPage>()> history;
        std::function<QCoro::Task<QString>(QString pack)> checkout;
        std::function<QCoro::Task<>(QString serverId, qint64 amount, QString requestId)> give;
        // Whether buying may go on (the guest and e-mail gate).
        std::function<QCoro::Task<bool>(QWidget *anchor)> canBuy;
        std::function<QCoro::Task<bool>(QUrl url)> openBrowser;
        // The amount to give of at most `balance`, none when cancelled.
        std::function<QCoro::Task<std::optional<qint64>>(QWidget *anchor, qint64 balance)> askAmount;
        // A product-analytics event.
        std::function<void(QString event, Json properties)> track;
    };
    static Calls serviceCalls(SessionContext &session);

    struct Options
    {
        // Opens the forge; none: the window has no forge and the tab shows no forge card.
        std::function<void(QWidget *from)> onOpenForge;
    };

    explicit MySparksTab(SessionContext &session, Options options = {}, QWidget *parent = nullptr);
    MySparksTab(SessionContext &session, Calls calls, Options options = {}, QWidget *parent = nullptr);
    ~MySparksTab() override;

    QCoro::Task<> reload();
    QCoro::Task<> buy(int packIndex);
    QCoro::Task<> give(int serverIndex);
    // Opens the history card (loading its first page afresh) or closes it (dropping its rows).
    void setHistoryOpen(bool open);
    bool historyOpen() const { return m_historyOpen; }

    // What shows, for tests and assistive tools.
    bool loaded() const { return m_mine.has_value(); }
    bool loadFailed() const { return m_failed; }
    int loadsStarted() const { return m_loads; }
    QString balanceText() const;
    std::optional<int> bestLevelNumber() const;
    QString message() const { return m_message; }
    bool buying() const { return m_buying.has_value(); }
    QList<SparksPackTile *> packTiles() const { return m_tiles; }
    const QList<SparksPack> &packs() const { return m_packs; }
    QList<QPushButton *> giveButtons() const;
    QList<SparksServerCard *> serverCards() const { return m_serverCards; }
    // Server cards to a row at the present width.
    int serverColumns() const { return m_wide ? 3 : 2; }
    SparksHistoryHeader *historyHeader() const { return m_historyHeader; }
    int walletsLoaded() const { return int(m_wallets.size()); }
    QStringList serverStatuses() const; // in the cards' order; "" where none shows
    QStringList historyLines() const;
    QString emptyServersText() const;
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *refreshButton() const { return m_refresh; }
    SparksBalanceCard *balanceCard() const { return m_hero; }
    SparksForgeCard *forgeCard() const { return m_forge; }
    QString giveHint() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> loadWallets(QList<ServerEntry> servers, int load);
    QCoro::Task<> loadHistory();
    struct CardStatus
    {
        int kind = 0; // SparksServerCard::Status
        QString text;
    };
    CardStatus statusOf(const ServerEntry &server) const;
    QList<ServerEntry> orderedServers() const;
    void render();
    void placeHero();

    SessionContext &m_session;
    Calls m_calls;
    Options m_options;
    std::optional<MySparks> m_mine;
    QList<SparksPack> m_packs;
    std::optional<QList<ServerEntry>> m_servers;
    QHash<QString, ServerWallet> m_wallets;
    std::optional<SparksHistoryPage> m_history;
    bool m_historyFailed = false;
    bool m_historyOpen = false;
    int m_historyLoads = 0; // a newer opening or load makes an older answer stale
    bool m_failed = false;
    bool m_loading = false;
    bool m_loadAgain = false;
    bool m_wide = false;
    bool m_heroRow = false;
    std::optional<QString> m_buying;
    struct UnansweredGive
    {
        QString serverId;
        qint64 amount = 0;
        QString requestId;
    };
    std::optional<UnansweredGive> m_unanswered;
    QString m_message;
    int m_loads = 0;

    CustomLoader *m_waiting;
    QWidget *m_heroArea;
    SparksBalanceCard *m_hero;
    SparksForgeCard *m_forge = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_giveHint = nullptr;
    QPushButton *m_refresh;
    QPushButton *m_retry;
    QVBoxLayout *m_body;
    QWidget *m_content = nullptr;
    QList<SparksPackTile *> m_tiles;
    QList<SparksServerCard *> m_serverCards;
    SparksHistoryHeader *m_historyHeader = nullptr;
    QList<QLabel *> m_historyLabels;
    QLabel *m_emptyServers = nullptr;
};
