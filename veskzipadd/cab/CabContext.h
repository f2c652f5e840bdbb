#pragma once

// What the cabinet reader keeps beside its public state: the copy-pass
// context, and what makes a repeated scan of an unchanged file free.

#include "platform/CString.h"
#include "veskzipadd/cab/CabinetFdi.h"

#include <cstdint>
#include <sys/types.h>
#include <unordered_map>

// Texts both halves of the reader (listing and extraction) give.
constexpr const wchar_t* kCabErrorOpeningFile = L"(Error opening file.)";
constexpr const wchar_t* kCabErrorNotOpen = L"(No cabinet is open.)";
constexpr const wchar_t* kCabErrorNoItem = L"(No file is current.)";
constexpr const wchar_t* kCabErrorNotFound = L"(The file was not found in the cabinet.)";

struct CABCONTEXT
{
    HFDI hfdi = nullptr;
    ERF erf;
    FDICABINETINFO cabInfo;
    std::int64_t nCabinetOffset = 0; // where the cabinet starts in its file (behind a program stub)

    // The file the item list was scanned from; a scan of the same unchanged
    // file gives the same list.
    bool bScanValid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t nModifiedNs = 0;
    std::int64_t nChangedNs = 0;

    // Lower-case path -> first item of that path, made on the first lookup.
    bool bLookupBuilt = false;
    std::unordered_map<CString, int> lookup;

    ~CABCONTEXT()
    {
        if (hfdi)
            FDIDestroy(hfdi);
    }
};
