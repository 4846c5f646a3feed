#pragma once
// The rewards page of the user settings: the user's collection as the session's rewards state
// shows it, one row per owned item with its rarity and how it was earned, and the feedback quest's
// door. A load that failed says so with a retry; an empty collection is only ever the answer of a
// load that worked.
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;
class SessionContext;
namespace rewards {
struct RewardsView;
}

class RewardsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit RewardsScreen(SessionContext &session, QWidget *parent = nullptr);

    // What the status line says now: "loading", "rewards_failed", "rewards_empty" or "" (items).
    QString statusKey() const { return m_statusKey; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *feedbackButton() const { return m_feedback; }
    int shownItems() const { return m_shownItems; }

private:
    void build(const rewards::RewardsView &view);
    void openFeedback();

    SessionContext &m_session;
    QLabel *m_status;
    QPushButton *m_retry;
    QPushButton *m_feedback;
    QVBoxLayout *m_items;
    QString m_statusKey;
    int m_shownItems = 0;
};
