#pragma once
// The moderation tab of a server's settings: the automatic spam limit and the length of its
// timeout, read from and saved to that server's settings document. GuestAutokickPicker is the
// row that picks after how many days guests are removed (the bans tab shows it).
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

#include "core/server_settings/moderation_settings.h"
#include "features/server_settings/tab_page.h"

class QComboBox;
class QStackedWidget;
class SessionContext;

namespace server_settings {

class ModerationPage : public QWidget
{
    Q_OBJECT
public:
    ModerationPage(const TabPageContext &ctx, QWidget *parent = nullptr);

    QComboBox *rateBox() const { return m_rate; }
    QComboBox *timeoutBox() const { return m_timeout; }
    bool isLoaded() const { return m_loaded; }
    const ModerationSettings &values() const { return m_values; }

Q_SIGNALS:
    // A message key shown on the dialog's toasts ("saved", "action_failed").
    void messageShown(const QString &key);
    void loadEnded();

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> load();
    void fill();
    void choose();

    SessionContext &m_session;
    ServerScope &m_scope;
    DialogToastHost &m_toasts;
    ModerationSettings m_values;
    bool m_loaded = false;
    bool m_loading = false;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_failed = nullptr;
    QWidget *m_content = nullptr;
    QComboBox *m_rate = nullptr;
    QWidget *m_timeoutBlock = nullptr;
    QComboBox *m_timeout = nullptr;
};

class GuestAutokickPicker : public QWidget
{
    Q_OBJECT
public:
    // Without `onChanged` the picker shows the value and cannot be changed.
    GuestAutokickPicker(qint64 days, std::function<void(qint64)> onChanged, QWidget *parent = nullptr);

    QComboBox *box() const { return m_box; }

protected:
    void changeEvent(QEvent *event) override;

private:
    QComboBox *m_box = nullptr;
};

} // namespace server_settings
