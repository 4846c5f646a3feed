#pragma once
// One page of the friends view: a painted list (one delegate, no widget per person) of the rows
// core/friends builds, with an empty state in its place when there are none. Friend rows carry
// "send message" and "remove friend" buttons and swipe towards their start to remove; received
// requests carry accept and reject and swipe both ways; sent requests carry a withdraw button. A
// row's buttons are off while one of its steps runs. Ids: "friend-row-<user id>",
// "friend-request-<request id>", "friend-heading-<key>".
#include <QSet>
#include <QWidget>

#include <functional>

#include "core/friends/friends_rows.h"
#include "kit/controls/painted_list/painted_list_view.h"

class QStackedLayout;

namespace friends_ui {

class FriendsModel;

// What the rows' buttons and swipes ask the view to do.
struct FriendsListActions
{
    std::function<void(const friends::Row &)> openConversation;
    std::function<void(const friends::Row &)> removeFriend;
    std::function<void(const friends::Row &, bool accept)> answer;
    std::function<void(const friends::Row &)> withdraw;
};

class FriendsList : public QWidget, private painted_list::RowHost
{
    Q_OBJECT

public:
    static constexpr int kHeadingHeight = 32; // px
    static constexpr int kRowHeight = 60;     // px
    static constexpr int kZone = 32;          // px, one row button
    static constexpr int kSwipeDone = 80;     // px a swipe must travel to count

    enum Zone { message = 1, remove = 2, accept = 3, reject = 4, withdraw = 5 };

    FriendsList(const QString &objectName, FriendsListActions actions, QWidget *empty, QWidget *parent = nullptr);
    ~FriendsList() override;

    void setRows(friends::Rows rows);
    const friends::Rows &rows() const;
    painted_list::RowView *view() const { return m_view; }
    QWidget *emptyState() const { return m_empty; }
    bool showsEmpty() const;
    // A row key's steps under way: its buttons are off meanwhile.
    void setBusy(const QString &key, bool busy);
    bool isBusy(const QString &key) const { return m_busy.contains(key); }
    // The zone's box on the row with `accessibleId`, in the viewport (tests click it).
    QRect zoneBox(const QString &accessibleId, Zone zone) const;

private:
    friend class FriendRowDelegate;
    QString accessibleIdOfRow(int row) const override;
    QList<painted_list::HitZone> zonesOf(int row, const QRect &box) const override;
    void rowClicked(int row, int zone, const QPoint &globalPos) override;
    bool rowFocusable(int row) const override;
    bool rowSwipes(int row) const override;
    bool rowSwipesToEnd(int row) const override;
    void swipeFinished(int row, int distance) override;

    FriendsListActions m_actions;
    FriendsModel *m_model;
    painted_list::RowView *m_view;
    QWidget *m_empty;
    QStackedLayout *m_stack;
    QSet<QString> m_busy;
};

QString accessibleIdOf(const friends::Row &row);

} // namespace friends_ui
