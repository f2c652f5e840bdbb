#pragma once

// A small RAR layer with the calls the RAR reader makes: open with an open
// record, read the next file header, process the current file (skip it, or
// extract it), a callback for volumes, data and passwords, a password, close.
// The headers come from the 7-Zip library's Rar and Rar5 handlers, the file
// data from libarchive (formats rar and rar5), which walks the same volumes
// in step with the headers; a file is found there by its path.
//
// Neither library decodes RAR encryption: an archive whose headers are
// encrypted does not open (ERAR_MISSING_PASSWORD, flag RAR_ARCHIVE_ENCRYPTED),
// and an encrypted file is never extracted (ERAR_ENCRYPTION_UNSUPPORTED).

#include "platform/CString.h"
#include "platform/Types.h"

#include <cstdint>

namespace Rar {

// Results of the calls.
enum : int {
    ERAR_SUCCESS = 0,
    ERAR_END_ARCHIVE = 10,
    ERAR_NO_MEMORY = 11,
    ERAR_BAD_DATA = 12,
    ERAR_BAD_ARCHIVE = 13,
    ERAR_UNKNOWN_FORMAT = 14,
    ERAR_EOPEN = 15,
    ERAR_ECREATE = 16,
    ERAR_ECLOSE = 17,
    ERAR_EREAD = 18,
    ERAR_EWRITE = 19,
    ERAR_UNKNOWN = 21,
    ERAR_MISSING_PASSWORD = 22,
    ERAR_BAD_PASSWORD = 24,
    // Of this layer: the file is encrypted, which nothing here can decode.
    ERAR_ENCRYPTION_UNSUPPORTED = 30,
    // Of this layer: the callback asked to stop.
    ERAR_STOPPED = 31,
};

// Archive flags of the open record.
enum : DWORD { RAR_ARCHIVE_ENCRYPTED = 0x80 };

// File header flags.
enum : DWORD {
    RHDF_SPLITBEFORE = 0x01, // continued from the previous volume
    RHDF_SPLITAFTER = 0x02,  // continues in the next volume, which is missing
    RHDF_ENCRYPTED = 0x04,
    RHDF_DIRECTORY = 0x20,
};

// Operations of RARProcessFileW.
enum : int { RAR_SKIP = 0, RAR_EXTRACT = 2 };

// Messages of the callback.
enum : UINT {
    UCM_CHANGEVOLUME = 0,  // p1: the volume's name (const wchar_t*), p2: 0 missing, 1 found
    UCM_PROCESSDATA = 1,   // p2: bytes just unpacked
    UCM_NEEDPASSWORD = 2,  // p1: buffer (char*), p2: its size
};
// 0 continues, -1 stops.
using RARCALLBACK = int (*)(UINT message, LPARAM userData, LPARAM p1, LPARAM p2);

struct RAROPENARCHIVEDATAEX
{
    CString strArcName;  // the archive, or its first volume
    UINT nOpenMode = 1;  // 1: for extraction (the only mode)
    UINT nOpenResult = 0;
    DWORD dwFlags = 0;   // RAR_ARCHIVE_ENCRYPTED
};

struct RARHEADERDATAEX
{
    CString strFileName; // path in the archive, "/" separators, no trailing "/"
    DWORD dwFlags = 0;   // RHDF_*
    DWORD dwPackSize = 0, dwPackSizeHigh = 0;
    DWORD dwUnpSize = 0, dwUnpSizeHigh = 0;
    DWORD dwFileCRC = 0;
    DWORD dwFileTime = 0;   // local DOS date (high half) and time (low half)
    DWORD dwUnpVer = 0;     // not given by the handlers: 0
    DWORD dwMethod = 0;     // 0x30 stored ... 0x35 best
    DWORD dwFileAttr = 0;   // Windows attributes; a Unix mode in the high half with 0x8000
    std::int64_t nModified = 0; // seconds since 1970 UTC (0 when none)
};

struct CRarHandle;
using HANDLE = CRarHandle*;

// Opens the archive and the volumes that follow it; null when the archive
// cannot be opened, with the reason in nOpenResult and RARGetErrorText.
HANDLE RAROpenArchiveEx(RAROPENARCHIVEDATAEX& data, CString* error = nullptr);
// Starts the handle again at the first header, as a new open would, when
// no volume changed on disk since the open (same file, size and time);
// false when one did and the archive must be opened anew.
bool RARRewindArchive(HANDLE handle);
// Closes and frees the handle; ERAR_ECLOSE when closing failed.
int RARCloseArchive(HANDLE handle);
// The next file header; ERAR_END_ARCHIVE after the last one.
int RARReadHeaderEx(HANDLE handle, RARHEADERDATAEX& header);
// RAR_SKIP: passes over the current file. RAR_EXTRACT: writes it to
// destName below destPath (destName a cleaned relative path whose folders
// exist; nothing followed through a link), under a temporary name when the
// name is taken, renamed over it once complete; a failed or stopped file
// leaves nothing behind. Checks the data's length and CRC against the header.
int RARProcessFileW(HANDLE handle, int operation, const CString& destPath, const CString& destName);
void RARSetCallback(HANDLE handle, RARCALLBACK callback, LPARAM userData);
// Kept for the archive; nothing here decodes RAR encryption with it.
void RARSetPassword(HANDLE handle, const char* password);
// A detailed text of the last failure of the handle, in parentheses.
CString RARGetErrorText(HANDLE handle);
// What the open met behind the last header it could read (an archive that
// ends early, a damaged header), in words that follow a colon; empty when
// the archive is whole.
CString RARGetDamage(HANDLE handle);

} // namespace Rar
