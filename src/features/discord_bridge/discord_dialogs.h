#pragma once
// The dialogs of the import bridge: the shared frame (DiscordDialog), the wait for the browser
// authorisation (DiscordWaitDialog) and the import of a linked guild (DiscordImportDialog); the
// pairing of one channel with a Discord channel is in discord_channel_picker.h. The flows that
// open them are in discord_flows.h.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/services/discord_bridge/discord_bridge_service.h"
#include "core/services/discord_bridge/discord_import.h"
#include "core/services/discord_bridge/discord_structure.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;
class TimerHandle;
class Clock;
class TimerSource;

namespace discord {

// Shows `text` for 4 s in the nearest toast host of `context`; nothing when there is none.
void snack(QWidget *context, const QString &text);

// The frame of every bridge dialog: a title, 16 below it the body, and 24 below that a row of
// actions at the end. At most 520 wide.
class DiscordDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 520;

    explicit DiscordDialog(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    // Replaces the body (the old one is deleted).
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }
    // Replaces the actions (buttons are made by addAction).
    void clearActions();
    QPushButton *addAction(const QString &text, std::function<void()> onClick);
    // The action whose text is `text`, or nullptr.
    QPushButton *action(const QString &text) const;
    QList<QPushButton *> actions() const { return m_actions; }
    // Styles a button as destructive (red fill, white text) for the current brightness.
    static void setDestructive(QPushButton *button);

private:
    QLabel *m_title;
    QVBoxLayout *m_layout;
    QWidget *m_body = nullptr;
    QWidget *m_actionRow;
    QHBoxLayout *m_actionLayout;
    QList<QPushButton *> m_actions;
};

// Waits until the bridge reports the server as linked: a status check every 2 s (a tick that
// comes while a check is under way is skipped), giving up at the first check 900 s after the
// first one. Result: Accepted when linked, Rejected when cancelled or given up.
class DiscordWaitDialog : public DiscordDialog
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTick{2000};
    static constexpr std::chrono::milliseconds kGiveUp{900000};

    DiscordWaitDialog(DiscordBridgeService &bridge, TimerSource &timers, const Clock &clock, QString serverId,
                      QString url, QWidget *parent = nullptr);
    ~DiscordWaitDialog() override;

    bool checking() const { return m_checking; }

protected:
    void done(int result) override;

private:
    void arm();
    void tick();
    QCoro::Task<> check();

    QPointer<DiscordBridgeService> m_bridge; // a session service: gone with its session
    QString m_serverId;
    QString m_url;
    TimerSource &m_timers;
    const Clock &m_clock;
    std::shared_ptr<TimerHandle> m_timer;
    bool m_checking = false;
    std::optional<qint64> m_giveUpAt;
};

// The import of a linked guild into the server that is open.
class DiscordImportDialog : public DiscordDialog
{
    Q_OBJECT
public:
    // failed: the guild's structure or this server's channels could not be read; stopped: the
    // import made nothing, as a read of what the server holds failed.
    enum class Phase { loading, failed, choose, running, done, stopped };

    DiscordImportDialog(DiscordBridgeService &bridge, std::shared_ptr<DiscordImportOps> ops, QString serverId,
                        QWidget *parent = nullptr);

    Phase phase() const { return m_phase; }
    const ImportResult &importResult() const { return m_result; }
    // Why the last load or import stopped on a read of what the server holds; none otherwise.
    const std::optional<ImportStop> &stop() const { return m_stop; }
    bool historyStarted() const { return m_historyStarted; }
    QSet<QString> selectedRoles() const { return m_roles; }
    QSet<QString> selectedChannels() const { return m_channels; }

    void reject() override;

signals:
    void phaseChanged(discord::DiscordImportDialog::Phase phase);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> run();
    void setPhase(Phase phase);
    void rebuild();
    QWidget *chooseBody();
    QWidget *channelRow(const Channel &channel);
    void updateGo();

    QPointer<DiscordBridgeService> m_bridge; // a session service: gone with its session
    std::shared_ptr<DiscordImportOps> m_ops;
    QString m_serverId;
    Phase m_phase = Phase::loading;
    Structure m_structure;
    QList<ServerItem> m_existing;
    QSet<QString> m_roles;
    QSet<QString> m_channels;
    QSet<QString> m_busy;
    QSet<QString> m_merge;
    bool m_history = true;
    QString m_progress;
    QLabel *m_progressLabel = nullptr;
    ImportResult m_result;
    std::optional<ImportStop> m_stop;
    bool m_historyStarted = false;
};

} // namespace discord
