#pragma once
// The threads of the open server in an end panel: joined (pinned), older and closed sections,
// a name search, a tap opens a thread, and who may manage a thread (channel managers, its
// creator) pins, unpins or closes it from its menu. The list loads when the panel opens, after
// each change made here, and whenever the community socket reports a thread_* frame; a reload
// keeps the old list on screen until the new one arrives. A load that fails shows why, with a
// retry, instead of a list (never an empty list passing for the server's).
#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

#include "core/api/community_target.h"
#include "core/api/request_failure.h"
#include "core/models/channel.h"

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QStackedWidget;
class SessionContext;
class StatusPane;

class ThreadsPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 340; // px, as an end panel of its own

    // The threads of the server `target`.
    ThreadsPanel(SessionContext &session, CommunityTarget target, qint64 permissions, QWidget *parent = nullptr);
    ~ThreadsPanel() override;

    void setOnThreadSelected(std::function<void(const Channel &)> handler);
    void setOnClose(std::function<void()> handler);

    // ---- for tests
    // The rows shown: section headers as "#joined <n>", "#older", "#closed", threads by id; the
    // empty text as "#empty". None while loading or failed.
    QStringList shownRows() const;
    bool isLoading() const { return m_loading; }
    // The failure of the last load, shown with a retry; none after a load that answered.
    const std::optional<RequestFailure> &failure() const { return m_failure; }
    // The failure's pane (its primary button retries); nullptr unless a load failed.
    StatusPane *failurePane() const { return m_failurePane; }
    // Loads again (what the failure's retry does).
    void retry();
    int loads() const { return m_loads; }
    QListWidget *list() const { return m_list; }
    QMenu *openMenu() const { return m_menu; }
    bool canManage(const Channel &thread) const;

Q_SIGNALS:
    // A snack bar was asked for (its translation key).
    void notice(const QString &key);

private:
    QCoro::Task<> load();
    QCoro::Task<> change(QString threadId, bool close, bool pin);
    void rebuild();
    void openMenuAt(QListWidgetItem *item, const QPoint &globalPos);

    void showFailure();

    QPointer<SessionContext> m_session;
    CommunityTarget m_target;
    qint64 m_permissions = 0;
    QList<Channel> m_threads;
    std::optional<RequestFailure> m_failure;
    bool m_loading = true;
    int m_loads = 0;
    QString m_query;
    std::function<void(const Channel &)> m_onSelected;
    std::function<void()> m_onClose;
    QLineEdit *m_search = nullptr;
    QStackedWidget *m_body = nullptr;
    QListWidget *m_list = nullptr;
    QWidget *m_failedPage = nullptr;
    StatusPane *m_failurePane = nullptr;
    QPointer<QMenu> m_menu;
    QPointer<QObject> m_wsOwner;
};
