#!/usr/bin/python3
"""Writes the small .xls (BIFF8) workbooks of the import tests into this folder.

Needs python3-xlwt (Debian package), which only this script uses; the files it writes are committed,
so the build and the tests never need it. Run it again after changing a case here.
"""
import os

import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = ["编号", "人员类别", "姓名", "手机号码", "微信号", "单位", "职务", "邮箱", "座位号", "身份证", "备注"]


def write(name, rows):
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("人员")
    for r, row in enumerate([HEADER] + rows):
        for c, value in enumerate(row):
            if value is not None:
                sheet.write(r, c, value)
    # A second sheet, made active, must not be the one read.
    other = book.add_sheet("其他")
    other.write(0, 0, "wrong")
    other.write(1, 0, "wrong")
    other.set_selected(True)
    book.active_sheet = 1
    book.save(os.path.join(HERE, name))


# The .xls twin of the import's main case: a number cell, untrimmed texts, a quote, two lines in one
# cell; row 6 has no person number, so row 7 is never read.
write("persons.xls", [
    [1001, "01", "张三", "13800000001", "wx1", "甲公司", "经理", "a@b.cn", "A-1", "110101199001011234", "备注"],
    [" 1002 ", " 01 ", "O'Brien", None, None, " 乙公司 ", None, None, None, None, None],
    ["1003", None, "第一行\n第二行", None, None, None, None, None, None, None, "x'); DROP TABLE Employee;--"],
    ["1004", "02", "李四"],
    [None, None, "无编号"],
    ["1006", None, "读不到"],
])

# One name of 10,000 characters, and an ID number stored as a number (its last digits lost): two errors,
# so nobody is imported. The long name is Latin: libfreexl 1.0.6 cannot read a workbook whose shared
# strings split a long UTF-16 text across records (the reader then refuses the file as damaged).
write("long-name.xls", [
    [2001, None, "n" * 10000],
    [2002, None, "王五", None, None, None, None, None, None, 110101199001011234],
])
