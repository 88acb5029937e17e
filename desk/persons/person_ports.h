#pragma once
// What the screens of the person register reach outside the database: the ID-card reader, the badge
// printer, the picture-file chooser, the camera, the beep, and the dialogs one screen opens from another.
// The program plugs in what it has (a port left null means the device or feature is not there); tests
// plug in fakes, so no test waits on a modal dialog or a device.

#include <QString>

#include <functional>

class AppContext;
class CameraSource;
class Feedback;
class QWidget;

// One read of the ID-card reader.
struct IdCardRead {
    enum class Status {
        NoReader,    // no reader is attached (or no reader library is plugged in)
        OpenFailed,  // a reader is there but its port did not open
        ReadFailed,  // the port opened but no card could be read
        Ok,
    };
    Status status = Status::NoReader;
    QString name;       // the card holder's name
    QString number;     // the ID-card number
    QString photoPath;  // picture file the reader wrote for the card's photo (empty without one)
};

class IdCardSource {
public:
    virtual ~IdCardSource() = default;
    // Reads the card on the reader; withPhoto also asks for the card's photo file.
    virtual IdCardRead read(bool withPhoto) = 0;
};

// Prints the badge of one person (the badge dialog of the printing feature, opened over parent).
class BadgePrinter {
public:
    virtual ~BadgePrinter() = default;
    virtual void print(const QString &empNo, QWidget *parent) = 0;
};

// The person editor's modes.
enum class PersonEditorMode {
    Add = 0,        // a new person from the person list
    Edit = 1,       // the person empNo
    AddAtDesk = 3,  // a new person at a sign-in desk, signed in to meetingId at once
};

struct PersonEditorRequest {
    PersonEditorMode mode = PersonEditorMode::Add;
    QString empNo;      // Edit: the person to edit
    int meetingId = 0;  // AddAtDesk: the desk's meeting (0: the desk never started one)
};

// Opens the chooser for a picture file over parent; an empty path when the operator cancels.
using PictureFileChooser = std::function<QString(QWidget *parent)>;
// Runs the person editor modally; true when it saved at least once.
using PersonEditorRunner = std::function<bool(AppContext &, QWidget *parent, const PersonEditorRequest &)>;
// Runs the dialog of the persons' own fields modally.
using CustomFieldDialogRunner = std::function<void(AppContext &, QWidget *parent)>;

struct PersonPorts {
    IdCardSource *idCard = nullptr;       // null: no reader
    BadgePrinter *badge = nullptr;        // null: badge printing not installed
    CameraSource *camera = nullptr;       // null: the portrait dialog's own camera
    Feedback *feedback = nullptr;         // the beep before a card read; null: silent
    PictureFileChooser chooseFile;        // empty: a QFileDialog
    PersonEditorRunner editor;            // empty: the real editor
    CustomFieldDialogRunner fieldDialog;  // empty: the real dialog
};
