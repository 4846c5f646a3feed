/*
 * Paints a strip in the warning colour with one centred line of text, and ties its visibility to
 * the secret store's refused state, read once at construction and then followed through a
 * subscription.
 */
#include "features/home/keyring_band.h"

#include <QHBoxLayout>
#include <QPainter>

#include "core/base/secret_store.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/kit_text.h"

KeyringBand::KeyringBand(std::shared_ptr<SecretStore> secrets, QWidget *parent)
    : QWidget(parent), m_secrets(std::move(secrets))
{
    setObjectName(QStringLiteral("home-keyring-refused"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->addStretch(1);
    auto *text = new KitText(i18n::tr(QStringLiteral("keyring_sign_in_not_remembered")), TextStyleSpec{12, 500},
                             [] { return AppColors::onSurface(); });
    text->setObjectName(QStringLiteral("home-keyring-refused-text"));
    row->addWidget(text);
    row->addStretch(1);
    // Sets the starting state from the store itself, so the band need not wait for a change; with
    // no store it stays hidden and nothing is subscribed.
    setVisible(m_secrets && m_secrets->isRefused());
    if (m_secrets)
        m_refusedSub = m_secrets->listenRefused(this, [this](const bool &refused) { setVisible(refused); });
}

void KeyringBand::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), AppColors::warnFill());
}
