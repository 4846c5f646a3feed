#pragma once
// The direct-message sidebar of the home window: the Friends row, the heading, and one scrolling
// list of painted conversation rows (notes to self first, then the conversations, then the message
// requests under their heading) over DmSidebarState. No widget per row: a request's accept and
// decline buttons are hit zones of its row.
//
// A tap opens a conversation (the host gets the row map); a secondary click opens the row's menu
// with mute or unmute; swiping a row towards its start past kSwipeThreshold toggles its mute and
// the row springs back. While the first load runs the list shows a loader; with nothing to show,
// "no messages"; when every retry failed and nothing was ever loaded, a retry row. The keyboard
// walks the conversations (Enter opens one, the menu key opens its menu); the rows are the kit's
// painted list.
//
// Rows answer to accessible ids "dm-row-<id>" ("dm-row-self" while the notes to self do not
// exist yet) and "dm-requests"; tests find a row's box through rowRect().
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/base/json.h"
#include "core/dm/opened_conversation.h"
#include "kit/controls/painted_list/painted_list_view.h"

class QAbstractItemView;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class SessionContext;
class DmSidebarModel;

namespace dm {
class DmSidebarState;
}

struct DmSidebarHooks
{
    // A row was chosen: its conversation, partner and badge count.
    std::function<void(const dm::OpenedConversation &)> onConversationSelected;
    std::function<void()> onFriendsTap;
};

class DmSidebar : public QWidget, private painted_list::RowHost
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;       // px, a conversation
    static constexpr int kHeaderRowHeight = 30; // px, the requests heading
    static constexpr int kAvatarSize = 32;      // px
    static constexpr int kSwipeThreshold = 72;  // px a row must travel for a mute
    static constexpr int kActionZone = 28;      // px, a request's accept or decline

    DmSidebar(SessionContext &session, DmSidebarHooks hooks, QWidget *parent = nullptr);
    ~DmSidebar() override;

    // Starts loading and listening (the host calls it once it is placed).
    void start();
    void setSelectedConversation(const std::optional<QString> &id);
    void setShowingFriends(bool showing);

    dm::DmSidebarState &state() const { return *m_state; }

    // ---- for tests
    std::optional<QRect> rowRect(const QString &accessibleId) const;
    QStringList shownRows() const;
    QAbstractItemView *rowsView() const;
    QWidget *friendsRow() const { return m_friends; }
    QPushButton *retryButton() const { return m_retry; }
    QMenu *openMenu() const;
    // Where on a row a click lands: the row, or a request's accept or decline button.
    enum class Zone { row = 0, accept, decline };
    Zone zoneAt(int row, const QPoint &pos) const;

Q_SIGNALS:
    // A short notice was shown (its translation key); also shown through the window's toasts.
    void notice(const QString &key);

protected:
    void changeEvent(QEvent *event) override;

private:
    friend class DmSidebarDelegate;

    void rebuild();
    void retranslate();
    // The rows view's questions (viewport coordinates).
    QString accessibleIdOfRow(int row) const override;
    QList<painted_list::HitZone> zonesOf(int row, const QRect &rowRect) const override;
    void rowClicked(int row, int zone, const QPoint &globalPos) override;
    bool rowFocusable(int row) const override;
    void rowMenuRequested(int row, const QPoint &globalPos) override;
    bool rowSwipes(int row) const override;
    void swipeFinished(int row, int dx) override;
    void say(const QString &key);
    void select(const dm::OpenedConversation &opened);

    QPointer<SessionContext> m_session;
    DmSidebarHooks m_hooks;
    dm::DmSidebarState *m_state = nullptr;
    DmSidebarModel *m_model = nullptr;
    painted_list::RowView *m_rows = nullptr;
    QWidget *m_friends = nullptr;
    QLabel *m_heading = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loader = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_failed = nullptr;
    QLabel *m_failedText = nullptr;
    QPushButton *m_retry = nullptr;
    QPointer<QMenu> m_menu;
    bool m_showingFriends = false;
};
