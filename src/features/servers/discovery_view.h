#pragma once
// The discovery view of the home window's servers tab: a search field, the sort menu, the official
// switch, the facet chips (categories and popular tags), and the painted trending row and grid of
// public servers (DiscoveryGrid). Its state is a discovery::DiscoveryState over the session's
// services; the home window hands in the ids of the servers joined, what opening one does and
// whether the user is staff (every card then gets the listing-ban button and sheet).
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

#include "kit/controls/sheets/bottom_sheet.h"

class QLineEdit;
class QMenu;
class QPushButton;
class FilterButton;
class QHBoxLayout;
class QScrollArea;
class QStackedWidget;
class KitText;
class SessionContext;
class Server;

namespace discovery {
class DiscoveryState;
}

namespace discovery_ui {

class DiscoveryGrid;

class ServerDiscovery : public QWidget
{
    Q_OBJECT
public:
    using Open = std::function<void(const QString &serverId)>;
    ServerDiscovery(SessionContext &session, QSet<QString> joined, Open open, bool staff, QWidget *parent = nullptr);
    ~ServerDiscovery() override;

    void setJoined(const QSet<QString> &ids);
    void setStaff(bool staff);

    discovery::DiscoveryState &state() { return *m_state; }
    DiscoveryGrid *grid() const { return m_grid; }
    QLineEdit *searchField() const { return m_search; }
    QPushButton *sortButton() const { return m_sort; }
    QPushButton *officialChip() const { return m_official; }
    // The facet row's chips by name: "all", "category-<slug>", "tag-<tag>".
    FilterButton *facetChip(const QString &name) const;
    QStringList facetChipNames() const;
    // "loading", "grid", "empty", "failed".
    QString page() const;
    QString lastNotice() const { return m_lastNotice; }
    BottomSheet *staffSheet() const { return m_staffSheet; }

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void retranslate();
    void rebuild();
    void rebuildFacets();
    void openStaffSheet(const Server &server);
    void showNotice(const QString &text);

    QPointer<SessionContext> m_session;
    Open m_open;
    discovery::DiscoveryState *m_state;
    QLineEdit *m_search;
    QPushButton *m_sort;
    QMenu *m_sortMenu;
    QPushButton *m_official;
    QScrollArea *m_facetScroll;
    QWidget *m_facetStrip;
    QHBoxLayout *m_facetRow;
    QStackedWidget *m_pages;
    QWidget *m_loadingPage;
    DiscoveryGrid *m_grid;
    QWidget *m_emptyPage;
    KitText *m_emptyText;
    QPushButton *m_clearFilters;
    QWidget *m_failedPage;
    KitText *m_failedText;
    QPushButton *m_retry;
    QString m_facetSignature;
    QString m_lastNotice;
    bool m_restored = false;
    QPointer<BottomSheet> m_staffSheet;
};

} // namespace discovery_ui
