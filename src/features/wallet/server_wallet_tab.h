#pragma once
// One community server's Sparks wallet: the plan hero, the perks of the plan, the chip-in section
// (give from one's balance, or buy a pack for the server through the browser), one's own level
// with the choice to be shown, the top supporters, the ladder and the wallet's history. The same
// view is the server settings' Sparks tab and the body of the server Sparks dialog; it loads again
// whenever the session's Sparks wallets change.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/role.h"
#include "core/models/server.h"
#include "core/models/user.h"
#include "core/sparks/sparks_records.h"

class LevelProgress;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class ServerSparksHistory;
class SessionContext;
class SparksLevelLadder;
class SparksPackTile;

class ServerWalletTab : public QWidget
{
    Q_OBJECT

public:
    struct Input
    {
        QString serverId;
        QList<SparksPack> packs; // empty: no buying
        bool isOwner = false;
        QString tier;
        Server server;
    };
    // What the tab asks the services; serviceCalls() is the real thing.
    struct Calls
    {
        std::function<QCoro::Task<ServerWallet>()> wallet;
        std::function<QCoro::Task<QHash<QString, User>>(QStringList userIds)> profiles;
        std::function<QCoro::Task<MySparks>()> me;
        std::function<QCoro::Task<QList<Role>>()> roles; // empty on failure
        std::function<QCoro::Task<>(bool show)> setShowMe;
        std::function<QCoro::Task<>(QString plan)> startPlan;
        std::function<QCoro::Task<>()> cancelPlan;
        std::function<QCoro::Task<>(qint64 amount, QString requestId)> transfer;
        std::function<QCoro::Task<QString>(QString pack)> checkout;
        std::function<QCoro::Task<SparksHistoryPage>(std::optional<QString> before)> history;
        std::function<QCoro::Task<bool>(QWidget *anchor)> canBuy;
        std::function<QCoro::Task<bool>(QUrl url)> openCheckout;
        std::function<QCoro::Task<std::optional<qint64>>(QWidget *anchor, qint64 balance,
                                                         std::optional<qint64> initial)>
            askAmount;
        std::function<QCoro::Task<bool>(QWidget *anchor, QString plan)> confirmStop;
        std::function<QCoro::Task<bool>(QWidget *anchor, QList<SparksLevelConfig> levels, QList<Role> roles)>
            editLevels;
        // A gift that went through, for the strike to play it.
        std::function<void(qint64 amount, QString serverName, QString requestId)> celebrate;
        std::function<void(QString event, Json properties)> track;
    };
    static Calls serviceCalls(SessionContext &session, const Server &server);

    ServerWalletTab(SessionContext &session, Input input, QWidget *parent = nullptr);
    ServerWalletTab(SessionContext &session, Input input, Calls calls, QWidget *parent = nullptr);
    ~ServerWalletTab() override;

    QCoro::Task<> load();
    QCoro::Task<> giveFromMine(std::optional<qint64> initial);
    QCoro::Task<> buy(int packIndex);
    QCoro::Task<> startPlan(QString planName);
    QCoro::Task<> stopPlan();
    QCoro::Task<> setShowMe(bool show);
    QCoro::Task<> editLevels();

    // What shows, for tests and assistive tools.
    const std::optional<ServerWallet> &wallet() const { return m_wallet; }
    bool failed() const { return m_failed; }
    bool planBusy() const { return m_planBusy; }
    int loadCount() const { return m_loadCount; }
    QString note() const { return m_note; }
    std::optional<QString> buying() const { return m_buying; }
    QWidget *hero() const { return m_hero; }
    QPushButton *giveButton() const { return m_giveButton; }
    QList<SparksPackTile *> packTiles() const { return m_tiles; }
    QCheckBox *showMeSwitch() const { return m_showMeSwitch; }
    LevelProgress *levelProgress() const { return m_levelProgress; }
    SparksLevelLadder *ladder() const { return m_ladder; }
    ServerSparksHistory *history() const { return m_history; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QStringList supporterNames() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void renderPacks();
    QWidget *chipIn(QWidget *parent);
    qint64 myBalance() const { return m_me ? m_me->balance : 0; }
    qint64 myTotal() const;

    SessionContext &m_session;
    Input m_in;
    Calls m_calls;
    std::optional<ServerWallet> m_wallet;
    std::optional<MySparks> m_me;
    QHash<QString, User> m_profiles;
    QList<Role> m_roles;
    bool m_failed = false;
    bool m_loading = false;
    std::optional<QString> m_buying;
    QString m_note;
    bool m_planBusy = false;
    int m_loadCount = 0;
    std::optional<bool> m_showMe;
    bool m_savingShowMe = false;
    // A give whose answer never came: a retry of the same amount sends the same id, so the
    // service can tell it from a second gift.
    std::optional<std::pair<qint64, QString>> m_unanswered;

    QWidget *m_centre;
    QLabel *m_waiting;
    QPushButton *m_retry;
    QScrollArea *m_scroll;
    QWidget *m_page;
    QVBoxLayout *m_pageLayout;
    QWidget *m_sections = nullptr;
    QWidget *m_packGrid = nullptr;
    QWidget *m_hero = nullptr;
    QPushButton *m_giveButton = nullptr;
    QCheckBox *m_showMeSwitch = nullptr;
    LevelProgress *m_levelProgress = nullptr;
    SparksLevelLadder *m_ladder = nullptr;
    QList<SparksPackTile *> m_tiles;
    QWidget *m_historyTitle;
    ServerSparksHistory *m_history = nullptr;
    int m_historyLoad = -1;
};

namespace wallet {
// The server Sparks dialog (at most 720 x 820) over `anchor`'s overlay host: the packs load, then
// the server's wallet tab. Completes when it closes; in offgrid mode at once, showing nothing.
QCoro::Task<> showServerSparksDialog(SessionContext &session, QWidget *anchor, Server server);
// The server settings' Sparks tab: it loads the packs on sale, then shows the wallet tab.
QWidget *makeServerSparksPage(SessionContext &session, Server server, QWidget *parent);
} // namespace wallet
