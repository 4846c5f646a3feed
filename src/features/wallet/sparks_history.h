#pragma once
// A list of Sparks movements, a page of 30 at a time reaching further back: a server's wallet
// history or the user's own. It has no scrolling of its own: it follows the scroll bar of the
// nearest enclosing QScrollArea (found again whenever its parents change) and asks for the next
// page while less than kAheadPx of the page lie beyond the view, one page at a time. A failed page
// stops the loading until the retry button is pressed; the end stops it for good.
#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/sparks/sparks_records.h"
#include "core/wallet/wallet_rules.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QVBoxLayout;

class SparksHistoryRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 48;
    SparksHistoryRow(const SparksHistoryItem &item, bool mine, QWidget *parent = nullptr);
    const wallet::HistoryRow &row() const { return m_row; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    wallet::HistoryRow m_row;
};

class ServerSparksHistory : public QWidget
{
    Q_OBJECT

public:
    // Less than this much of the page left below the view loads the next page.
    static constexpr int kAheadPx = 400;
    using FetchPage = std::function<QCoro::Task<SparksHistoryPage>(std::optional<QString> before)>;

    ServerSparksHistory(FetchPage fetch, bool mine, QWidget *parent = nullptr);

    const QList<SparksHistoryItem> &items() const { return m_items; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    bool atEnd() const { return m_loaded && !m_cursor; }
    int pagesAsked() const { return m_asked; }
    QList<SparksHistoryRow *> rows() const { return m_rows; }
    QScrollArea *followed() const { return m_area; }

    void retry();

Q_SIGNALS:
    // A page arrived (or failed) and is shown.
    void pageSettled();

protected:
    bool event(QEvent *event) override;

private:
    QCoro::Task<> loadMore();
    void follow();
    void checkScroll();
    void render();

    FetchPage m_fetch;
    bool m_mine;
    QList<SparksHistoryItem> m_items;
    std::optional<QString> m_cursor;
    bool m_loaded = false;
    bool m_loading = false;
    bool m_failed = false;
    int m_asked = 0;
    QPointer<QScrollArea> m_area;
    QPointer<QScrollBar> m_bar;
    QList<QMetaObject::Connection> m_barLinks;

    QVBoxLayout *m_rowsLayout;
    QList<SparksHistoryRow *> m_rows;
    QWidget *m_spinner;
    QWidget *m_empty;
    QPushButton *m_retry;
};
