#include "app/root/shell_hosts.h"

#include <QVBoxLayout>

namespace {
void holdChild(QWidget *host, QWidget *child)
{
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}
} // namespace

SparksStrikeHost::SparksStrikeHost(QWidget *child, QWidget *parent) : QWidget(parent), m_child(child)
{
    holdChild(this, child);
}
