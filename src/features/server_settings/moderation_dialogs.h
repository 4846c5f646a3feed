#pragma once
// The dialogs that time out or ban one member of a community server. Each sends its one request
// when its primary button is pressed, disables its inputs and shows a spinner on that button
// while the request runs, and closes as accepted only when the server took it; a refusal leaves
// it open with its inputs and says so in a toast. Made from the session, the server (its target),
// the member's user id and shown name, and a parent: the members tab, the voice member menu and
// the profile dialog open them alike.
#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/api/community_target.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class CustomLoader;
class SessionContext;

namespace server_settings {

// What both dialogs share: the primary button's spinner and the busy state.
class ModerationDialog : public QDialog
{
    Q_OBJECT
public:
    bool isBusy() const { return m_busy; }
    QPushButton *primaryButton() const { return m_primary; }
    QPushButton *cancelButton() const { return m_cancel; }

Q_SIGNALS:
    // The request was refused or failed; the dialog stays open.
    void refused();

protected:
    ModerationDialog(SessionContext &session, CommunityTarget target, QString userId, QWidget *parent);
    // Lays out the title, the content the subclass added to `body()`, and the buttons.
    void finish(const QString &primaryKey, bool danger);
    QWidget *body() const { return m_body; }
    void setBusy(bool busy);
    virtual void setInputsEnabled(bool enabled) = 0;
    virtual QCoro::Task<bool> send() = 0;
    void showRefusal(const QString &key);

    SessionContext &m_session;
    CommunityTarget m_target;
    QString m_userId;

private:
    QCoro::Task<> submit();

    QWidget *m_body = nullptr;
    QPushButton *m_primary = nullptr;
    QPushButton *m_cancel = nullptr;
    CustomLoader *m_spinner = nullptr;
    QString m_primaryKey;
    bool m_busy = false;
};

class TimeoutDialog : public ModerationDialog
{
    Q_OBJECT
public:
    static constexpr qint64 kDefaultSeconds = 600;
    TimeoutDialog(SessionContext &session, CommunityTarget target, QString userId, const QString &shownName,
                  QWidget *parent);

    QComboBox *durationBox() const { return m_duration; }
    QLineEdit *reasonField() const { return m_reason; }

protected:
    void setInputsEnabled(bool enabled) override;
    QCoro::Task<bool> send() override;

private:
    QComboBox *m_duration = nullptr;
    QLineEdit *m_reason = nullptr;
};

class BanDialog : public ModerationDialog
{
    Q_OBJECT
public:
    // `viewerBits`: the user's bits on the server (administrator or manage-messages offer the
    // deletion of the member's messages); none reads them from the server's settings scope
    // when there is one, else the choice is not offered.
    BanDialog(SessionContext &session, CommunityTarget target, QString userId, const QString &shownName,
              QWidget *parent, std::optional<qint64> viewerBits = std::nullopt);

    QLineEdit *reasonField() const { return m_reason; }
    QCheckBox *blockIpBox() const { return m_blockIp; }
    bool offersDeletion() const { return m_deleteNone != nullptr; }
    // "none", "hour" or "all".
    QString deletionChoice() const;
    void chooseDeletion(const QString &value);

protected:
    void setInputsEnabled(bool enabled) override;
    QCoro::Task<bool> send() override;

private:
    void updateWarning();

    QLineEdit *m_reason = nullptr;
    QCheckBox *m_blockIp = nullptr;
    QRadioButton *m_deleteNone = nullptr;
    QRadioButton *m_deleteHour = nullptr;
    QRadioButton *m_deleteAll = nullptr;
    QWidget *m_warning = nullptr;
};

// Open the dialog under `parent` and wait: true only when the member was timed out (banned);
// false when it was cancelled or dismissed.
QCoro::Task<bool> showTimeoutDialog(SessionContext &session, CommunityTarget target, QString userId, QString shownName,
                                    QWidget *parent);
QCoro::Task<bool> showBanDialog(SessionContext &session, CommunityTarget target, QString userId, QString shownName,
                                QWidget *parent, std::optional<qint64> viewerBits = std::nullopt);
// Asks for a member's nickname under `parent`, filled with `current`: the trimmed text (empty
// clears it), or none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askNickname(QString current, QWidget *parent);

} // namespace server_settings
