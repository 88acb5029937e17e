#pragma once
// The screens of the SMS area under their main-window commands.

class ScreenFactory;

// Registers Command::SmsLog (the docked send log "短信发送记录").
void registerSmsScreens(ScreenFactory &screens);
