// tallyo-seed <program folder>
// tallyo-seed --import-sample FILE ROWS
//
// Opens the database of the desk in that folder as the desk does (its settings file when there is
// one, the connection defaults, the embedded file "<database id>.db" or the configured server, the
// schema created when missing) and writes the demo set into it. Nothing is written when the demo
// persons are there already.
//
// With --import-sample it writes an .xlsx of ROWS new persons for the desk's import instead, and
// touches no database.

#include "app/app_context.h"
#include "desk/support/import_sample.h"
#include "desk/support/seed.h"
#include "settings/uglobalvar.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--import-sample")) {
        bool ok = false;
        const int rows = args.at(3).toInt(&ok);
        if (!ok || rows < 1 || rows > 1000000) {
            err << "ROWS must be a number from 1 to 1000000\n";
            return 2;
        }
        QString error;
        if (!testing_support::writeImportSample(args.at(2), rows, 1, &error)) {
            err << "Cannot write " << args.at(2) << ": " << error << "\n";
            return 1;
        }
        out << "Wrote " << rows << " persons (" << testing_support::importSampleNumber(1) << " to "
            << testing_support::importSampleNumber(rows) << ") to " << args.at(2) << "\n";
        return 0;
    }
    if (args.size() != 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        err << "usage: tallyo-seed <program folder>\n"
               "       tallyo-seed --import-sample FILE ROWS\n"
               "Writes demo categories, persons with QR images and an open meeting with participants\n"
               "into the database the desk in that folder uses; or writes an .xlsx of ROWS new persons\n"
               "for the desk's import.\n";
        return 2;
    }
    const QString dir = QFileInfo(args.at(1)).absoluteFilePath();
    if (!QDir().mkpath(dir)) {
        err << "Cannot create the folder " << dir << "\n";
        return 1;
    }

    AppContext ctx;
    ctx.s_DefaultDir = QDir::cleanPath(dir);
    const QString ini = QDir(dir).filePath(QString::fromLatin1(UGlobalvar::FileName));
    if (QFileInfo::exists(ini)) {
        if (!ctx.settings.ReadSysSetIni(ctx.s_DefaultDir) || !ctx.settings.lastError().isEmpty())
            err << "Settings file " << ini << ": " << ctx.settings.lastError() << "\n";
    }
    ctx.applyConnectionDefaults();
    if (!ctx.openConnection()) {
        err << "Cannot open the database: " << ctx.lastConnectError() << "\n";
        return 1;
    }
    const QString where = ctx.conn.backend() == Backend::SQLite
                              ? ctx.conn.filePath()
                              : QStringLiteral("%1 / %2").arg(ctx.s_NodeAddress, ctx.s_DatabaseId);
    out << "Database: " << where << "\n";

    const testing_support::DemoSet demo = testing_support::demoSet();
    const testing_support::SeedReport r = testing_support::seedDemoSet(ctx.conn.database(), demo);
    if (!r.ok) {
        err << "Seeding failed, nothing written: " << r.error << "\n";
        ctx.closeConnection();
        return 1;
    }
    if (r.skipped) {
        out << r.existing.size() << " demo persons already present (" << r.existing.mid(0, 3).join(QStringLiteral(", "))
            << (r.existing.size() > 3 ? ", ..." : "") << "); nothing written.\n";
    } else {
        out << "Categories added: " << r.categories << " of " << demo.categories.size() << "\n";
        out << "Persons added: " << r.persons << " (with QR images), among them";
        for (int i = 0; i < 3 && i < demo.persons.size(); ++i) out << " \"" << demo.persons.at(i).empNo << "\"";
        out << "\n";
        out << "Meeting " << r.meetingId << " \"" << demo.meeting.title << "\" from "
            << demo.meeting.begin.toString(QStringLiteral("yyyy-MM-dd HH:mm")) << " to "
            << demo.meeting.end.toString(QStringLiteral("yyyy-MM-dd HH:mm")) << ", open\n";
        QStringList times;
        for (const QDateTime &t : demo.signTimes) times << t.toString(QStringLiteral("HH:mm"));
        out << "Participants added: " << r.participants << " (" << demo.signedIn.size() << " signed in at "
            << times.join(QStringLiteral(", ")) << "); " << demo.persons.size() - r.participants
            << " persons left to add\n";
    }
    ctx.closeConnection();
    return 0;
}
