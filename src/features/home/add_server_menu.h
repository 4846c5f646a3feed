#pragma once
// Adding a server: the add-server dialog (a free hosted server, a self-hosted one, or joining by
// invite; a guest sees a locked create row that leads to the account upgrade) and the join dialog
// that takes an invite code or link.
//
//   AddServerMenu::run(session, host, flows);   // the rail's add button
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/home/invite_rules.h"
#include "core/services/community/server_service.h"

class QLabel;
class QLineEdit;
class SessionContext;

// One row of the add-server dialog: an icon tile, the title over the subtitle, a trailing mark.
class AddServerRow : public QPushButton
{
    Q_OBJECT
public:
    AddServerRow(const QString &icon, const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    void setSubtitle(const QString &subtitle);
    QString subtitle() const;
    QString title() const;
    // "›" (chevron), "⟳" (refresh), "🔒" (lock) or "…" (progress); hidden while disabled.
    void setTrailing(const QString &mark);
    QString trailing() const;
    void setHighlighted(bool highlighted);
    bool highlighted() const { return m_highlighted; }
    // From the row's layout (a push button's own hint knows only its text).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshTrailing();

    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_trailing;
    bool m_highlighted = false;
};

class AddServerMenu : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 432; // px

    struct Flows
    {
        // The creation flows, awaited before run() ends.
        std::function<QCoro::Task<>()> createHosted;
        std::function<QCoro::Task<>()> selfHost;
        // After a join: the server's id (reload the list and select it).
        std::function<void(const QString &)> joined;
        std::function<void(const QString &)> toast;
        // A guest's way to an account; true when the upgrade went through.
        std::function<QCoro::Task<bool>()> upgradeAccount;
    };
    enum class Choice { none, createHosted, selfHost, join, upgrade };

    AddServerMenu(SessionContext &session, bool guest, QWidget *parent = nullptr);

    AddServerRow *hostedRow() const { return m_hosted; }
    AddServerRow *selfHostRow() const { return m_selfHost; }
    AddServerRow *joinRow() const { return m_join; }
    AddServerRow *lockedRow() const { return m_locked; }
    Choice choice() const { return m_choice; }
    home::invite::QuotaRowLook quotaLook() const;

    // The dialog, then the flow of the row picked.
    static QCoro::Task<> run(SessionContext &session, QWidget *host, Flows flows);
    // The whole road from the rail's add button: the dialog with both creation flows and the join;
    // the id of the server made or joined ("" when a made server's id is unknown), none when
    // nothing was added.
    // With `openNow`, a new hosted server is opened while its premiere still shows (which waits for
    // `whenReady`), and the answer is then none.
    struct Opening
    {
        std::function<void(const QString &id)> openNow;
        std::function<void(const QString &id, std::function<void()> ready)> whenReady;
    };
    static QCoro::Task<std::optional<QString>> addServer(SessionContext &session, QWidget *host,
                                                         std::function<void(const QString &)> toast,
                                                         std::function<QCoro::Task<bool>()> upgradeAccount = {},
                                                         Opening opening = {});

signals:
    void quotaSettled();

private:
    void choose(Choice choice);
    void showQuota();
    QCoro::Task<> loadQuota();

    QPointer<SessionContext> m_session;
    std::optional<FreeTierQuota> m_quota;
    bool m_quotaFailed = false;
    Choice m_choice = Choice::none;
    AddServerRow *m_hosted = nullptr;
    AddServerRow *m_selfHost = nullptr;
    AddServerRow *m_join = nullptr;
    AddServerRow *m_locked = nullptr;
};

class JoinDialog : public QDialog
{
    Q_OBJECT
public:
    JoinDialog(SessionContext &session, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QPushButton *joinButton() const { return m_join; }
    QPushButton *cancelButton() const { return m_cancel; }
    QString errorText() const;
    bool joining() const { return m_joining; }
    const JoinResult &result() const { return m_result; }

    // The dialog; after a join the "joined_server" snack bar and `joined` with the server's id,
    // while `host` is still there.
    static QCoro::Task<> run(SessionContext &session, QWidget *host, std::function<void(const QString &)> toast,
                             std::function<void(const QString &)> joined);

signals:
    void joinSettled();

private:
    QCoro::Task<> join();
    void setError(const QString &text);
    void setJoining(bool joining);

    QPointer<SessionContext> m_session;
    QLineEdit *m_field;
    QLabel *m_error;
    QPushButton *m_cancel;
    QPushButton *m_join;
    bool m_joining = false;
    JoinResult m_result;
};
