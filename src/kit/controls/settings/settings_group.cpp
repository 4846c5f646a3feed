#include "kit/controls/settings/settings_group.h"

#include <QPainter>
#include <QVBoxLayout>

#include "kit/theme/decoration_painter.h"
#include "core/theme/app_colors.h"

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
}

int SettingsGroup::dividerCount() const
{
    return int(m_dividers.size());
}

void SettingsGroup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    decoration::paintBox(&p, QRectF(rect()), kRadius, AppColors::cardBackground(), BorderSide{AppColors::divider(), 1});
}
