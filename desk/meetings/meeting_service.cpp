/*
 * Turns the meeting screen's requests into SQL and the rows back into plain structs, and builds
 * the sign-in address and the QR image files. Each operation on one meeting first puts its text id
 * through meetingIdOf and stops before the database when that gives nothing. The services keep no
 * rows between calls: results go to the caller, and failure comes back as false, Failed or a null
 * list. An export takes two calls, exportMeeting for the counts and message for the text made from
 * them.
 */
#include "meetings/meeting_service.h"

#include "data/dbaccessor.h"
#include "settings/uglobalvar.h"
#include "util/text.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

// The whole text must be a decimal number that fits an int: " 12 " gives 12, while "12a" and
// "3000000000" give nullopt. Zero and negative numbers pass, so this checks the form of an id, not
// that a meeting has it.
std::optional<int> meetingIdOf(const QString &text)
{
    const QString t = trimmed(text);
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const int id = t.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return id;
}

QString mobileSignInUrl(const QString &node, const QString &dataId, const QString &meetingId)
{
    // Each value is encoded here, so "&", "=", "#", "+", "%" and blanks stay inside their value.
    const auto encode = [](const QString &v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    QUrlQuery query;
    // QUrlQuery expects items already percent-encoded and keeps such sequences, so a dataId of
    // "A&B" goes in as "A%26B" and comes out of query() the same, not encoded twice.
    query.addQueryItem(QStringLiteral("dataid"), encode(dataId));
    query.addQueryItem(QStringLiteral("meetingid"), encode(meetingId));
    // The node address is the operator's own setting and goes in as written: a URL object would
    // lower-case its host name and drop one it cannot parse.
    return QStringLiteral("http://") + node + QStringLiteral("/mobile/postmobile.asq?") +
           query.query(QUrl::FullyEncoded);
}

// ---------------------------------------------------------------------------------------------------
// Meetings

std::unique_ptr<TMeetingList> MeetingService::list()
{
    return TMeetingList::ReadFromDB(dba_, Cond::all(), QStringLiteral("ID DESC"));
}

bool MeetingService::insert(const TMeeting &m)
{
    return dba_.ExecuteSql(
        QStringLiteral("INSERT INTO Meeting (Title, BeginTime, EndTime, Remark) VALUES (?, ?, ?, ?)"),
        {m.f_Title(), m.f_BeginTime(), m.f_EndTime(), m.f_Remark()});
}

// Shared end of the writes that name a meeting. The id is appended after the caller's binds, so
// the id's placeholder must be the last one in sql; update() relies on this with four values
// before it.
bool MeetingService::write(const QString &sql, QVariantList binds, const QString &meetingId)
{
    const auto id = meetingIdOf(meetingId);
    if (!id) return false;
    binds << *id;
    return dba_.ExecuteSql(sql, binds);
}

bool MeetingService::update(const QString &meetingId, const TMeeting &m)
{
    return write(QStringLiteral("UPDATE Meeting SET Title = ?, BeginTime = ?, EndTime = ?, Remark = ? WHERE ID = ?"),
                 {m.f_Title(), m.f_BeginTime(), m.f_EndTime(), m.f_Remark()}, meetingId);
}

bool MeetingService::remove(const QString &meetingId)
{
    return write(QStringLiteral("DELETE FROM Meeting WHERE ID = ?"), {}, meetingId);
}

bool MeetingService::setClosed(const QString &meetingId, bool closed)
{
    return write(QStringLiteral("UPDATE Meeting SET IsClose = ? WHERE ID = ?"), {closed ? 1 : 0}, meetingId);
}

bool MeetingService::undoSignIns(const QString &meetingId)
{
    return write(QStringLiteral("UPDATE Participants SET IsSign = 0, SignTime = NULL WHERE MeetingId = ?"), {},
                 meetingId);
}

// ---------------------------------------------------------------------------------------------------
// Participants
//
// Columns are read by name (the dataset ignores letter case, so PostgreSQL's lower-cased names match),
// never by their place in the SELECT.

bool ParticipantService::participants(const QString &meetingId, QList<MeetingParticipant> &out)
{
    // Cleared before the id is checked, so a failed call leaves an empty list and not the rows of
    // the meeting shown before.
    out.clear();
    const auto id = meetingIdOf(meetingId);
    if (!id) return false;
    Dataset ds;
    // The inner join drops a participant whose number has no Employee row, while addParticipants
    // reads Participants alone and still counts that person as present.
    if (!dba_.ReadDataset(QStringLiteral("SELECT Participants.EmpNo, Employee.Name, Employee.Company FROM Participants "
                                         "INNER JOIN Employee ON Participants.EmpNo = Employee.EmpNo "
                                         "AND Participants.MeetingId = ? ORDER BY Participants.EmpNo"),
                          {*id}, ds))
        return false;
    for (ds.first(); !ds.eof(); ds.next()) {
        MeetingParticipant p;
        p.empNo = ds.asString(QStringLiteral("EmpNo"));
        p.name = ds.asString(QStringLiteral("Name"));
        p.company = ds.asString(QStringLiteral("Company"));
        out.append(p);
    }
    return true;
}

bool ParticipantService::categories(QList<PersonCategory> &out)
{
    out.clear();
    Dataset ds;
    if (!dba_.ReadDataset(QStringLiteral("SELECT DepId, DepName FROM Department ORDER BY DepId"), ds)) return false;
    for (ds.first(); !ds.eof(); ds.next())
        out.append({ds.asString(QStringLiteral("DepId")), ds.asString(QStringLiteral("DepName"))});
    return true;
}

bool ParticipantService::persons(const QString &categoryCode, QList<ChooserPerson> &out)
{
    out.clear();
    QString sql = QStringLiteral("SELECT Employee.EmpNo, Employee.Name, Employee.Mobile, Department.DepName, "
                                 "Employee.Company FROM Employee "
                                 "LEFT JOIN Department ON Employee.DepId = Department.DepId");
    QVariantList binds;
    // Only a null code drops the filter; an empty code that is not null still filters. The bind is
    // added together with its placeholder, so the two stay in step.
    if (!categoryCode.isNull()) {
        sql += QStringLiteral(" WHERE Employee.DepId = ?");
        binds << categoryCode;
    }
    sql += QStringLiteral(" ORDER BY Employee.EmpNo");
    Dataset ds;
    if (!dba_.ReadDataset(sql, binds, ds)) return false;
    for (ds.first(); !ds.eof(); ds.next()) {
        ChooserPerson p;
        p.empNo = ds.asString(QStringLiteral("EmpNo"));
        p.name = ds.asString(QStringLiteral("Name"));
        p.category = ds.asString(QStringLiteral("DepName"));
        p.mobile = ds.asString(QStringLiteral("Mobile"));
        p.company = ds.asString(QStringLiteral("Company"));
        out.append(p);
    }
    return true;
}

// Works out the missing persons first and sends one INSERT for each as a single batch. With 1001
// already present, the numbers 1001, 1002, 1002 give one statement, Added and an inserted count of
// 1.
ParticipantService::AddOutcome ParticipantService::addParticipants(const QString &meetingId, const QStringList &empNos,
                                                                   int *inserted)
{
    if (inserted) *inserted = 0;
    const auto id = meetingIdOf(meetingId);
    if (!id) return AddOutcome::Failed;

    // The meeting's participants are read once; each person already among them (or listed twice) is
    // skipped.
    QSet<QString> seen;
    Dataset present;
    // A failed read does not end the call: seen stays empty and the condition inside each INSERT
    // does the check instead. An empty list skips the read and ends as AllPresent.
    if (!empNos.isEmpty() &&
        dba_.ReadDataset(QStringLiteral("SELECT EmpNo FROM Participants WHERE MeetingId = ?"), {*id}, present)) {
        for (present.first(); !present.eof(); present.next())
            if (!present.isNull(QStringLiteral("EmpNo"))) seen.insert(present.asString(QStringLiteral("EmpNo")));
    }
    QList<SqlStatement> batch;
    for (const QString &empNo : empNos) {
        if (seen.contains(empNo)) continue;
        seen.insert(empNo);
        // The condition keeps a person from being added twice when the participants could not be read.
        batch.append({QStringLiteral("INSERT INTO Participants (MeetingId, EmpNo) "
                                     "SELECT CAST(? AS integer), CAST(? AS varchar(50)) WHERE NOT EXISTS "
                                     "(SELECT 1 FROM Participants WHERE MeetingId = ? AND EmpNo = ?)"),
                      {*id, empNo, *id, empNo}});
    }
    if (batch.isEmpty()) return AddOutcome::AllPresent;
    if (!dba_.ExecuteBatchSql(batch)) return AddOutcome::Failed;
    // Counts the statements of the batch, one for each distinct number not found by the read
    // above, and is set only after the batch has succeeded.
    if (inserted) *inserted = static_cast<int>(batch.size());
    return AddOutcome::Added;
}

bool ParticipantService::deleteParticipants(const QString &meetingId, const QStringList &empNos)
{
    const auto id = meetingIdOf(meetingId);
    if (!id) return false;
    QList<SqlStatement> batch;
    for (const QString &empNo : empNos)
        batch.append({QStringLiteral("DELETE FROM Participants WHERE MeetingId = ? AND EmpNo = ?"), {*id, empNo}});
    // Reached only with a usable id, so an empty list succeeds for meeting "12" but fails for a
    // blank id.
    if (batch.isEmpty()) return true;
    return dba_.ExecuteBatchSql(batch);
}

// ---------------------------------------------------------------------------------------------------
// QR image export

QString QrExporter::folderFrom(const UGlobalvar &settings)
{
    return settings.deployString(QString::fromLatin1(FolderSetting), QDir::home().filePath(QStringLiteral("wximage")));
}

bool QrExporter::acceptableName(const QString &empNo)
{
    if (empNo.isEmpty() || empNo == QLatin1String(".") || empNo == QLatin1String("..")) return false;
    for (const QChar c : empNo) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || c == QLatin1Char('/') || c == QLatin1Char('\\')) return false;
        // The range test above stops at 0x7F; this one also catches the control characters from
        // 0x80 to 0x9F.
        if (c.category() == QChar::Other_Control) return false;
    }
    return true;
}

