#pragma once
// The meeting screen under its main-window command.

class ScreenFactory;

// Registers Command::Meetings: the docked meeting screen "会议管理".
void registerMeetingScreens(ScreenFactory &screens);
