#pragma once
// The state of one server the service hosts: its chip, address, plan and renewal, where it stands
// in its life (with "Bring it back" for a suspended one), a data export, the subscription's
// portal, a panel that leads to the provisioning page while it is set up or awaits payment, and
// a note when it has more members than its plan recommends. It redraws from its inputs and loads
// nothing itself but the export and the checkout it is asked for.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/models/hosting_status.h"
#include "core/models/subscription_info.h"
#include "core/services/hosting_service.h"

class GamifiedPrimaryButton;
class KitText;
class QPushButton;
class QVBoxLayout;
class SessionContext;

namespace hosting_ui {

class HostedServerCard : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        HostingStatus status;
        std::optional<HostingPlan> plan;
        qint64 memberCount = 0;
        std::optional<SubscriptionInfo> subscription;
        std::function<void()> onManageSubscription; // none: no button
    };
    // How the card tells the result of an export or checkout (error: in red).
    using Notify = std::function<void(const QString &text, bool error)>;

    HostedServerCard(SessionContext &session, Inputs inputs, Notify notify, QWidget *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    bool isExporting() const { return m_exporting; }
    bool isResuming() const { return m_resuming; }

    // Test handles.
    KitText *chip() const { return m_chip; }
    KitText *planLine() const { return m_plan; }
    KitText *lifecycleText() const { return m_life; }
    QPushButton *exportButton() const { return m_export; }
    GamifiedPrimaryButton *bringBackButton() const { return m_bringBack; }
    QWidget *progressPanel() const { return m_progress; }
    GamifiedPrimaryButton *watchButton() const { return m_watch; }
    QWidget *overRecommendationBanner() const { return m_over; }

signals:
    // The provisioning page left with a server to open.
    void openServer(const QString &serverId);

protected:
    void changeEvent(QEvent *event) override;

private:
    void build();
    void render();
    QCoro::Task<> exportData();
    QCoro::Task<> resume();

    SessionContext *m_session;
    Inputs m_inputs;
    Notify m_notify;
    bool m_exporting = false;
    bool m_resuming = false;

    KitText *m_chip = nullptr;
    KitText *m_address = nullptr;
    KitText *m_plan = nullptr;
    KitText *m_error = nullptr;
    QWidget *m_lifeBox = nullptr;
    KitText *m_life = nullptr;
    GamifiedPrimaryButton *m_bringBack = nullptr;
    QPushButton *m_export = nullptr;
    GamifiedPrimaryButton *m_manage = nullptr;
    QWidget *m_progress = nullptr;
    KitText *m_progressText = nullptr;
    GamifiedPrimaryButton *m_watch = nullptr;
    QWidget *m_over = nullptr;
    KitText *m_overText = nullptr;
};

} // namespace hosting_ui
