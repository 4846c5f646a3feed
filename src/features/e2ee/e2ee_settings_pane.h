#pragma once
// The encryption tab's content: one card for the device's encryption status with the action that
// status allows (turn on, enter the recovery phrase, opt out or back in, remove the key from this
// device, try again) and, while encryption is on, the account's registered devices.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/services/keys_api.h"

class QVBoxLayout;
class SessionContext;

namespace crypto {
class E2eeService;
enum class E2eeStatus;
} // namespace crypto

class E2eeSettingsPane : public QWidget
{
    Q_OBJECT
public:
    // The enrolment and restore flows; each answers true when it completed. Without one, its
    // button is not offered.
    struct Flows
    {
        std::function<QCoro::Task<bool>(QWidget *parent)> enroll;
        std::function<QCoro::Task<bool>(QWidget *parent, std::optional<QString> lostFingerprint)> restore;
    };

    E2eeSettingsPane(SessionContext &session, Flows flows, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }

private:
    void rebuild();
    QWidget *statusCard(crypto::E2eeStatus status);
    QWidget *devicesCard();
    QWidget *deviceRow(const DeviceRecord &device);
    QCoro::Task<> retry();
    QCoro::Task<> requestOptOut(bool optedOut);
    QCoro::Task<> confirmOptOut();
    QCoro::Task<> confirmRemove();
    QCoro::Task<> openFlow(bool enroll);
    QCoro::Task<> loadDevices();
    void setBusy(bool busy);

    SessionContext &m_session;
    crypto::E2eeService &m_service;
    Flows m_flows;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
    bool m_busy = false;
    std::optional<KeysResult<QList<DeviceRecord>>> m_devices; // none while loading
    QString m_thisDeviceId;
};

// The pane for the user settings window.
QWidget *makeE2eeSettingsPane(SessionContext &session, QWidget *parent);
