#pragma once
// The resident ID-card reader as the desks, the person editor and the person list use it: load the
// vendor library, find the reader, read one card. The program reads through the vendor library
// (IdCardApi); tests plug in a fake. Every call runs on the GUI thread.

#include <QString>

namespace idcard {

// The fields of one card, decoded from the card record (GBK; invalid bytes become U+FFFD).
struct IdCardData {
    QString name;
    QString sex;
    QString nation;
    QString born;
    QString address;
    QString idCardNo;
    QString grantDept;
    QString userLifeBegin;
    QString userLifeEnd;
    QString reserved;
    QString photoFileName;  // the card photo file the library wrote (reads with the photo only)
};

enum class ReadKind {
    WithPhoto,  // the editor and the desk: Syn_SetNationType(1), then Syn_ReadFPMsg
    Basic,      // the list: Syn_ReadMsg
};

struct CardRead {
    enum class Status { Ok, OpenFailed, ReadFailed };
    Status status = Status::ReadFailed;
    IdCardData data;  // Ok only
};

class CardReader {
public:
    virtual ~CardReader() = default;
    // Loads the library once (later calls answer at once); false: not loaded, which counts as no reader.
    virtual bool load() = 0;
    // The reader's port; 0 when there is no reader or the library is not loaded.
    virtual int find() = 0;
    // One read on port (a negative port counts as 0): open, read, close.
    virtual CardRead read(int port, ReadKind kind) = 0;
};

}  // namespace idcard
