/*
 * Stacks child widgets in one column on a painted rounded card, wrapping each in a cell that
 * carries the spacing. A child after the first brings a divider along, so the divider at index i -
 * 1 belongs to the child at index i. An event filter on the children follows their showing and
 * hiding, and relayDividers() then works out again which lines are needed.
 */
#include "kit/controls/settings/settings_group.h"

#include <QEvent>
#include <QPainter>

#include <QVBoxLayout>
#include <algorithm>

#include "core/theme/app_colors.h"
#include "kit/theme/decoration_painter.h"

namespace {

class Divider : public QWidget
{
public:
    explicit Divider(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), AppColors::divider()); }
};

} // namespace

SettingsGroup::SettingsGroup(const QList<QWidget *> &children, QMargins childSpacing, QWidget *parent)
    : QWidget(parent), m_column(new QVBoxLayout(this)), m_spacing(childSpacing)
{
    // The 1-px border sits inside the card; children start inside it.
    m_column->setContentsMargins(1, 1, 1, 1);
    m_column->setSpacing(0);
    for (QWidget *child : children)
        addChild(child);
}

void SettingsGroup::addChild(QWidget *child)
{
    // Checked before the child is appended, so the first one gets no line and m_dividers stays one
    // shorter than m_children, which the indexing in relayDividers() relies on.
    if (!m_children.isEmpty()) {
        auto *line = new Divider(this);
        m_dividers.append(line);
        m_column->addWidget(line);
    }
    auto *cell = new QWidget(this);
    auto *cellLayout = new QVBoxLayout(cell);
    cellLayout->setContentsMargins(m_spacing);
    cellLayout->setSpacing(0);
    cellLayout->addWidget(child);
    m_column->addWidget(cell);
    m_children.append(child);
    // isHidden() tells an explicit hide apart from a card that is merely not on screen yet;
    // isVisible() would be false in both cases.
    cell->setVisible(!child->isHidden());
    child->installEventFilter(this);
    relayDividers();
}

int SettingsGroup::dividerCount() const
{
    return int(std::count_if(m_dividers.cbegin(), m_dividers.cend(), [](const QWidget *d) { return !d->isHidden(); }));
}

bool SettingsGroup::eventFilter(QObject *watched, QEvent *event)
{
    // A row hidden or shown takes its cell and its divider along: no empty row is left standing.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
        m_children.contains(static_cast<QWidget *>(watched))) {
        auto *child = static_cast<QWidget *>(watched);
        // The parent is the cell made in addChild(), as its layout took the child over.
        child->parentWidget()->setVisible(!child->isHidden());
        relayDividers();
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsGroup::relayDividers()
{
    // The divider before a row shows when a shown row stands above it.
    bool above = false;
    // With rows shown, hidden, shown, the first divider hides and the second shows, leaving one
    // line.
    for (int i = 0; i < m_children.size(); ++i) {
        const bool shown = !m_children.at(i)->isHidden();
        if (i > 0)
            m_dividers.at(i - 1)->setVisible(shown && above);
        above = above || shown;
    }
}

void SettingsGroup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    decoration::paintBox(&p, QRectF(rect()), kRadius, AppColors::cardBackground(), BorderSide{AppColors::divider(), 1});
}
