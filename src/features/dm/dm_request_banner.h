#pragma once
// The banner of a message request under a direct conversation's list: accept, decline, or decline
// and block the sender; once declined it says so and offers nothing more. A refused answer is told
// and changes nothing.
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class SessionContext;

namespace dm_view {

class DmRequestBanner : public QWidget
{
    Q_OBJECT
public:
    // `partnerId` is the sender a block reaches; `notice` tells a refused answer.
    DmRequestBanner(QPointer<SessionContext> session, QString conversationId, std::optional<QString> partnerId,
                    std::function<void(const QString &)> notice, QWidget *parent = nullptr);

    bool pending() const { return m_pending; }
    bool declined() const { return m_declined; }
    void setPending(bool pending) { m_pending = pending; }
    // Shows while the request waits or after it was declined, in the current language.
    void sync();

Q_SIGNALS:
    // The service took an answer.
    void answered();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> accept();
    QCoro::Task<> decline(bool block);
    // Whether the service took an answer; a refused one says so.
    bool answerTaken(bool ok);

    QPointer<SessionContext> m_session;
    QString m_conversationId;
    std::optional<QString> m_partnerId;
    std::function<void(const QString &)> m_notice;
    bool m_pending = false;
    bool m_declined = false;
    QLabel *m_text = nullptr;
    QList<QPushButton *> m_buttons;
};

} // namespace dm_view
