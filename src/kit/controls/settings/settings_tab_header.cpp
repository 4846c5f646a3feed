/*
 * Lays out an optional text, count and action in one grid that arrange() rebuilds from scratch.
 * The constructor starts with the row form, and resizeEvent() switches the form only when the new
 * width falls on the other side of kBreakpoint. The setters write to the child widget first and
 * then call arrange(), because arrange() reads the children's texts to decide which cells exist.
 */
#include "kit/controls/settings/settings_tab_header.h"

#include <QGridLayout>
#include <QResizeEvent>

#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_count.h"
#include "core/theme/app_colors.h"

namespace {
constexpr qreal kSettingsTabHeaderTextSize = 14;
} // namespace

SettingsTabHeader::SettingsTabHeader(const QString &text, const QString &countLabel, QWidget *action, QWidget *parent)
    : QWidget(parent),
      m_text(new KitText(text, TextStyleSpec{kSettingsTabHeaderTextSize, 500}, [] { return AppColors::textSecondary(); },
                         KitText::Mode::wrap, this)),
      m_count(new SettingsCount(countLabel, std::nullopt, this)), m_action(action), m_emptyCell(new QWidget(this)),
      m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(kGap);
    m_grid->setVerticalSpacing(0);
    if (m_action)
        m_action->setParent(this);
    arrange(false);
}

void SettingsTabHeader::arrange(bool column)
{
    m_column = column;
    // The grid must be emptied first, or a widget would sit in its old cell as well as the new
    // one. Removing a widget neither deletes nor hides it, hence the setVisible() calls below.
    for (QWidget *w : {static_cast<QWidget *>(m_text), static_cast<QWidget *>(m_count), m_emptyCell, m_action})
        if (w)
            m_grid->removeWidget(w);
    // Stretch factors belong to the grid, not to the widgets, and survive their removal.
    for (int i = 0; i < 3; ++i)
        m_grid->setColumnStretch(i, 0);
    const bool hasIntro = !m_text->text().isEmpty();
    const bool hasCount = !m_count->text().isEmpty();
    m_text->setVisible(hasIntro);
    m_count->setVisible(hasCount);
    m_emptyCell->setVisible(false);
    if (!column) {
        int at = 0;
        if (hasIntro)
            m_grid->addWidget(m_text, 0, at++);
        if (hasCount)
            m_grid->addWidget(m_count, 0, at++, Qt::AlignVCenter);
        m_grid->setColumnStretch(0, 1);
        if (m_action)
            m_grid->addWidget(m_action, 0, at, Qt::AlignVCenter);
    } else {
        if (hasIntro)
            m_grid->addWidget(m_text, 0, 0, 1, 2);
        if (hasCount || m_action) {
            // Without a count the empty cell fills column 0, so the action stays in column 1 at
            // the trailing edge.
            QWidget *start = hasCount ? static_cast<QWidget *>(m_count) : m_emptyCell;
            start->setVisible(true);
            m_grid->addWidget(start, 1, 0);
            if (m_action)
                m_grid->addWidget(m_action, 1, 1, Qt::AlignVCenter);
            m_grid->setVerticalSpacing(hasIntro ? kGap : 0);
        }
        m_grid->setColumnStretch(0, 1);
    }
    m_grid->setContentsMargins(0, 0, 0, hasCount || m_action ? kGap : 0);
}

void SettingsTabHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A width of 559 gives the column and 560 the row.
    const bool column = event->size().width() < kBreakpoint;
    if (column != m_column)
        arrange(column);
}

void SettingsTabHeader::setText(const QString &text)
{
    m_text->setText(text);
    arrange(m_column);
}

void SettingsTabHeader::setCountLabel(const QString &countLabel)
{
    m_count->setText(countLabel);
    arrange(m_column);
}

void SettingsTabHeader::setCountColor(std::optional<QColor> color)
{
    m_count->setColor(color);
}

QString SettingsTabHeader::text() const
{
    return m_text->text();
}

QString SettingsTabHeader::countLabel() const
{
    return m_count->text();
}
