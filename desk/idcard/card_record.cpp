/*
 * Copies the raw bytes into a zeroed packed record, then decodes each fixed-width GBK array into
 * its own string.
 */
#include "idcard/card_record.h"

#include "util/text.h"

#include <algorithm>
#include <cstring>

namespace idcard {

namespace {

template<std::size_t N>
QString field(const unsigned char (&bytes)[N])
{
    // A full array holds no NUL: 32 name bytes give length 32, without running on into sex.
    const void *nul = std::memchr(bytes, 0, N);
    const std::size_t len = nul ? static_cast<std::size_t>(static_cast<const unsigned char *>(nul) - bytes) : N;
    return Gbk::decode(QByteArray(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(len)));
}

}  // namespace

IdCardData parseCardRecord(const QByteArray &bytes)
{
    IdCardRecord r;
    std::memset(&r, 0, sizeof r);
    // With 100 bytes, only those are copied; IDcardno at offset 148 stays zeroed and gets length
    // 0.
    std::memcpy(&r, bytes.constData(), std::min<std::size_t>(sizeof r, static_cast<std::size_t>(bytes.size())));
    IdCardData d;
    d.name = field(r.name);
    d.sex = field(r.sex);
    d.nation = field(r.nation);
    d.born = field(r.born);
    d.address = field(r.address);
    d.idCardNo = field(r.IDcardno);
    d.grantDept = field(r.grantdept);
    d.userLifeBegin = field(r.UserLifeBegin);
    d.userLifeEnd = field(r.UserLifeEnd);
    d.reserved = field(r.reserved);
    d.photoFileName = field(r.PhotoFileName);
    return d;
}

}  // namespace idcard
