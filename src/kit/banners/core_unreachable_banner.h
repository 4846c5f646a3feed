#pragma once
// Tells the user that the central service cannot be reached, with a retry and the switch to the
// user's own server. The sign-in screen shows it; the home shell's unreachable pane shares its
// message.
#include <QWidget>

#include <functional>

#include "core/base/reactive.h"
#include "core/shell/core_health.h"

class QLabel;
class QPushButton;

// The explanation line: "core_unconfigured" for an empty host, else "core_unreachable_short".
QString coreUnreachableMessage(const CoreHealthState &state);

class CoreUnreachableBanner : public QWidget
{
    Q_OBJECT
public:
    CoreUnreachableBanner(reactive::ValueNotifier<CoreHealthState> &state, std::function<void()> retry,
                          std::function<void()> ownServer, QWidget *parent = nullptr);

    QPushButton *retryButton() const { return m_retry; }
    QPushButton *ownServerButton() const { return m_ownServer; }
    QLabel *messageLabel() const { return m_message; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void apply(const CoreHealthState &state);
    void retranslate();

    CoreHealthState m_state;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_icon = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_ownServer = nullptr;
    reactive::Subscription m_sub;
};
