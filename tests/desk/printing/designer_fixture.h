#pragma once
// Shared pieces of the designer tests: comparing templates field by field, and a template file whose
// next save cannot succeed.

#include "printing/report_template.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace designertest {

// A small hand-made badge of 85 x 100 mm: "Memo1" (text), "Picture1", "BarCode1".
inline printing::ReportTemplate sampleTemplate()
{
    using namespace printing;
    ReportTemplate t;
    t.page = {QStringLiteral("Page1"), 85, 100};
    ReportObject memo;
    memo.name = QStringLiteral("Memo1");
    memo.x = 5;
    memo.y = 40;
    memo.width = 60;
    memo.height = 8;
    memo.content = QStringLiteral("姓名：[Name]");
    memo.font = QStringLiteral("宋体");
    memo.size = 12;
    ReportObject picture;
    picture.kind = ObjectKind::Picture;
    picture.name = QStringLiteral("Picture1");
    picture.x = 5;
    picture.y = 5;
    picture.width = 25;
    picture.height = 30;
    ReportObject bar;
    bar.kind = ObjectKind::Barcode;
    bar.name = QStringLiteral("BarCode1");
    bar.x = 10;
    bar.y = 80;
    bar.width = 60;
    bar.height = 15;
    bar.content = QStringLiteral("[EmpNo]");
    t.objects << memo << picture << bar;
    return t;
}

inline void expectSameTemplate(const printing::ReportTemplate &a, const printing::ReportTemplate &b)
{
    EXPECT_EQ(a.page.name, b.page.name);
    EXPECT_DOUBLE_EQ(a.page.width, b.page.width);
    EXPECT_DOUBLE_EQ(a.page.height, b.page.height);
    ASSERT_EQ(a.objects.size(), b.objects.size());
    for (int i = 0; i < a.objects.size(); ++i) {
        const printing::ReportObject &x = a.objects[i];
        const printing::ReportObject &y = b.objects[i];
        SCOPED_TRACE(x.name.toStdString());
        EXPECT_EQ(x.kind, y.kind);
        EXPECT_EQ(x.name, y.name);
        EXPECT_DOUBLE_EQ(x.x, y.x);
        EXPECT_DOUBLE_EQ(x.y, y.y);
        EXPECT_DOUBLE_EQ(x.width, y.width);
        EXPECT_DOUBLE_EQ(x.height, y.height);
        EXPECT_EQ(x.visible, y.visible);
        if (x.kind != printing::ObjectKind::Picture) {
            EXPECT_EQ(x.content, y.content);
        }
        if (x.kind == printing::ObjectKind::Text) {
            EXPECT_EQ(x.font, y.font);
            EXPECT_DOUBLE_EQ(x.size, y.size);
            EXPECT_EQ(x.bold, y.bold);
            EXPECT_EQ(x.italic, y.italic);
            EXPECT_EQ(x.align, y.align);
            EXPECT_EQ(x.wrap, y.wrap);
        }
        if (x.kind == printing::ObjectKind::Picture) {
            EXPECT_EQ(x.fit, y.fit);
        }
        if (x.kind == printing::ObjectKind::Barcode) {
            EXPECT_EQ(x.humanReadable, y.humanReadable);
        }
    }
}

// A stored template in a folder where it cannot be written again: the folder is read-only, and as the
// tests may run as root (who writes there anyway), the file's name is as long as a name may be, so the
// temporary file an atomic save writes beside it cannot be named.
struct UnwritableTemplate {
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;

    explicit UnwritableTemplate(const printing::ReportTemplate &t)
    {
        path = QDir(dir.path()).filePath(QString(250, QLatin1Char('t')) + QStringLiteral(".fr3"));
        bytes = printing::templateXml(t);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
        f.close();
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    }
    ~UnwritableTemplate() { QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }

    QByteArray stored() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
};

}  // namespace designertest
