// The import button's wiring: the import runs as one job, with the commands off, the bar shown and closing
// ignored meanwhile, and its outcome shown as the import itself words it. Only the import's interface is
// relied on: an unreadable file gives the import's own failure text for its own reason.

#include "app/app_context.h"
#include "app/messenger.h"
#include "desk/data/testdb.h"
#include "desk/support/desk_db.h"
#include "sysset/person_import.h"
#include "sysset/sysset_form.h"

#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

int personCount(AppContext &ctx)
{
    QSqlQuery q(ctx.conn.database());
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM Employee")) || !q.next()) return -1;
    return q.value(0).toInt();
}

TEST(SysSetImportButton, AnUnreadableFileRunsAsAJobAndShowsTheImportsText)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testdb::TestDb db(Backend::SQLite);
    ASSERT_TRUE(db.open());
    AppContext ctx;
    RecordingMessenger msgs;
    ctx.setMessenger(&msgs);
    ASSERT_TRUE(desktest::connectContext(ctx, db));
    const int before = personCount(ctx);

    // Neither a zip nor an OLE2 file, whatever its name says.
    const QString path = dir.filePath(QStringLiteral("persons.xlsx"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("EmpNo,Name\n1001,张三\n");
    }
    QList<ImportRow> rows;
    QString reason;
    ASSERT_FALSE(PersonImport().read(path, rows, reason));

    SysSetPorts ports;
    ports.printers = [] { return QStringList(); };
    ports.cameras = [] { return QStringList(); };
    ports.chooseFile = [path](QWidget *) { return path; };
    TfrmSysSet dlg(ctx, nullptr, ports);
    dlg.show();
    dlg.ui().openFile->click();
    ASSERT_EQ(dlg.ui().fileName->text(), path);

    dlg.ui().import->click();
    EXPECT_TRUE(dlg.jobRunning());
    for (QPushButton *b : {dlg.ui().save, dlg.ui().smsSave, dlg.ui().smsBalance, dlg.ui().badgeDesigner,
                           dlg.ui().ticketDesigner, dlg.ui().openFile, dlg.ui().import, dlg.ui().qrBatch})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_FALSE(dlg.ui().progress->isHidden());
    EXPECT_EQ(dlg.ui().progress->maximum(), 0);  // busy while the file is read
    EXPECT_FALSE(dlg.close());
    dlg.reject();
    EXPECT_TRUE(dlg.isVisible());

    ASSERT_TRUE(dlg.waitForJob());
    ASSERT_EQ(msgs.count(), 1);
    EXPECT_EQ(msgs.last().text, PersonImport::readFailureMessage(reason));
    EXPECT_EQ(msgs.last().caption, QStringLiteral("提示"));
    EXPECT_TRUE(dlg.ui().progress->isHidden());
    EXPECT_TRUE(dlg.ui().import->isEnabled());
    EXPECT_EQ(personCount(ctx), before);
    EXPECT_TRUE(dlg.close());
}

}  // namespace
