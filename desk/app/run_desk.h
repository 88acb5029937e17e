#pragma once
// Start-up of the desk: look, connection, first start, login, main window, organisation record,
// start page, then the event loop until the main window closes.

class AppContext;
class LoginRunner;
class ScreenFactory;

// Fusion style and the substitutions of the Windows font names by the Noto CJK fonts. False (with a
// message through ctx's messenger) when the style cannot be applied; start-up goes on either way.
bool applyLook(AppContext &ctx);

// Registers the screens this area builds itself: the start page and the About box.
void registerAppScreens(ScreenFactory &screens);

// Runs the desk; returns the process exit code (1 when the embedded database file is damaged, before
// any dialog). ctx must have its program folder, settings and messenger set.
int runDesk(AppContext &ctx, LoginRunner &login);
