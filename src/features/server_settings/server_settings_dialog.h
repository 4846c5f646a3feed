#pragma once
// The settings of one community server: a dialog under the session's root (so it goes with the
// account), its toasts inside it. From a 600 px wide window it shows the navigation of tabs
// beside the content, at most 1180 x 860 and 24 px inside the window; narrower it fills the
// window with two pages, the menu of tabs and the content. The tabs follow the user's bits in
// this server (its scope), the first selection settles once. Every page works on this server's
// scope; opening the dialog changes nothing about the server the window has open. One dialog per
// server: opening it again brings the open one forward. Closing it runs the pending saves.
//
//     ServerSettingsDialog::open(this, session, server, {.onUpdated = reloadList});
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/reactive.h"
#include "core/models/server.h"
#include "core/server_settings/server_scope.h"
#include "core/server_settings/settings_tabs.h"

class DialogToastHost;
class KitText;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class PetWatch;
namespace pets_ui {
class PetReportsCount;
}
class SessionContext;
class SettingsNavRow;
class SplitNavFrame;

struct ServerSettingsOptions
{
    // The tab to open on; none: the user's own profile tab.
    std::optional<int> initialTab;
    // The section of the pet settings tab to open on (empty: none).
    QString petFocus;
    // Run after a change that alters the server's entry in the server list.
    std::function<void()> onUpdated;
};

class ServerSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 600;  // px of window width: from here on the wide layout
    static constexpr int kMaxWidth = 1180; // px
    static constexpr int kMaxHeight = 860; // px
    static constexpr int kInset = 24;      // px kept free around the wide dialog
    static constexpr int kNavWidth = 236;  // px

    ServerSettingsDialog(SessionContext &session, Server server, ServerSettingsOptions options,
                         QWidget *parent = nullptr);
    ~ServerSettingsDialog() override;

    // Opens the settings of `server` over `context` (under its session's root), or brings the
    // one open for that server forward (on `options.initialTab` when given).
    static ServerSettingsDialog *open(QWidget *context, SessionContext &session, const Server &server,
                                      ServerSettingsOptions options);
    // The dialog open for `serverId` under `context`'s session root, or nullptr.
    static ServerSettingsDialog *find(QWidget *context, const QString &serverId);

    const Server &server() const { return m_server; }
    server_settings::ServerScope &scope() const { return *m_scope; }
    const QList<server_settings::SettingsTab> &tabs() const { return m_tabs; }
    int selectedTab() const { return m_selection.selected(); }
    bool isWide() const { return m_wide; }
    // Narrow layout: the content page shows (else the menu of tabs).
    bool showsContent() const { return m_showContent; }
    QString petFocus() const { return m_petFocus; }
    int petFocusGeneration() const { return m_petFocusGeneration; }

    // A row tap: selects the tab and, in the narrow layout, shows the content page.
    void selectTab(int id);
    // Selects the pet settings tab with `focus` (an outside request).
    void showPetTab(const QString &focus);
    // A newer record of the same server (a rename seen anywhere): the heading follows it.
    void followRecord(const Server &fresh);
    // Narrow layout: back to the menu of tabs.
    void showMenu();

    SettingsNavRow *navRow(int id) const;
    // The page of a tab once built, or nullptr.
    QWidget *page(int id) const { return m_built.value(id); }
    QWidget *currentPage() const;
    QString titleText() const;
    DialogToastHost *toastHost() const { return m_toastHost; }

public Q_SLOTS:
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateTabs();
    void rebuildNav();
    void showSelected();
    void relayout();
    void fit();
    void retranslate();
    void flushSaves();
    QCoro::Task<> askBeforeClosing(int result);

    QPointer<SessionContext> m_session;
    Server m_server;
    QPointer<server_settings::ServerScope> m_scope; // the session's
    ServerSettingsOptions m_options;
    server_settings::TabSelection m_selection;
    QList<server_settings::SettingsTab> m_tabs;
    QHash<int, SettingsNavRow *> m_rows;
    QHash<int, QWidget *> m_built;
    QString m_petFocus;
    int m_petFocusGeneration = 0;
    // The server's pet: its reports tab is offered while it has one.
    std::shared_ptr<PetWatch> m_pet;
    reactive::Subscription m_petSub;
    // The open count of the pet reports tab's badge, while the tab is offered.
    QPointer<pets_ui::PetReportsCount> m_petReports;
    void followPetReports();
    bool m_wide = true;
    bool m_showContent = false;
    bool m_flushed = false;
    bool m_asking = false;
    bool m_leaveAsked = false;
    bool m_tearingDown = false;

    DialogToastHost *m_toastHost = nullptr;
    SplitNavFrame *m_frame = nullptr; // the tab list and the pages, wide or narrow
    QVBoxLayout *m_navColumn = nullptr;
    QStackedWidget *m_pages = nullptr;
    QPointer<QWidget> m_watchedWindow;
};
