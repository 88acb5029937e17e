#pragma once
// The screens of the backup area under their main-window commands.

class ScreenFactory;

// Registers Command::DatabaseSet: the modal "数据设置", with the main window's restore hooks when it is
// opened over the main window.
void registerBackupScreens(ScreenFactory &screens);
