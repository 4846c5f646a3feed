#pragma once
// Hosts in the root view's frame that pass their child through until their features fill them.
#include <QWidget>

#include "core/base/reactive.h"
#include "core/boot_support/session_watchers.h"

// Will put the verify-e-mail banner over its child when the account has to confirm its address.
class VerifyEmailBannerHost : public QWidget
{
    Q_OBJECT

public:
    VerifyEmailBannerHost(reactive::ValueNotifier<boot_support::VerificationState> &state, QWidget *child,
                          QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

private:
    QWidget *m_child;
};

// Will play Sparks strike celebrations over its child (core mode only).
class SparksStrikeHost : public QWidget
{
    Q_OBJECT

public:
    explicit SparksStrikeHost(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

private:
    QWidget *m_child;
};
