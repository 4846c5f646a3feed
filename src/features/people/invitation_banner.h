#pragma once
// The banner over the people directory that announces incoming friend requests: the requesters'
// names, up to three avatars, a button that opens the pending requests, and a close button.
#include <QList>
#include <QWidget>

#include <functional>

#include "core/models/friend.h"

class SessionContext;

namespace people_ui {

// The banner of incoming requests: their names, up to three avatars, review and close.
class InvitationBanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kOneRowFrom = 520; // px of width
    InvitationBanner(SessionContext &session, const QList<Friend> &requests, std::function<void()> onReview,
                     std::function<void()> onDismiss, int horizontalMargin, QWidget *parent = nullptr);
    QString line() const { return m_line; }
    QSize sizeHint() const override { return {kOneRowFrom, minimumHeight()}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    QString m_line;
    int m_margin;
    QWidget *m_texts = nullptr;
    QWidget *m_avatars = nullptr;
    QWidget *m_review = nullptr;
    QWidget *m_close = nullptr;
    bool m_oneRow = true;
};

} // namespace people_ui
