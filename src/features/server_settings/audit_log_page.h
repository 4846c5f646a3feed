#pragma once
// The audit log tab of a server's settings: who did what, newest first, in one painted list that
// grows page by page: an older page is asked for once less than 400 px lie below the view, and
// at once while the entries do not fill it. A row with changes opens to show them. A missing
// route (404), a refusal (403) and other failures each have their pane.
#include <QWidget>

#include <memory>

#include "features/server_settings/tab_page.h"
#include "kit/controls/painted_list/painted_list_view.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class SessionContext;
class SettingsTabHeader;

namespace server_settings {

class AuditPager;
class AuditRowsModel;

class AuditLogPage : public QWidget, private painted_list::RowHost
{
    Q_OBJECT
public:
    AuditLogPage(const TabPageContext &ctx, QWidget *parent = nullptr);
    ~AuditLogPage() override;

    static constexpr int kFetchAhead = 400; // px below the view that start the next page

    AuditPager &pager() const { return *m_pager; }
    painted_list::RowView *rowView() const { return m_view; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *moreRetryButton() const { return m_moreRetry; }
    // The pane shown: "audit_loading", "audit_list", "audit_empty", "audit_needs_update",
    // "audit_forbidden", "audit_failed".
    QString paneName() const;
    // A row's lines as painted: the actor, the sentence, the info lines, the changes when open.
    QStringList linesOf(int row) const;
    // How many lines linesOf gives for `row`.
    int lineCountOf(int row) const;
    QString timeTipOf(int row) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    friend class AuditRowDelegate;
    QString accessibleIdOfRow(int row) const override;
    QList<painted_list::HitZone> zonesOf(int row, const QRect &rowBox) const override;
    void rowClicked(int row, int zone, const QPoint &globalPos) override;

    void rebuild();
    void maybeLoadMore();

    SessionContext &m_session;
    ServerScope &m_scope;
    std::unique_ptr<AuditPager> m_pager;
    SettingsTabHeader *m_header = nullptr;
    QPushButton *m_refresh = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_needsUpdate = nullptr;
    QWidget *m_forbidden = nullptr;
    QWidget *m_failed = nullptr;
    QWidget *m_listBox = nullptr;
    QWidget *m_moreSpinner = nullptr;
    QWidget *m_moreFailed = nullptr;
    QPushButton *m_moreRetry = nullptr;
    AuditRowsModel *m_model = nullptr;
    painted_list::RowView *m_view = nullptr;
};

} // namespace server_settings
