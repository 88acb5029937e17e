#pragma once
// The screens of the person register under their main-window commands.

class ScreenFactory;

// Registers Command::PersonCategories (the modal category list "分类管理") and Command::PersonList (the
// docked person list "人员信息").
void registerPersonScreens(ScreenFactory &screens);
