#pragma once
// The four steps of a hosted server's setup: done ones with a green check, the current one with a
// small spinner and the time since its phase began, the pending ones dim with a hollow circle.
// Draws nothing when the status marks no step.
#include <QDateTime>
#include <QWidget>

#include <optional>

#include "core/models/hosting_status.h"

class CustomLoader;

namespace hosting_ui {

class ProvisioningSteps : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 30; // px
    static constexpr int kMarker = 18;    // px

    explicit ProvisioningSteps(QWidget *parent = nullptr);

    void setStatus(const std::optional<HostingStatus> &status, const QDateTime &now);
    std::optional<int> completed() const { return m_completed; }
    // The elapsed text of the current step ("" when it has none).
    QString currentElapsed() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<HostingStatus> m_status;
    QDateTime m_now;
    std::optional<int> m_completed;
    CustomLoader *m_spinner;
};

} // namespace hosting_ui