QrExporter::Result QrExporter::exportMeeting(const QString &meetingId)
{
    Result r;
    const auto id = meetingIdOf(meetingId);
    if (!id) return r;
    Dataset ds;
    if (!dba_.ReadDataset(QStringLiteral("SELECT Employee.EmpNo, Employee.QrCodeImg FROM Employee "
                                         "INNER JOIN Participants ON Participants.EmpNo = Employee.EmpNo "
                                         "AND Participants.MeetingId = ? ORDER BY Employee.EmpNo"),
                          {*id}, ds))
        return r;
    r.readOk = true;

    QDir dir(folder_);
    // An empty folder name is ruled out here because QDir would take it as the current directory.
    // When the folder cannot be used the loop still runs, so each image with an acceptable number
    // is counted as failed and the message can give a number.
    r.folderOk = !folder_.isEmpty() && dir.mkpath(QStringLiteral(".")) && QFileInfo(dir.absolutePath()).isDir();
    const QString base = QDir::cleanPath(dir.absolutePath());

    for (ds.first(); !ds.eof(); ds.next()) {
        const QByteArray bytes = ds.asBytes(QStringLiteral("QrCodeImg"));
        // Tested before the name, so a person without an image is only skipped, whatever the
        // number looks like, and does not turn the export into a failure.
        if (bytes.isEmpty()) {
            ++r.skipped;
            continue;
        }
        const QString empNo = ds.asString(QStringLiteral("EmpNo"));
        if (!acceptableName(empNo)) {
            ++r.refused;
            continue;
        }
        const QString path = QDir::cleanPath(base + QLatin1Char('/') + empNo + QStringLiteral(".jpg"));
        // Compares the parent of the finished path with the folder, both cleaned so that equal
        // folders have equal text. For "1001" in "/data/qr" the path is "/data/qr/1001.jpg" and
        // its parent matches.
        if (QDir::cleanPath(QFileInfo(path).absolutePath()) != base) {
            ++r.refused;
            continue;
        }
        // A link standing under that name would carry the write out of the folder.
        if (!r.folderOk || QFileInfo(path).isSymLink()) {
            ++r.failed;
            continue;
        }
        // QSaveFile writes to a temporary file and puts it under the final name in commit(), so a
        // short or failed write leaves an image exported earlier as it was.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
            ++r.failed;
            continue;
        }
        ++r.written;
    }
    return r;
}

QString QrExporter::message(const Result &r) const
{
    if (!r.readOk) return QStringLiteral("从服务器读取人员二维码失败，请检查应用服务器是否正常，稍后再试！");
    const QString shown = QDir::toNativeSeparators(folder_);
    // Refused and failed images are reported as one sum: 1 refused and 2 failed show 3. The folder
    // is joined on after arg(), so a "%1" in its name is not replaced.
    if (!r.ok())
        return QStringLiteral("导出人员二维码失败！有 %1 个二维码未能写入").arg(r.refused + r.failed) + shown +
               QStringLiteral("文件夹。");
    return QStringLiteral("导出人员二维码成功！在") + shown + QStringLiteral("文件夹里面。");
}
