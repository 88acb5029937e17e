/* Pyxora: driver for the TX904 USB video code reader.
 *
 * A host loads libpyxora.so, hands it a token (GetAppHandle), switches the wanted decoders on and
 * starts the reader (StartDevice). Every decoded symbol then arrives as message 0x7B in the token's
 * queue (PyxGetMessage, or wait on PyxMessageFd) and in GetDecodeString. Every export may be called
 * from any thread, in any order. */
#ifndef PYXORA_H
#define PYXORA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define PYX_API __attribute__((visibility("default")))
#else
#define PYX_API
#endif

/* The host's token: any non-zero value the host chooses. Messages for token 0 are dropped. */
typedef intptr_t PyxHwnd;

/* A decoded symbol: wParam is the address of a NUL-terminated copy of the text (free it with
 * PyxFreeText), lParam its length in bytes up to the first NUL. wParam is 0 for a symbol reported
 * without text. */
#define PYX_DECODE_NOTIFY 0x7B
/* The reader was not found by StartDevice; wParam and lParam are 0. */
#define PYX_DEVICE_MISSING 0x7C

typedef struct PyxMsg {
    PyxHwnd hwnd;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
} PyxMsg;

/* Receives the library's notices ("设备已启动!", "设备初始化失败!", "没有找到TX904识读设备!") as UTF-8 on
 * the thread that caused them, with no library lock held. */
typedef void (*PyxNoticeFn)(PyxHwnd owner, const char* utf8_text, void* user);

PYX_API PyxHwnd GetAppHandle(PyxHwnd hwnd);
PYX_API int32_t GetDevice(void);
PYX_API uint8_t StartDevice(void);
PYX_API void ReleaseDevice(void);
PYX_API void ReleaseLostDevice(void);
PYX_API int32_t SetLed(int32_t on);
PYX_API int32_t SetBeep(int32_t on);
PYX_API void SoundLong(void);
PYX_API int32_t setQRable(int32_t on);
PYX_API int32_t setDMable(int32_t on);
PYX_API int32_t setHXable(int32_t on);
PYX_API int32_t setBarcode(int32_t on);
PYX_API int32_t SetBeepTime(int32_t ms);
PYX_API int32_t SetDeodeTime(int32_t ms);
/* buffer: at least 2000 bytes. A NULL buffer is ignored. */
PYX_API void GetDecodeString(char* buffer);

/* 1 a message was taken, 0 none within timeout_ms (-1 waits forever), -5 bad argument. */
PYX_API int32_t PyxGetMessage(PyxHwnd hwnd, PyxMsg* msg, int32_t timeout_ms);
/* An eventfd that is readable while the token's queue holds messages; -1 for token 0. */
PYX_API int32_t PyxMessageFd(PyxHwnd hwnd);
PYX_API void PyxFreeText(void* text);
/* NULL restores the default: one line on stderr per notice. */
PYX_API void PyxSetNoticeHandler(PyxNoticeFn fn, void* user);

#ifdef __cplusplus
}
#endif

#endif
