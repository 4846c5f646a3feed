#include "features/settings/general_tab.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "features/home/game_library_panel.h"

GeneralTab::GeneralTab(SessionContext &session, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settings_general_tab"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_games = makeGameLibraryPane(session, nullptr);
    column->addWidget(m_games, 1);
}
