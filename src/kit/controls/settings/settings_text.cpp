/*
 * Builds the text widgets of a settings page, each by fixing a style, a colour and a wrap or elide
 * mode for KitText. Colours are handed over as functions rather than values. Apart from the
 * section title, which puts a KitText and an optional control in a row, the classes are KitTexts
 * themselves.
 */
#include "kit/controls/settings/settings_text.h"

#include <QHBoxLayout>

#include "core/theme/app_colors.h"

SettingsSectionTitle::SettingsSectionTitle(const QString &title, QWidget *trailing, QWidget *parent)
    : QWidget(parent),
      m_title(new KitText(title, TextStyleSpec{20, 900, -0.4, 1.2}, [] { return AppColors::onSurface(); })),
      m_trailing(trailing)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The title takes all the spare width, which pushes the trailing control to the far end.
    row->addWidget(m_title, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
}

SettingsFieldLabel::SettingsFieldLabel(const QString &text, QWidget *parent)
    : KitText(
          text, TextStyleSpec{13, 500}, [] { return AppColors::onSurface70(); }, Mode::wrap, parent)
{}

SettingsIntro::SettingsIntro(const QString &text, QWidget *parent)
    : KitText(
          text, TextStyleSpec{14, 500, 0, 1.45}, [] { return AppColors::onSurface70(); }, Mode::wrap, parent)
{
    setMaximumWidth(kMaxWidth);
}

SettingsHint::SettingsHint(const QString &text, QWidget *parent)
    : KitText(
          text, TextStyleSpec{12.5, 500, 0, 1.4}, [] { return AppColors::textSecondary(); }, Mode::wrap, parent)
{}

SettingsNavGroup::SettingsNavGroup(const QString &label, bool first, QWidget *parent)
    : KitText(
          label.toUpper(), TextStyleSpec{11, 700, 0.9}, [] { return AppColors::textTertiary(); }, Mode::elide, parent),
      m_label(label), m_first(first)
{
    setContentsMargins(0, first ? kFirstSpace : kOtherSpace, 0, 0);
    // The accessible name keeps the label's own case, while the visible text is upper-cased.
    setAccessibleName(label);
}
