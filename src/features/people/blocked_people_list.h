#pragma once
// The blocked people of the signed-in user, as the friend store holds them: one row per person
// with an Unblock button (no question asked). The page reloads the list when it opens, follows
// every change of the store, and says so when a reload failed instead of claiming nobody is
// blocked.
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/base/reactive.h"

class QAbstractButton;
class QScrollArea;
class SessionContext;
class Friend;

namespace people_ui {

class BlockedPeopleList : public QWidget
{
    Q_OBJECT
public:
    explicit BlockedPeopleList(SessionContext &session, QWidget *parent = nullptr);
    ~BlockedPeopleList() override;

    bool loadingBlocked() const { return m_loadingBlocked; }
    bool unblocking(const QString &userId) const { return m_unblocking.contains(userId); }
    // What the page shows (tests): "spinner", "empty", "failed" or "list".
    QString shown() const { return m_shown; }
    QWidget *rowFor(const QString &userId) const;
    QAbstractButton *unblockButtonFor(const QString &userId) const;
    QStringList rowIds() const;
    // The label and the second line of a row (empty when none).
    QString labelOf(const QString &userId) const;
    QString secondLineOf(const QString &userId) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> reload();
    QCoro::Task<> unblock(QString userId);
    void rebuild();
    void requestRebuild();
    QWidget *row(const Friend &record);

    QPointer<SessionContext> m_session;
    reactive::Subscription m_sub;
    bool m_loadingBlocked = true;
    QSet<QString> m_unblocking;
    QScrollArea *m_scroll;
    QString m_shown;
    bool m_rebuildPending = false;
};

// The label of a blocked record: the trimmed display name, else the username, else nothing.
QString blockedLabel(const Friend &record);

} // namespace people_ui
