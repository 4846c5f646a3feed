#include "features/home/server_status_panes.h"

#include <QVBoxLayout>

#include "app/controls/status/status_pane.h"
#include "core/home/home_controller.h"

ServerOfflinePane::ServerOfflinePane(HomeController &controller, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void ServerOfflinePane::sync() {}

RemovedServerPane::RemovedServerPane(HomeController &controller, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void RemovedServerPane::sync() {}
