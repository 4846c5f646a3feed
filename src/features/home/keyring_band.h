#pragma once
// "Your sign-in will not be remembered" across the top of the home window: shown while the
// secret store refused in this run (a declined or missing keyring), so the user knows the next
// start asks for the password again.
#include <QWidget>

#include <memory>

#include "core/base/reactive.h"

class SecretStore;

class KeyringBand : public QWidget
{
    Q_OBJECT
public:
    explicit KeyringBand(std::shared_ptr<SecretStore> secrets, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<SecretStore> m_secrets;
    reactive::Subscription m_refusedSub;
};
