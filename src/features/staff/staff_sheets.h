#pragma once
// The operator's staff sheets: the user sheet (ban or lift, reset the picture or the display
// name, the import bridge's relay, the listing of each server the user owns), the server sheet
// (its listing and its bridge) and the bot sheet (its listing). Each takes its operations as
// functions, so the show functions bind them to the staff and bridge services; a busy flag lets
// one action run at a time, and one notice shows the last outcome (an error in the danger text
// colour). Controls are keyed by their translation keys.
#include <QDialog>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/models/server.h"
#include "core/models/staff_user.h"
#include "core/services/community/staff_service.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SessionContext;

namespace staff {

// The date of an ISO-8601 time: its first 10 characters; empty when shorter.
QString dateOf(const std::optional<QString> &iso);

struct UserSheetOps
{
    std::function<QCoro::Task<std::optional<StaffUser>>(QString userId)> loadUser;
    std::function<QCoro::Task<StaffResult>(QString userId, bool banned, QString reason)> setUserBan;
    std::function<QCoro::Task<StaffResult>(QString userId)> resetAvatar;
    std::function<QCoro::Task<StaffResult>(QString userId)> resetDisplayName;
    std::function<QCoro::Task<StaffResult>(QString serverId, bool banned, QString reason)> setServerListingBan;
    // The bridge: its block flag, and setting it (none: the bridge could not tell).
    std::function<QCoro::Task<std::optional<bool>>(QString userId)> bridgeBlocked;
    std::function<QCoro::Task<std::optional<bool>>(QString userId, bool on, QString reason)> setBridgeBlocked;
};

// A sheet's notice and busy flag, and its reason field.
class StaffSheet : public QDialog
{
    Q_OBJECT
public:
    QLabel *notice() const { return m_notice; }
    bool busy() const { return m_busy; }
    QLineEdit *reasonField() const { return m_reason; }
    QPushButton *button(const QString &key) const;

protected:
    StaffSheet(QString title, QWidget *parent);
    void showNotice(const QString &key, bool error);
    void setBusy(bool busy);
    QString reason() const;
    QPushButton *action(QVBoxLayout *into, const QString &key, const QString &textKey, bool danger);
    QVBoxLayout *body() const { return m_body; }

    QLabel *m_notice;
    QLineEdit *m_reason;
    bool m_busy = false;

private:
    QVBoxLayout *m_body;
};

class StaffUserSheet : public StaffSheet
{
    Q_OBJECT
public:
    static constexpr int kWidth = 420; // px
    StaffUserSheet(QString userId, QString displayName, UserSheetOps ops, QWidget *parent = nullptr);

    const std::optional<StaffUser> &user() const { return m_user; }
    bool loading() const { return m_loading; }
    const std::optional<bool> &bridgeBlocked() const { return m_blocked; }
    QLabel *header() const { return m_header; }
    QLabel *bannedNotice() const { return m_banned; }

private:
    QCoro::Task<> load();
    QCoro::Task<> loadBridge();
    void run(std::function<QCoro::Task<StaffResult>()> operation);
    void requireReason(std::function<QCoro::Task<StaffResult>()> operation);
    QCoro::Task<> runTask(std::function<QCoro::Task<StaffResult>()> operation);
    QCoro::Task<> toggleBridge();
    void rebuild();

    QString m_userId;
    QString m_name;
    UserSheetOps m_ops;
    std::optional<StaffUser> m_user;
    std::optional<bool> m_blocked;
    bool m_loading = true;
    QLabel *m_header;
    QLabel *m_banned = nullptr;
    QWidget *m_content = nullptr;
};

struct ServerSheetOps
{
    std::function<QCoro::Task<StaffResult>(QString serverId, bool banned, QString reason)> setListingBan;
    std::function<QCoro::Task<std::optional<bool>>(QString serverId)> bridgePaused;
    std::function<QCoro::Task<std::optional<bool>>(QString serverId, bool on, QString reason)> setBridgePaused;
};

class StaffServerSheet : public StaffSheet
{
    Q_OBJECT
public:
    StaffServerSheet(Server server, ServerSheetOps ops, QWidget *parent = nullptr);
    // The listing state in force: the one it was opened with, then each success's.
    bool listingBanned() const { return m_banned; }
    const std::optional<bool> &bridgePaused() const { return m_paused; }
    QLabel *title() const { return m_title; }

private:
    QCoro::Task<> submit();
    QCoro::Task<> toggleBridge();
    void syncBridge();
    void syncListing();

    Server m_server;
    ServerSheetOps m_ops;
    bool m_banned;
    std::optional<bool> m_paused;
    QLabel *m_title;
    QLabel *m_text = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_bridge;
};

class StaffBotSheet : public StaffSheet
{
    Q_OBJECT
public:
    using SetBan = std::function<QCoro::Task<StaffResult>(QString botId, bool banned, QString reason)>;
    StaffBotSheet(QString botId, QString botName, SetBan setBan, QWidget *parent = nullptr);

private:
    QCoro::Task<> submit();

    QString m_botId;
    SetBan m_setBan;
};

// Open a sheet under the session root of `context`, bound to the session's staff and bridge
// services; each completes when its sheet closes.
QCoro::Task<> showStaffUserSheet(QWidget *context, SessionContext &session, QString displayName, QString userId);
QCoro::Task<> showStaffServerSheet(QWidget *context, SessionContext &session, Server server);
QCoro::Task<> showStaffBotSheet(QWidget *context, SessionContext &session, QString botId, QString botName);

} // namespace staff
