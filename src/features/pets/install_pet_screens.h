#pragma once
// Puts the pet's screens into the pet hooks of `app` (petHooks(app)) once at start-up, before the
// first screen. The egg game and the settings are put in by the home window while it stands.
class AppContext;

void installPetScreens(AppContext &app);
