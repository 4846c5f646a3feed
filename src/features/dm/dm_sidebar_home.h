#pragma once
// The direct-message sidebar as the home window's side pane: a chosen row opens the conversation
// through the home controller, the Friends row opens the friends page, and the sidebar follows the
// controller's selection.
class HomeController;
class QWidget;
class SessionContext;

QWidget *makeHomeDmSidebar(SessionContext &session, HomeController &controller);
