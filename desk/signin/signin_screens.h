#pragma once
// The sign-in screens under the commands that open them.

class ScreenFactory;

// "会议签到" with SignWay 0 docks the code desk.
void registerSignInScreens(ScreenFactory &screens);
