#pragma once
// The report area's screens under their commands.

class ScreenFactory;

void registerReportScreens(ScreenFactory &screens);
