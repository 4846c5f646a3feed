#pragma once
// The invites tab of a server's settings: that server's invite codes as join links with their
// uses and expiry, creating one with a use limit and an expiry, copying and deleting. The list
// lives in the server's scope; who may see, create and delete follows the user's bits there.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/server_settings/invite_rows.h"
#include "features/server_settings/tab_page.h"
#include "kit/controls/painted_list/painted_list_view.h"

class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class SessionContext;
class SettingsTabHeader;

namespace server_settings {

class InviteRowsModel;

class InvitesPage : public QWidget, private painted_list::RowHost
{
    Q_OBJECT
public:
    InvitesPage(const TabPageContext &ctx, QWidget *parent = nullptr);

    QPushButton *createButton() const { return m_create; }
    SettingsTabHeader *header() const { return m_header; }
    // The shown rows, in list order, painted in one list (no widget per row).
    const QList<InviteRow> &rows() const { return m_rows; }
    painted_list::RowView *rowView() const { return m_view; }
    // The buttons of a row: copy, and delete where the user may.
    enum Zone : int { kCopyZone = 1, kDeleteZone = 2 };
    static constexpr int kRowHeight = 60; // px

    // The steps behind the buttons: the create dialog and its request; a row's delete
    // confirmation and its request.
    void requestCreate();
    void requestDelete(const QString &inviteId);

Q_SIGNALS:
    void messageShown(const QString &key);
    // A load, create or delete ended (whatever its outcome).
    void settled();

protected:
    void changeEvent(QEvent *event) override;

private:
    friend class InviteRowDelegate;
    QString accessibleIdOfRow(int row) const override;
    QList<painted_list::HitZone> zonesOf(int row, const QRect &rowBox) const override;
    void rowClicked(int row, int zone, const QPoint &globalPos) override;

    QCoro::Task<> load();
    QCoro::Task<> createTask();
    QCoro::Task<> deleteTask(Invite invite);
    void rebuild();
    void showMessage(const QString &key);
    InviteLinkForm linkForm() const;
    QString userId() const;

    SessionContext &m_session;
    ServerScope &m_scope;
    QString m_slug;
    bool m_loading = false;
    bool m_creating = false;
    QList<InviteRow> m_rows;
    SettingsTabHeader *m_header = nullptr;
    QPushButton *m_create = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_failed = nullptr;
    QWidget *m_empty = nullptr;
    InviteRowsModel *m_model = nullptr;
    painted_list::RowView *m_view = nullptr;
};

} // namespace server_settings
