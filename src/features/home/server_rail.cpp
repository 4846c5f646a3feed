#include "features/home/server_rail.h"

#include <QAbstractScrollArea>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/home/home_controller.h"

class ServerRailTiles : public QAbstractScrollArea
{
public:
    explicit ServerRailTiles(QWidget *parent) : QAbstractScrollArea(parent) {}
};

ServerRail::ServerRail(HomeController &controller, QWidget *parent)
    : QWidget(parent), m_controller(&controller), m_home(new QPushButton), m_add(new QPushButton),
      m_discover(new QPushButton), m_tiles(new ServerRailTiles(this))
{
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->addWidget(m_home);
    column->addWidget(m_tiles, 1);
    column->addWidget(m_add);
    column->addWidget(m_discover);
}

ServerRail::~ServerRail() = default;

std::optional<QRect> ServerRail::tileRect(const QString &) const
{
    return std::nullopt;
}

QStringList ServerRail::shownOrder() const
{
    return {};
}

QAbstractScrollArea *ServerRail::tileList() const
{
    return m_tiles;
}

void ServerRail::sync() {}
