#pragma once

// Inside of a RAR layer handle: the 7-Zip library's archive object for the
// headers, libarchive's reader for the data, and the state of one walk.

#include "platform/CString.h"
#include "platform/SafePath.h"
#include "veskzipadd/rar/RarLayer.h"
#include "veskzipadd/sevenzip/ComObject.h"
#include "veskzipadd/sevenzip/SevenZipLibrary.h"

#include <clocale>
#include <string>
#include <vector>

struct archive;
struct archive_entry;

namespace Rar {

// Both libraries convert names through the thread's locale (the 7-Zip
// library names stored without Unicode, libarchive every name): UTF-8 while
// they run, whatever the host set.
class CUtf8Locale
{
public:
    CUtf8Locale()
    {
        static const locale_t utf8 = ::newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8)
            m_previous = ::uselocale(utf8);
    }
    ~CUtf8Locale()
    {
        if (m_previous)
            ::uselocale(m_previous);
    }
    CUtf8Locale(const CUtf8Locale&) = delete;
    CUtf8Locale& operator=(const CUtf8Locale&) = delete;

private:
    locale_t m_previous = nullptr;
};

struct CRarHandle
{
    ~CRarHandle();

    // Headers.
    SevenZip::CComPtr<SevenZip::IInArchive> pArchive;
    const SevenZip::CLibrary* pLibrary = nullptr;
    std::uint32_t nItems = 0;
    std::uint32_t nNext = 0;     // index of the next header to read
    bool bCurrent = false;       // a header was read and not yet processed
    RARHEADERDATAEX current;     // that header
    bool bCurrentHasCRC = false; // the header carries a CRC (RAR 5 may carry a hash instead)
    std::vector<CString> volumes;
    std::vector<FILESTATUS> volumeStatus; // as found at the open
    CString strDamage; // what the open met behind the last header it read; empty when none

    // Data, opened on the first extraction.
    struct archive* pData = nullptr;
    struct archive_entry* pDataEntry = nullptr; // read and not yet matched to a header
    bool bDataFailed = false;                   // libarchive can read no further
    CString strDataError;
    CSafeWriteFolder writeFolder; // folder of the last file written
    mode_t umask = GetProcessUmask();

    RARCALLBACK pCallback = nullptr;
    LPARAM userData = 0;
    std::string password;
    CString strError;

    int Fail(int code, const CString& text)
    {
        strError = text;
        return code;
    }
};

// The current file's data written below destPath at destName.
int ExtractCurrentFile(CRarHandle& handle, const CString& destPath, const CString& destName);
// Ends libarchive's walk.
void CloseData(CRarHandle& handle);

} // namespace Rar
