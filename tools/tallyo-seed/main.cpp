// tallyo-seed [--mass-meeting] <program folder>
// tallyo-seed --import-sample FILE ROWS
//
// Opens the database of the desk in that folder as the desk does (its settings file when there is
// one, the connection defaults, the embedded file "<database id>.db" or the configured server, the
// schema created when missing) and writes the demo set into it. Nothing is written when the demo
// persons are there already. The operator departments "01" and "02" are added when they are missing.
// With --mass-meeting it writes a meeting of 2,000 participants with mobiles instead of the demo set, for
// trying mass sending.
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

#include <utility>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments();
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
    const bool mass = args.size() == 3 && args.at(1) == QLatin1String("--mass-meeting");
    if (mass) args.removeAt(1);
    if (args.size() != 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        err << "usage: tallyo-seed [--mass-meeting] <program folder>\n"
               "       tallyo-seed --import-sample FILE ROWS\n"
               "Writes demo categories, persons with QR images and an open meeting with participants\n"
               "into the database the desk in that folder uses; with --mass-meeting, an open meeting of\n"
               "2000 participants with mobiles instead; or writes an .xlsx of ROWS new persons for the\n"
               "desk's import.\n";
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

    // Two operator departments beside the built-in "00", for the operator editor's choice. No operator is
    // written: no account may start with a password everyone knows.
    for (const auto &[code, name] : {std::pair{QStringLiteral("01"), QStringLiteral("办公室")},
                                     std::pair{QStringLiteral("02"), QStringLiteral("会务部")}}) {
        QString count;
        if (!ctx.dba.ReadSimpleResult(QStringLiteral("SELECT count(*) FROM OperatorClass WHERE DepartId = ?"), {code},
                                      count)) {
            err << "Cannot read the departments: " << ctx.dba.lastErrorText() << "\n";
            ctx.closeConnection();
            return 1;
        }
        if (count.toInt() > 0) continue;
        if (!ctx.dba.ExecuteSql(QStringLiteral("INSERT INTO OperatorClass (DepartId, DepartName) VALUES (?, ?)"),
                                {code, name})) {
            err << "Cannot add the department " << code << ": " << ctx.dba.lastErrorText() << "\n";
            ctx.closeConnection();
            return 1;
        }
        out << "Department added: " << code << " " << name << "\n";
    }

    if (mass) {
        const testing_support::SeedReport r = testing_support::seedMassMeeting(ctx.conn.database(), 2000);
        if (!r.ok)
            err << "Seeding failed, nothing written: " << r.error << "\n";
        else if (r.skipped)
            out << "The mass-sending meeting is already there; nothing written.\n";
        else
            out << "Meeting " << r.meetingId << " with " << r.participants << " participants written\n";
        ctx.closeConnection();
        return r.ok ? 0 : 1;
    }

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
