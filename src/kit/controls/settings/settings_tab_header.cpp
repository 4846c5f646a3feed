#include "kit/controls/settings/settings_tab_header.h"

#include <QHBoxLayout>

#include "kit/controls/buttons/kit_text.h"
#include "kit/theme/app_theme.h"
#include "core/theme/app_colors.h"

namespace {
constexpr int kGap = 8;      // px between text, count and action
constexpr qreal kTextSize = 14;
} // namespace

SettingsTabHeader::SettingsTabHeader(const QString &text, const QString &countLabel, QWidget *action, QWidget *parent)
    : QWidget(parent),
      m_text(new KitText(text, TextStyleSpec{kTextSize, 500}, [] { return AppColors::textSecondary(); },
                         KitText::Mode::wrap, this)),
      m_count(new KitText(countLabel, TextStyleSpec{kTextSize, 600}, [] { return AppColors::textTertiary(); },
                          KitText::Mode::elide, this)),
      m_action(action)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kGap);
    row->addWidget(m_text, 1);
    row->addWidget(m_count);
    m_count->setVisible(!countLabel.isEmpty());
    if (m_action) {
        m_action->setParent(this);
        row->addWidget(m_action, 0, Qt::AlignVCenter);
    }
}

void SettingsTabHeader::setText(const QString &text)
{
    m_text->setText(text);
}

void SettingsTabHeader::setCountLabel(const QString &countLabel)
{
    m_count->setText(countLabel);
    m_count->setVisible(!countLabel.isEmpty());
}

QString SettingsTabHeader::text() const
{
    return m_text->text();
}

QString SettingsTabHeader::countLabel() const
{
    return m_count->text();
}
