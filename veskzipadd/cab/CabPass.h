#pragma once

// One extraction pass of the cabinet reader: what it selects, where it
// writes, and the target being written.

#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/SafePath.h"
#include "veskzipadd/cab/CabinetFdi.h"
#include "veskzipcore/common/EntryFileWriting.h"

#include <cstdint>
#include <functional>
#include <vector>

class CCabUnpacker;
class CCabItemInfo;

struct CABPASS
{
    enum MODE { OneItem = 1, Folder = 2, Cabinet = 3 };

    CCabUnpacker* pReader = nullptr;
    MODE nMode = OneItem;
    int nWantedItem = -1;     // OneItem: the item's position
    CString strWantedRelative; // OneItem: its path below the destination
    // Folder and Cabinet: whether an item belongs to the batch and its path
    // below the destination.
    std::function<bool(const CCabItemInfo&, CString&)> select;
    CString strDestination;

    CSafeWriteFolder folder; // folder of the target being written
    // The target being written (open while its data comes).
    CEntryFileWriter writer;
    CString strFullPath; // the target's full path
    CString strEntry;    // the item whose data is being written (empty between items)
    std::vector<unsigned char> buffer; // data waiting for a 256 KiB write
    std::size_t nFill = 0;
    std::uint64_t qwWritten = 0;
    std::uint32_t dwEntrySize = 0;

    bool bHandled = false; // an item belonged to the pass
    bool bWrote = false;   // a file was written or a folder made
    bool bFailed = false;  // an item failed other than by No
    CString strFirstError;
    CString strPassError; // why the pass itself was ended early

    // The notifications of the pass (pv is the CABPASS).
    static std::intptr_t FDICallback_Extract(FDINOTIFICATIONTYPE type, FDINOTIFICATION* note);
    // COPY_FILE: prepares the target; the handle to write it to, 0 to skip
    // the file, -1 to end the pass.
    std::intptr_t CopyFile(const FDINOTIFICATION& note);
    // CLOSE_FILE_INFO: the rest is written, time and attributes set, and the
    // target takes its name.
    std::intptr_t CloseFile(const FDINOTIFICATION& note);
    // The data of the file being written (pv is the CABPASS).
    static int FDIWrite(void* pv, std::intptr_t hf, const void* buffer, unsigned count);
};
