#pragma once
// The side panels beside a channel's chat: its pinned messages (server pins and the user's own,
// in two tabs, each failing on its own with a retry) and the message search over the server's
// text channels (300 ms after the last keystroke, hits grouped by channel, the query marked).
#include "core/api/community_target.h"
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

#include "core/models/message.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class SessionContext;
class TimerHandle;

class PinnedMessagesPanel : public QWidget
{
    Q_OBJECT
public:
    // The pins of `channelId` on the server `target`.
    PinnedMessagesPanel(SessionContext &session, CommunityTarget target, QString channelId, QWidget *parent = nullptr);
    ~PinnedMessagesPanel() override;

    int tab() const { return m_tab; }
    void setTab(int tab);
    // Reloads both lists (what "retry" does).
    void retry();
    // What the selected tab shows: "loading", "failed", "empty" or "list".
    QString tabState() const;
    QWidget *tabBody() const;

Q_SIGNALS:
    void closeRequested();
    void jumpRequested(const QString &channelId, const QString &messageId);

private:
    struct Tab
    {
        bool loaded = false;
        bool failed = false;
        QList<Message> pins;
    };
    QCoro::Task<> load();
    void showTab();
    QWidget *buildTab(const Tab &tab);

    QPointer<SessionContext> m_session;
    CommunityTarget m_target;
    QString m_channelId;
    Tab m_tabs[2];
    int m_tab = 0;
    quint64 m_generation = 0;
    QPushButton *m_tabButtons[2];
    QVBoxLayout *m_bodyHolder;
    QWidget *m_body = nullptr;
};

class SearchResultsPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{300};

    struct ChannelRef
    {
        QString id;
        QString name;
    };
    // `channels`: the text channels of the server `target` the user may open, in their order.
    SearchResultsPanel(SessionContext &session, CommunityTarget target, QList<ChannelRef> channels,
                       QWidget *parent = nullptr);
    ~SearchResultsPanel() override;

    QLineEdit *field() const { return m_field; }
    QString statusText() const;
    // The hit cards, top to bottom (each carries "channel_id" and "message_id" properties).
    QList<QWidget *> hitCards() const;

Q_SIGNALS:
    void closeRequested();
    void resultTapped(const QString &channelId, const QString &messageId);

private:
    void onQueryChanged();
    QCoro::Task<> search(QString query);
    void showResults(const QList<QPair<QString, QList<Message>>> &hits, const QString &query);

    QPointer<SessionContext> m_session;
    CommunityTarget m_target;
    QList<ChannelRef> m_channels;
    QLineEdit *m_field;
    QLabel *m_status;
    QVBoxLayout *m_results;
    QWidget *m_resultsBox;
    std::shared_ptr<TimerHandle> m_debounce;
    quint64 m_generation = 0;
    bool m_loading = false;
    bool m_searched = false;
    int m_total = 0;
};
