/* A stand-in for the ID-card reader's vendor library, for tests and for trying the desks by hand
 * without a reader. It exports the nine reader functions and control functions that set what they
 * answer; every reader call is written to a ";"-joined log.
 *
 * Trying by hand: when TALLYO_STANDIN_CARD names a file, the reader is found on port 1001 and a read
 * takes the card from that file (UTF-8 "name<TAB>ID number[<TAB>photo path]"), then renames it to
 * "<file>.read" so the card is read once. No file: no card on the reader. */

#include <iconv.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

enum {
    RECORD_SIZE = 547,
    NAME_AT = 0,
    NAME_LEN = 32,
    NUMBER_AT = 148,
    NUMBER_LEN = 38,
    PHOTO_AT = 292,
    PHOTO_LEN = 255
};

static int32_t g_port = 1003;
static int32_t g_openResult = 0;
static int32_t g_readResult = 0;
static unsigned char g_record[RECORD_SIZE];
static char g_log[8192];

static void note(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

static void note(const char *fmt, ...)
{
    size_t used = strlen(g_log);
    if (used > 0 && used + 1 < sizeof g_log) {
        g_log[used++] = ';';
        g_log[used] = '\0';
    }
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(g_log + used, sizeof g_log - used, fmt, ap);
    va_end(ap);
}

static const char *cardFile(void)
{
    const char *f = getenv("TALLYO_STANDIN_CARD");
    return (f && *f) ? f : NULL;
}

/* Converts UTF-8 text to GBK into dst (at most cap bytes, no NUL added past cap). */
static void toGbk(const char *src, size_t len, unsigned char *dst, size_t cap)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == (iconv_t)-1) {
        memcpy(dst, src, len < cap ? len : cap);
        return;
    }
    char *in = (char *)src;
    char *out = (char *)dst;
    size_t inLeft = len;
    size_t outLeft = cap;
    while (inLeft > 0 && iconv(cd, &in, &inLeft, &out, &outLeft) == (size_t)-1) {
        if (outLeft == 0) break;
        ++in; /* a character GBK lacks: skip its byte */
        --inLeft;
    }
    iconv_close(cd);
}

/* Fills the record from the card file; 0 when a card was there. */
static int32_t readCardFile(unsigned char *record, const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f) return 1;
    char text[2048];
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = '\0';
    char *end = text + strcspn(text, "\r\n");
    *end = '\0';

    memset(record, 0, RECORD_SIZE);
    char *parts[3] = {text, NULL, NULL};
    for (int i = 1; i < 3; ++i) {
        char *tab = parts[i - 1] ? strchr(parts[i - 1], '\t') : NULL;
        if (!tab) break;
        *tab = '\0';
        parts[i] = tab + 1;
    }
    toGbk(parts[0], strlen(parts[0]), record + NAME_AT, NAME_LEN);
    if (parts[1]) toGbk(parts[1], strlen(parts[1]), record + NUMBER_AT, NUMBER_LEN);
    if (parts[2]) toGbk(parts[2], strlen(parts[2]), record + PHOTO_AT, PHOTO_LEN);

    char done[4096];
    snprintf(done, sizeof done, "%s.read", path);
    rename(path, done);
    return 0;
}

static int32_t fillRecord(unsigned char *record)
{
    const char *file = cardFile();
    if (file) return readCardFile(record, file);
    if (g_readResult == 0) memcpy(record, g_record, RECORD_SIZE);
    return g_readResult;
}

/* The reader functions. */

EXPORT int32_t Syn_FindUSBReader(void)
{
    note("Find");
    return cardFile() ? 1001 : g_port;
}

EXPORT int32_t Syn_OpenPort(int32_t port)
{
    note("Open(%d)", port);
    return g_openResult;
}

EXPORT int32_t Syn_SetMaxRFByte(int32_t port, int32_t bytes, int32_t wait)
{
    note("SetMaxRFByte(%d,%d,%d)", port, bytes, wait);
    return 0;
}

EXPORT int32_t Syn_StartFindIDCard(int32_t port, unsigned char *buffer, int32_t wait)
{
    note("StartFind(%d)", port);
    memset(buffer, 0x9f, 4);
    (void)wait;
    return 0;
}

EXPORT int32_t Syn_SelectIDCard(int32_t port, unsigned char *buffer, int32_t wait)
{
    note("Select(%d)", port);
    memset(buffer, 0x9f, 8);
    (void)wait;
    return 0;
}

EXPORT int32_t Syn_SetNationType(int32_t type)
{
    note("SetNationType(%d)", type);
    return 0;
}

EXPORT int32_t Syn_ReadFPMsg(int32_t port, int32_t wait, unsigned char *record, unsigned char *fingerprint)
{
    note("ReadFPMsg(%d,%d)", port, wait);
    memset(fingerprint, 0, 512);
    return fillRecord(record);
}

#ifndef STANDIN_WITHOUT_READMSG
EXPORT int32_t Syn_ReadMsg(int32_t port, int32_t wait, unsigned char *record)
{
    note("ReadMsg(%d,%d)", port, wait);
    return fillRecord(record);
}
#endif

EXPORT int32_t Syn_ClosePort(int32_t port)
{
    note("Close(%d)", port);
    return 0;
}

/* Control functions for tests. */

EXPORT void Standin_Reset(void)
{
    g_port = 1003;
    g_openResult = 0;
    g_readResult = 0;
    memset(g_record, 0, sizeof g_record);
    g_log[0] = '\0';
}

EXPORT void Standin_SetPort(int32_t port)
{
    g_port = port;
}
EXPORT void Standin_SetOpenResult(int32_t result)
{
    g_openResult = result;
}
EXPORT void Standin_SetReadResult(int32_t result)
{
    g_readResult = result;
}

EXPORT void Standin_SetRecord(const unsigned char *bytes, int32_t size)
{
    memset(g_record, 0, sizeof g_record);
    if (size > 0) memcpy(g_record, bytes, (size_t)size < sizeof g_record ? (size_t)size : sizeof g_record);
}

EXPORT const char *Standin_CallLog(void)
{
    return g_log;
}
