#include "features/home/kept_drawer_panel.h"

#include <QBoxLayout>
#include <QWidget>

KeptDrawerPanel::KeptDrawerPanel(QWidget *panel, QWidget *slot, QObject *parent)
    : QObject(parent), m_panel(panel), m_slot(slot)
{
    m_slot->setFocusPolicy(Qt::NoFocus);
    m_slot->setFixedWidth(kSlotWidth);
    m_slot->hide();
}

void KeptDrawerPanel::keep()
{
    if (m_kept)
        return;
    m_kept = true;
    Q_EMIT changed();
}

void KeptDrawerPanel::drawerChanged(bool isOpen)
{
    if (isOpen)
        m_kept = true;
    m_opened = isOpen;
    Q_EMIT changed();
}

void KeptDrawerPanel::enterDrawer(QBoxLayout *drawerLayout)
{
    if (!m_panel)
        return;
    m_inDrawer = true;
    drawerLayout->addWidget(m_panel);
    m_panel->show();
}

void KeptDrawerPanel::drawerGone()
{
    m_inDrawer = false;
    park();
    Q_EMIT changed();
}

void KeptDrawerPanel::park()
{
    if (!m_panel || !m_slot)
        return;
    // The slot stays hidden: a hidden parent takes its children out of painting, focus and
    // hit-testing while they keep their state.
    m_panel->setParent(m_slot);
    m_panel->setGeometry(0, 0, kSlotWidth, m_slot->height());
    m_panel->show();
}
