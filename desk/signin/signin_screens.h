#pragma once
// The sign-in screens under the commands that open them.

class ScreenFactory;

// "会议签到" docks the code desk with SignWay 0 and the ID-card desk with SignWay 1.
void registerSignInScreens(ScreenFactory &screens);
