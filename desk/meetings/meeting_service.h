#pragma once
// Meetings and their participants, without widgets: the reads and writes of the meeting screen, its
// participant chooser and the QR image export.
//
// A meeting id comes from the screen as text. It is bound as an integer; text that is empty or not a
// whole number sends nothing and the operation reports failure.

#include "records/entity_meeting.h"
#include "records/person_category.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class DBAccessor;
class UGlobalvar;

// The meeting id in text as an integer; nullopt when the text (trimmed) is empty or not a whole number.
std::optional<int> meetingIdOf(const QString &text);

// The mobile sign-in address of a meeting:
// "http://<node>/mobile/postmobile.asq?dataid=<dataId>&meetingid=<meetingId>", the two values
// percent-encoded where they hold characters that would change the address ("&", "#", blanks).
QString mobileSignInUrl(const QString &node, const QString &dataId, const QString &meetingId);

class MeetingService {
public:
    explicit MeetingService(DBAccessor &dba) : dba_(dba) {}

    // Every meeting, highest id first; nullptr when the read fails.
    std::unique_ptr<TMeetingList> list();
    // Inserts Title, BeginTime, EndTime and Remark of m; the id and the flags are the database's.
    bool insert(const TMeeting &m);
    // Sets Title, BeginTime, EndTime and Remark of the meeting with that id.
    bool update(const QString &meetingId, const TMeeting &m);
    // Deletes the meeting row only; its participant rows stay.
    bool remove(const QString &meetingId);
    // Sets IsClose to 1 (closed) or 0 (open).
    bool setClosed(const QString &meetingId, bool closed);
    // Clears IsSign and SignTime of every participant of that meeting.
    bool undoSignIns(const QString &meetingId);

private:
    bool write(const QString &sql, QVariantList binds, const QString &meetingId);

    DBAccessor &dba_;
};

struct MeetingParticipant {
    QString empNo;
    QString name;
    QString company;
};

struct ChooserPerson {
    QString empNo;
    QString name;
    QString category;  // name of the person's category, empty when that row is missing
    QString mobile;
    QString company;
};

// Which persons take part in a meeting (adding and removing Participants rows) and the lists the meeting
// screen and its chooser show. A participant's sign-in at the desks is ParticipantStore's
// (signin/participant_store.h): those writes are per person and conditional on the state they expect, so
// racing desks cannot both win. The two share no statement, so each stays with its screen.
class ParticipantService {
public:
    enum class AddOutcome {
        Added,       // at least one new participant was written
        AllPresent,  // nothing checked, or every checked person is a participant already
        Failed,      // the write failed (nothing was added) or the meeting id is unusable
    };

    explicit ParticipantService(DBAccessor &dba) : dba_(dba) {}

    // The participants of a meeting ordered by number; false when the read fails or the id is unusable.
    bool participants(const QString &meetingId, QList<MeetingParticipant> &out);
    // Person categories ordered by code.
    bool categories(QList<PersonCategory> &out);
    // Persons for the chooser ordered by number: every person when categoryCode is null, else those of
    // that category. A person whose category row is missing is still listed (with an empty category).
    bool persons(const QString &categoryCode, QList<ChooserPerson> &out);
    // Adds the persons not yet participants, in one transaction. inserted (optional) gets the number
    // of persons that were found missing and written.
    AddOutcome addParticipants(const QString &meetingId, const QStringList &empNos, int *inserted = nullptr);
    // Deletes those participants in one transaction. An empty list sends nothing and succeeds.
    bool deleteParticipants(const QString &meetingId, const QStringList &empNos);

private:
    DBAccessor &dba_;
};

// Writes the QR images of a meeting's participants as "<EmpNo>.jpg" files into one folder.
class QrExporter {
public:
    struct Result {
        bool readOk = false;  // the images could be read
        bool folderOk = false;
        int written = 0;
        int refused = 0;  // person numbers that cannot be a file name in the folder
        int failed = 0;   // files that could not be written
        int skipped = 0;  // persons without an image
        bool ok() const { return readOk && folderOk && refused == 0 && failed == 0; }
    };

    // Deployment setting naming the folder; by default "wximage" in the user's home.
    static constexpr const char *FolderSetting = "QrExportFolder";
    static QString folderFrom(const UGlobalvar &settings);

    QrExporter(DBAccessor &dba, const QString &folder) : dba_(dba), folder_(folder) {}
    const QString &folder() const { return folder_; }

    // False for a number that cannot name a file directly inside the folder: empty, "." or "..",
    // or holding "/", "\", NUL or another control character.
    static bool acceptableName(const QString &empNo);

    Result exportMeeting(const QString &meetingId);
    // The message that reports r (the read failure, the failure count or the success).
    QString message(const Result &r) const;

private:
    DBAccessor &dba_;
    QString folder_;
};
