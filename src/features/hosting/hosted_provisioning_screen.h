#pragma once
// A full page that follows a hosted server the service is building, restoring, waiting to be paid
// for or failed to build. It asks for the hosting status every 3 s until the status settles,
// shows one panel for the state it is in, adds the user to the server's list once it runs, and
// leaves with the server to open (or none).
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/hosting/hosting_rules.h"
#include "core/services/price_catalog.h"

class CustomLoader;
class GamifiedPrimaryButton;
class GlyphView;
class KitText;
class QAbstractButton;
class QLabel;
class QVBoxLayout;
class SessionContext;
class TimerHandle;

namespace hosting_ui {

class ProvisioningSteps;

class HostedProvisioningScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420;
    static constexpr std::chrono::milliseconds kPollEvery{3000};
    static constexpr std::chrono::milliseconds kTickEvery{1000};

    struct Exit
    {
        QString serverId; // the server to open; "" for none
    };

    HostedProvisioningScreen(SessionContext &session, QString serverId, QString fallbackAddress, QString interval,
                             QWidget *parent = nullptr);
    ~HostedProvisioningScreen() override;

    hosting::Panel panel() const { return m_view.panel; }
    const hosting::ProvisioningView &view() const { return m_view; }
    bool joined() const { return m_joined; }
    bool isPolling() const { return m_polling; }
    int failedPolls() const { return m_failedPolls; }

    // Test handles.
    KitText *title() const { return m_title; }
    QLabel *text() const { return m_text; }
    KitText *note() const { return m_note; }
    KitText *holdValue() const { return m_holdValue; }
    ProvisioningSteps *steps() const { return m_steps; }
    GamifiedPrimaryButton *button() const { return m_button; }
    QAbstractButton *closeButton() const { return m_close; }
    // Asks for the status now (the timer asks every 3 s).
    void pollNow();

signals:
    // Once, when the page leaves: `exited` with the server to open ("" for none), or closed.
    void finished(bool exited, const QString &serverId);

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> poll();
    QCoro::Task<> join();
    void armPoll();
    void armTick();
    void render();
    void leave(std::optional<Exit> exit);

    SessionContext *m_session;
    QString m_serverId;
    QString m_fallbackAddress;
    QString m_interval;
    QDateTime m_openedAt;
    std::optional<HostingStatus> m_status;
    QString m_error;
    int m_failedPolls = 0;
    bool m_joining = false;
    bool m_joined = false;
    bool m_polling = true;
    bool m_left = false;
    PriceCatalog m_prices;
    hosting::ProvisioningView m_view;
    std::shared_ptr<TimerHandle> m_pollTimer;
    std::shared_ptr<TimerHandle> m_tickTimer;

    QAbstractButton *m_close = nullptr;
    CustomLoader *m_spinner = nullptr;
    GlyphView *m_icon = nullptr;
    KitText *m_title = nullptr;
    QLabel *m_text = nullptr;
    ProvisioningSteps *m_steps = nullptr;
    QWidget *m_hold = nullptr;
    KitText *m_addressValue = nullptr;
    KitText *m_holdLabel = nullptr;
    KitText *m_holdValue = nullptr;
    KitText *m_note = nullptr;
    GamifiedPrimaryButton *m_button = nullptr;
    QVBoxLayout *m_iconSlot = nullptr;
};

// Opens the page in a window of its own over `parent`; `onExit` gets the server to open (empty
// for none) when it leaves.
void openHostedProvisioning(QWidget *parent, SessionContext &session, const QString &serverId,
                            const QString &fallbackAddress, const QString &interval,
                            std::function<void(const QString &serverId)> onExit = {});

} // namespace hosting_ui
