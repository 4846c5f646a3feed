#pragma once
// The first screen of each mode on the window's stack: the sign-in gate (AuthGate) of the central
// service and the offgrid root (OffgridGate). installModeRoots puts them into the context's shell
// hooks, through which the screens that sign in to a self-hosted server or leave offgrid mode
// show them without knowing them.
class AppContext;

void installModeRoots(AppContext &app);
