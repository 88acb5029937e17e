#pragma once
// The card record the reader library fills: 547 bytes, packed, each field a byte array of GBK text
// that ends at its first NUL or at the array's end.

#include "idcard/card_reader.h"

#include <QByteArray>

#include <cstddef>

namespace idcard {

#pragma pack(push, 1)
struct IdCardRecord {
    unsigned char name[32];
    unsigned char sex[6];
    unsigned char nation[20];
    unsigned char born[18];
    unsigned char address[72];
    unsigned char IDcardno[38];
    unsigned char grantdept[32];
    unsigned char UserLifeBegin[18];
    unsigned char UserLifeEnd[18];
    unsigned char reserved[38];
    unsigned char PhotoFileName[255];
};
#pragma pack(pop)

static_assert(sizeof(IdCardRecord) == 547);
static_assert(offsetof(IdCardRecord, sex) == 32);
static_assert(offsetof(IdCardRecord, nation) == 38);
static_assert(offsetof(IdCardRecord, born) == 58);
static_assert(offsetof(IdCardRecord, address) == 76);
static_assert(offsetof(IdCardRecord, IDcardno) == 148);
static_assert(offsetof(IdCardRecord, grantdept) == 186);
static_assert(offsetof(IdCardRecord, UserLifeBegin) == 218);
static_assert(offsetof(IdCardRecord, UserLifeEnd) == 236);
static_assert(offsetof(IdCardRecord, reserved) == 254);
static_assert(offsetof(IdCardRecord, PhotoFileName) == 292);

// Decodes the record in bytes (its first 547 bytes; a shorter buffer reads as if padded with NULs).
IdCardData parseCardRecord(const QByteArray &bytes);

}  // namespace idcard
