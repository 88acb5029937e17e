#pragma once
// GUI-free pieces of the code sign-in desk: the per-category totals panel (height and text), the page
// buttons (the page size and count are util::RowsPerPage and util::pageCount), the display filter
// choices and the reading of a person's picture.

#include "signin/participant_store.h"
#include "util/paging.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace SignPanel {

// One category's line of the per-category totals.
struct CategoryCount {
    QString name;      // DepName
    int total = 0;     // participants of the meeting in this category
    int signedIn = 0;  // of them signed in
};

// Height in pixels of the per-category totals panel for `count` categories: two categories a line,
// 30 pixels a line, at least one line.
int categoryPanelHeight(int count);

// Text of the per-category totals panel: two categories a line, an empty line between lines. A name
// shorter than 8 characters is padded with two spaces for every missing character.
QString categoryPanelText(const QList<CategoryCount> &counts);

// The page buttons and the page they lead to, as every paged list has them.
using util::movePage;
using util::PageMove;

// Captions of the choices: "显示全部", "只显示签到", "只显示未签到".
QStringList filterCaptions();
// The choice of "显示内容" at a radio index (anything outside 0..2 reads as All).
SignFilter filterAt(int index);

// What a picture column of the looked-up person gives the photo or QR box.
struct Picture {
    QImage image;     // null: the box is emptied
    QString caption;  // caption of the box's panel: empty with a picture, "无照片" without
};
// Reads a stored picture: a blob that decodes gives its image and an empty caption; an empty blob or
// one that does not decode gives no image and "无照片".
Picture readPicture(const QByteArray &blob);

// Text of the sign-in time cell of the list: "yyyy-MM-dd HH:mm:ss" for a signed row, empty otherwise.
// The stored time may come as a date-time or as text; text that does not read as a time is shown as is.
QString signTimeCell(bool isSigned, const QVariant &storedTime);

}  // namespace SignPanel
