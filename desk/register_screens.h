#pragma once
// The program's screens, registered under the commands of the main window.

class ScreenFactory;

void registerScreens(ScreenFactory &screens);
