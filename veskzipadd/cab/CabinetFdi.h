#pragma once

// A small file-decompression interface over libmspack's cabinet
// decompressor: a context (FDICreate/FDIDestroy), the cabinet test
// (FDIIsCabinet) and the copy pass (FDICopy), which tells its caller about
// every file of one cabinet through one notification each and hands the data
// of the files the caller wants to the context's write callback. Nothing is
// printed; nothing is process-wide, so several contexts live side by side.
// Names and paths are bytes: a cabinet's names as stored, file paths as the
// file system takes them.

#include <cstdint>

// Notifications of a copy pass, in this order: CABINET_INFO; ENUMERATE;
// for every file of the cabinet's file table PARTIAL_FILE (a file continued
// from an earlier cabinet, never written from this one) or COPY_FILE, then,
// when a handle was given for it, NEXT_CABINET for each further cabinet its
// data needs and CLOSE_FILE_INFO once the data is complete; ENUMERATE again
// after the last file.
enum FDINOTIFICATIONTYPE : int {
    fdintCABINET_INFO = 0,    // psz1 next cabinet's name, psz2 its disk, psz3 the cabinet's folder; setID, iCabinet
    fdintPARTIAL_FILE = 1,    // psz1 name, psz2 previous cabinet's name, psz3 its disk; iFile
    fdintCOPY_FILE = 2,       // psz1 name, cb size, date, time, attribs, iFolder, iFile
    fdintCLOSE_FILE_INFO = 3, // psz1 name, hf, date, time, attribs, iFile
    fdintNEXT_CABINET = 4,    // psz1 next cabinet's bare file name, psz2 its disk, psz3 the folder it is looked for in
    fdintENUMERATE = 5,       // before the first file and after the last
};

// Answers: COPY_FILE a handle (not 0, not -1) to write the file to, 0 to skip
// it, -1 to abort; CLOSE_FILE_INFO 1 to go on; the others 0 to go on. Any
// other answer aborts the pass (FDIERROR_USER_ABORT). When the pass ends
// early, a handle given for a file whose CLOSE_FILE_INFO did not come is the
// caller's to clean up.
struct FDINOTIFICATION
{
    std::uint32_t cb = 0;
    const char* psz1 = nullptr;
    const char* psz2 = nullptr;
    const char* psz3 = nullptr;
    void* pv = nullptr; // the caller's pointer given to FDICopy
    std::intptr_t hf = 0;
    std::uint16_t date = 0;    // DOS date
    std::uint16_t time = 0;    // DOS time
    std::uint16_t attribs = 0; // the cabinet's attribute word (0x80: the name is UTF-8)
    std::uint16_t setID = 0;
    std::uint16_t iCabinet = 0;
    std::uint16_t iFolder = 0;
    std::uint32_t iFile = 0; // position in the cabinet's file table
};

using PFNFDINOTIFY = std::intptr_t (*)(FDINOTIFICATIONTYPE type, FDINOTIFICATION* notification);
// Data of a file being copied to the handle hf; returns count, or -1 to
// abort the pass (FDIERROR_TARGET_FILE).
using PFNFDIWRITE = int (*)(void* pv, std::intptr_t hf, const void* buffer, unsigned count);

enum FDIERROR : int {
    FDIERROR_NONE = 0,
    FDIERROR_CABINET_NOT_FOUND = 1,
    FDIERROR_NOT_A_CABINET = 2,
    FDIERROR_UNKNOWN_CABINET_VERSION = 3,
    FDIERROR_CORRUPT_CABINET = 4,
    FDIERROR_ALLOC_FAIL = 5,
    FDIERROR_BAD_COMPR_TYPE = 6,
    FDIERROR_MDI_FAIL = 7,
    FDIERROR_TARGET_FILE = 8,
    FDIERROR_RESERVE_MISMATCH = 9,
    FDIERROR_WRONG_CABINET = 10,
    FDIERROR_USER_ABORT = 11,
};

// The error of the last failed call of a context.
struct ERF
{
    int erfOper = FDIERROR_NONE; // an FDIERROR
    int erfType = 0;             // libmspack's error code
    bool fError = false;
};

struct FDICABINETINFO
{
    std::uint32_t cbCabinet = 0;
    std::uint16_t cFolders = 0;
    std::uint16_t cFiles = 0;
    std::uint16_t setID = 0;
    std::uint16_t iCabinet = 0;
    bool fReserve = false;
    bool hasprev = false;
    bool hasnext = false;
};

struct FDICONTEXT;
using HFDI = FDICONTEXT*;

// A context whose copy passes write through pfnwrite and report errors in
// perf (borrowed; it must outlive the context). Null when libmspack cannot
// be used here.
HFDI FDICreate(PFNFDIWRITE pfnwrite, ERF* perf);
// Whether the open descriptor (read from its start; its position is not
// used) holds a cabinet at offset 0 or, failing that, further in (behind the
// program stub of a self-extracting file): the first one a search of the
// whole file finds. Fills info, and offset (when given) with where the
// cabinet starts in the file.
bool FDIIsCabinet(HFDI hfdi, int fd, FDICABINETINFO* info, std::int64_t* offset = nullptr);
// One pass over the cabinet cabinetPath + cabinetName (cabinetPath ends with
// "/"), which starts cabinetOffset bytes into its file. A cabinet that
// continues is looked for in cabinetPath under the bare file name it gives,
// never under a path it gives, and starts at its file's first byte. True when
// the pass ran to its end.
bool FDICopy(HFDI hfdi, const char* cabinetName, const char* cabinetPath, int flags, PFNFDINOTIFY pfnfdin,
             void* pvUser, std::int64_t cabinetOffset = 0);
bool FDIDestroy(HFDI hfdi);

// The bare file name of a cabinet named in a cabinet header (after its last
// "\" or "/"); empty when nothing usable is left ("", ".", "..").
const char* FdiBareCabinetName(const char* name);
