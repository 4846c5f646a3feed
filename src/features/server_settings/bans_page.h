#pragma once
// The bans tab of a server's settings: who is banned, with an unban after asking, and for
// those who manage the server (not in offgrid mode) the guest policy: whether guests may join
// and after how many days they are removed. The ban list lives in the server's scope; names come
// from the session's profiles in one batch.
#include <QHash>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

#include "features/server_settings/tab_page.h"
#include "kit/controls/painted_list/painted_list_view.h"

class QStackedWidget;
class SessionContext;
class SettingsToggleRow;

namespace server_settings {

class BanRowsModel;
class GuestAutokickPicker;

struct BanRow
{
    QString userId;
    QString name;   // the resolved name, else the user id
    QString detail; // the reason line
    QString day;
};

class BansPage : public QWidget, private painted_list::RowHost
{
    Q_OBJECT
public:
    BansPage(const TabPageContext &ctx, QWidget *parent = nullptr);

    static constexpr int kRowHeight = 64; // px
    enum Zone : int { kUnbanZone = 1 };

    const QList<BanRow> &rows() const { return m_rows; }
    painted_list::RowView *rowView() const { return m_view; }
    QWidget *guestSection() const { return m_guests; }
    SettingsToggleRow *guestToggle() const { return m_guestToggle; }
    GuestAutokickPicker *autokickPicker() const { return m_autokick; }
    QWidget *listArea() const;
    // The name a row and its unban confirmation show: the resolved one, else the user id.
    QString shownName(const QString &userId) const;

    // The unban confirmation of a row, then the unban.
    void requestUnban(const QString &userId);

Q_SIGNALS:
    void messageShown(const QString &key);
    // A guest policy load or save, or an unban, ended.
    void settled();

protected:
    void changeEvent(QEvent *event) override;

private:
    friend class BanRowDelegate;
    QString accessibleIdOfRow(int row) const override;
    QList<painted_list::HitZone> zonesOf(int row, const QRect &rowBox) const override;
    void rowClicked(int row, int zone, const QPoint &globalPos) override;

    void rebuild();
    void rebuildGuests();
    QCoro::Task<> loadGuestPolicy();
    QCoro::Task<> saveGuestPolicy(bool allow);
    QCoro::Task<> saveAutokick(qint64 days);
    QCoro::Task<> resolveNames(QStringList userIds);
    QCoro::Task<> unbanTask(QString userId);
    void showMessage(const QString &key);
    bool managesServer() const;

    SessionContext &m_session;
    ServerScope &m_scope;
    QList<BanRow> m_rows;
    QHash<QString, QString> m_names;
    QStringList m_asked;
    std::optional<bool> m_allowGuests;
    qint64 m_autokickDays = 0;
    bool m_saving = false;
    bool m_guestLoadFailed = false;
    QWidget *m_guests = nullptr;
    QStackedWidget *m_guestBody = nullptr;
    QWidget *m_guestPlaceholder = nullptr;
    QWidget *m_guestRetry = nullptr;
    QWidget *m_guestSpinner = nullptr;
    SettingsToggleRow *m_guestToggle = nullptr;
    GuestAutokickPicker *m_autokick = nullptr;
    QWidget *m_guestControls = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_failed = nullptr;
    QWidget *m_empty = nullptr;
    BanRowsModel *m_model = nullptr;
    painted_list::RowView *m_view = nullptr;
};

} // namespace server_settings
