/*
 * Shows one translated line at the top of an otherwise empty page and looks it up again when the
 * language changes.
 */
#include "features/settings/settings_placeholder.h"

#include <QEvent>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/kit_text.h"

SettingsPlaceholder::SettingsPlaceholder(QWidget *parent)
    : QWidget(parent),
      m_body(new KitText(i18n::tr(QStringLiteral("settings_placeholder")), TextStyleSpec{14, 500},
                         [] { return AppColors::textSecondary(); }))
{
    setObjectName(QStringLiteral("settings_placeholder"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->addWidget(m_body);
    // Takes the remaining height, so the line stays at the top instead of being centred.
    column->addStretch(1);
}

QString SettingsPlaceholder::bodyText() const
{
    return m_body->text();
}

void SettingsPlaceholder::changeEvent(QEvent *event)
{
    // KitText was given finished text, not a key, so it cannot follow the language itself.
    if (event->type() == QEvent::LanguageChange)
        m_body->setText(i18n::tr(QStringLiteral("settings_placeholder")));
    QWidget::changeEvent(event);
}
