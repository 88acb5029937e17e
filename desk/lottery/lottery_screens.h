#pragma once
// The prize screens under their commands: "奖项设置" (Command::LotterySet) and "活动抽奖" (Command::Lottery),
// both modal and open to every operator.

class ScreenFactory;

void registerLotteryScreens(ScreenFactory &screens);
