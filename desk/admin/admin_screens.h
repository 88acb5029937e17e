#pragma once
// The administration dialogs under their commands: "操作员设置", "角色设置", "部门设置" and
// "使用单位信息设置".

class ScreenFactory;

void registerAdminScreens(ScreenFactory &screens);
