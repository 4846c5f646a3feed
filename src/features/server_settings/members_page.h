#pragma once
// The members tab of a server's settings: the scope's member list in one painted list (no
// widget per row, a search by display name or username), and each row's menu of what the
// user's bits and rank allow: nickname, roles, time out, kick, ban. Kicks, bans, nicknames and
// role changes reload the members and the bans; a timeout reloads nothing.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/models/member.h"
#include "features/server_settings/tab_page.h"
#include "kit/controls/painted_list/painted_list_view.h"

class QLineEdit;
class QMenu;
class QStackedWidget;
class SessionContext;
class SettingsTabHeader;

namespace server_settings {

class MemberRowsModel;

struct MemberRow
{
    int index = -1;     // in the scope's member list
    QString userId;
    QString title;      // the nickname, else the profile's name
    QString subtitle;   // the profile's name when the nickname is the title
    QStringList roles;  // the names of the member's roles, in its order
    QStringList menu;   // the menu's entries (members_rules.h); empty: no menu
    bool owner = false;
};

class MembersPage : public QWidget, private painted_list::RowHost
{
    Q_OBJECT
public:
    MembersPage(const TabPageContext &ctx, QWidget *parent = nullptr);

    static constexpr int kRowHeight = 64; // px
    enum Zone : int { kMenuZone = 1 };

    QLineEdit *searchField() const { return m_search; }
    SettingsTabHeader *header() const { return m_header; }
    painted_list::RowView *rowView() const { return m_view; }
    const QList<MemberRow> &rows() const { return m_rows; }
    // The menu of the row of `userId`, popped up at `at` (for tests: its actions carry the values).
    QMenu *openMenu(const QString &userId, const QPoint &at);
    // Runs a menu entry ("nickname", "roles", "timeout", "kick", "ban") for the member.
    void act(const QString &userId, const QString &entry);

Q_SIGNALS:
    void messageShown(const QString &key);
    // An entry's work ended.
    void acted(const QString &entry);

protected:
    void changeEvent(QEvent *event) override;

private:
    friend class MemberRowDelegate;
    QString accessibleIdOfRow(int row) const override;
    QList<painted_list::HitZone> zonesOf(int row, const QRect &rowBox) const override;
    void rowClicked(int row, int zone, const QPoint &globalPos) override;
    void rowMenuRequested(int row, const QPoint &globalPos) override;

    void rebuild();
    // The rows the query finds among all rows, in list order.
    void showMatching();
    const Member *memberOf(const QString &userId) const;
    void refresh();
    QCoro::Task<> nicknameTask(Member member);
    QCoro::Task<> rolesTask(Member member);
    QCoro::Task<> timeoutTask(Member member);
    QCoro::Task<> kickTask(Member member);
    QCoro::Task<> banTask(Member member);
    void showMessage(const QString &key);

    SessionContext &m_session;
    ServerScope &m_scope;
    qint64 m_memberCount = 0;
    QString m_query;
    QList<MemberRow> m_all;      // every member's row
    QStringList m_matchTexts;    // what the search looks in, per row of m_all
    QList<MemberRow> m_rows;     // the rows shown
    SettingsTabHeader *m_header = nullptr;
    QLineEdit *m_search = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_empty = nullptr;
    MemberRowsModel *m_model = nullptr;
    painted_list::RowView *m_view = nullptr;
};

} // namespace server_settings
