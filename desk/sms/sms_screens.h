#pragma once
// The screens of the SMS area under their main-window commands.

class ScreenFactory;

// Registers Command::SmsMass (the docked "短信群发") and Command::SmsLog (the docked send log "短信发送记录").
void registerSmsScreens(ScreenFactory &screens);
