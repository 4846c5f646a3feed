#pragma once
// The friends screen of the home window's centre pane: a header with the tab pills (Online, All,
// Pending with the count of received requests, and the Add pill), and one page per tab: the
// friends online, all friends split into online and offline, the received and sent requests, and
// the form that adds a friend by username (a guest sees an invitation to create an account
// instead). It owns no data: it reads the session's friend store, changes it only through the
// store's operations and rebuilds on each of its changes. Until the store's first load (outside
// offgrid mode) it is only a loader.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/dm/opened_conversation.h"
#include "core/friends/friends_rows.h"

class AppResumeRefresh;
class CustomLoader;
class KitText;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QStackedWidget;
class SessionContext;

namespace friends_ui {

class FriendsList;
class TabPill;

struct FriendsViewInputs
{
    friends::FriendsTab initialTab = friends::FriendsTab::all;
    // Receives the conversation with the friend, and the friend's profile when the list has it.
    std::function<void(const dm::OpenedConversation &)> onOpenConversation;
    // The home window's resume channel (not owned; none: no refresh on resume).
    AppResumeRefresh *resume = nullptr;
};

class FriendsView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 64;  // px
    static constexpr int kFormWidth = 500;    // px, the add form at most
    static constexpr int kWideFrom = 992;     // px, the title shows from this window width

    FriendsView(SessionContext &session, FriendsViewInputs inputs, QWidget *parent = nullptr);
    ~FriendsView() override;

    friends::FriendsTab tab() const { return m_tab; }
    void setTab(friends::FriendsTab tab);
    bool loading() const;
    bool sending() const { return m_sending; }

    QPushButton *pill(friends::FriendsTab tab) const;
    // The Pending pill's badge text, empty while hidden.
    QString pendingBadge() const;
    FriendsList *list(friends::FriendsTab tab) const;
    QLineEdit *usernameField() const { return m_username; }
    QPushButton *sendButton() const { return m_send; }
    QWidget *guestLock() const { return m_guestLock; }
    KitText *titleText() const { return m_title; }

    // The add flow for `typed` (what Enter and the send button run).
    void submit(const QString &typed);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildHeader(QWidget *content);
    QWidget *buildAddPage();
    void rebuild();
    void retranslate();
    void syncSendButton();
    void showSnack(const QString &message, bool isError = false);
    void openConversation(const friends::Row &row);
    void confirmRemove(const friends::Row &row);
    void withdraw(const friends::Row &row);
    void answer(const friends::Row &row, bool accept);
    QCoro::Task<> openTask(friends::Row row);
    QCoro::Task<> removeTask(friends::Row row);
    QCoro::Task<> withdrawTask(friends::Row row);
    QCoro::Task<> answerTask(friends::Row row, bool accept);
    QCoro::Task<> addTask(QString typed);
    QCoro::Task<> unblockAndAdd(QString userId, QString username);
    void sent();
    void setBusy(const QString &key, bool busy);

    QPointer<SessionContext> m_session;
    FriendsViewInputs m_in;
    friends::FriendsTab m_tab;
    bool m_sending = false;
    QStackedLayout *m_top;
    CustomLoader *m_loader;
    QWidget *m_content;
    KitText *m_title = nullptr;
    QList<TabPill *> m_pills;
    QStackedWidget *m_pages = nullptr;
    QList<FriendsList *> m_lists;
    QWidget *m_addPage = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_guestLock = nullptr;
    QLineEdit *m_username = nullptr;
    QPushButton *m_send = nullptr;
    CustomLoader *m_sendSpinner = nullptr;
    reactive::Subscription m_storeSub;
    reactive::Subscription m_resumeSub;
};

} // namespace friends_ui
