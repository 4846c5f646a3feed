#pragma once
// The direct-message search laid over a conversation's list. Sealed messages cannot be searched on
// the server, so the panel searches the messages this device opened: those the view holds, then,
// while the query is not empty, older pages fetched through the view (at most kMaxPages), so that
// matches further back are found too. Typing is debounced by kDebounce on the application's
// TimerSource. Choosing a result hands the message back to the view, which jumps to it.
//
// Result rows are painted (one list view and one delegate) and answer to accessible ids
// "dm_search_result_<message id>".
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/dm/dm_service.h"

class QAbstractItemView;
class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class TimerHandle;
class TimerSource;
class Clock;
class DmSearchResultsModel;

struct DmSearchInputs
{
    // What the view holds, oldest first, and whether it has older pages.
    QList<DmMessage> messages;
    bool hasMore = false;
    // One page older than the cursor (a created-at text), its messages opened.
    std::function<QCoro::Task<dm::DmMessagePage>(QString cursor)> loadPage;
    std::function<QString(const DmMessage &)> nameOf;
    std::function<std::optional<QString>(const DmMessage &)> avatarOf;
    std::function<void(const DmMessage &)> onSelect;
    std::function<void()> onClose;
    // The signed-in user.
    std::optional<QString> me;
    // What "today" and "yesterday" of the message times mean (not owned; none: the system clock).
    const Clock *clock = nullptr;
};

class DmSearchPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{200};
    static constexpr int kMaxPages = 100;
    static constexpr int kRowHeight = 64; // px
    static constexpr int kSnippetLines = 2;

    DmSearchPanel(TimerSource &timers, DmSearchInputs inputs, QWidget *parent = nullptr);
    ~DmSearchPanel() override;

    // The view's list changed: messages not searched yet are added as the newest.
    void setMessages(const QList<DmMessage> &messages);

    // A snippet's runs: (text, highlighted). Nothing is highlighted when lower-casing changes the
    // text's length.
    static QList<std::pair<QString, bool>> snippetRuns(const QString &text, const QString &query);

    // ---- for tests
    QLineEdit *field() const { return m_field; }
    QAbstractItemView *resultsView() const;
    std::optional<QRect> resultRect(const QString &messageId) const;
    const QList<DmMessage> &results() const { return m_results; }
    bool scanning() const { return m_scanning; }
    int pagesLoaded() const { return m_pagesLoaded; }
    bool pageFailed() const { return m_pageFailed; }
    QString headingText() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onChanged();
    void run();
    QCoro::Task<> scanOlder();
    void recompute();
    void rebuild();
    void retranslate();
    QString query() const;

    TimerSource &m_timers;
    DmSearchInputs m_in;
    QList<DmMessage> m_history;
    QSet<QString> m_historyIds;
    bool m_hasMore = false;
    bool m_scanning = false;
    bool m_pageFailed = false;
    int m_pagesLoaded = 0;
    QList<DmMessage> m_results;
    std::shared_ptr<TimerHandle> m_debounce;

    QLineEdit *m_field = nullptr;
    QToolButton *m_clear = nullptr;
    QToolButton *m_close = nullptr;
    QLabel *m_heading = nullptr;
    QProgressBar *m_progress = nullptr;
    QWidget *m_divider = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_placeholder = nullptr;
    QLabel *m_failedNote = nullptr;
    DmSearchResultsModel *m_model = nullptr;
    QAbstractItemView *m_list = nullptr;
};
