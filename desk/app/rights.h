#pragma once
// Operator rights: a text whose position N (from 1) holding "0" denies function N. Any other
// character, and a position past the end of the text, grants it.

#include <QList>
#include <QString>

#include <array>

namespace Rights {
bool granted(const QString &rights, int pos);
// The message of a denied command (shown with an empty caption and only an OK button).
QString deniedText();

// Length of a rights text as the role editor writes it.
inline constexpr int Length = 16;

// One check box of the role editor: the position it sets, its object name and its caption.
struct RoleBox {
    int pos;
    const char *objectName;
    const char *caption;
};

// The role editor's twelve boxes, positions 2 to 13 in order. Position 8 gates "人员类别" today; its caption
// stays "会议管理", the word operators know it by, and positions keep their numbers.
inline constexpr std::array<RoleBox, 12> kRoleBoxes{{
    {2, "CheckBox1", "人员信息"},
    {3, "CheckBox2", "会议信息"},
    {4, "CheckBox3", "活动签到"},
    {5, "CheckBox4", "短信群发"},
    {6, "chk1", "签到统计"},
    {7, "chk2", "系统设置"},
    {8, "chk5", "会议管理"},
    {9, "chk4", "签到显示"},
    {10, "chk3", "发送记录"},
    {11, "chk6", "实时统计"},
    {12, "ChkEnroll", "报名表单"},
    {13, "chkSmstemplate", "报名表单设置"},
}};

// The 16-character text of "0" and "1" with "1" at the given positions. Only the boxes' positions (2 to 13)
// can be set: positions 1 and 14 to 16 stay "0", and anything else given is ignored.
QString compose(const QList<int> &positions);
// Whether the box of position pos opens ticked: only an exact "1" there ticks it. A "2", a short or an
// empty text leaves it clear, although granted() lets the desk grant the function.
bool boxChecked(const QString &rights, int pos);
}  // namespace Rights
