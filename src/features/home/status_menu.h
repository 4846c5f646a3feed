#pragma once
// The status menu: online, away, do not disturb or invisible, opened from the account area at the
// bottom of the home window's left panel. A tap outside closes it without a pick.
//
//   HomeScreen::pickStatus(current) { co_return co_await StatusMenu::pick(this, current); }
#include <QDialog>
#include <QHash>
#include <QPushButton>
#include <qcoro/qcorotask.h>

#include <optional>

class StatusMenu : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 280;   // px
    static constexpr int kStartInset = 8;   // px from the window's start edge
    static constexpr int kBottomInset = 56; // px above the window's bottom

    // The four statuses in menu order, each with its label key and description key (may be empty).
    struct Row
    {
        QString status;
        QString labelKey;
        QString descriptionKey;
    };
    static QList<Row> menuRows();

    StatusMenu(const QString &currentStatus, QWidget *parent = nullptr);

    QPushButton *row(const QString &status) const { return m_rows.value(status); }
    // Whether the row's label is drawn bold (the current status).
    bool isBold(const QString &status) const;
    const std::optional<QString> &picked() const { return m_picked; }
    // Where the panel goes in a window of `window` size: bottom start corner, mirrored right to left.
    static QPoint placement(const QSize &window, const QSize &panel, Qt::LayoutDirection direction);

    // The menu over `host`'s window; the picked status, none when dismissed.
    static QCoro::Task<std::optional<QString>> pick(QWidget *host, QString currentStatus);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHash<QString, QPushButton *> m_rows;
    QHash<QString, bool> m_bold;
    std::optional<QString> m_picked;
};
