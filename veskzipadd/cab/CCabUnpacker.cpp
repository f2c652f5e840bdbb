// The cabinet reader: open, scan, walk, records and information texts.
#include "veskzipadd/cab/CCabUnpacker.h"

#include "platform/CTime.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "veskzipadd/cab/CabContext.h"
#include "veskzipadd/cab/CabPass.h"

#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const wchar_t* kErrorNoLibrary = L"(The cabinet library cannot be used.)";
constexpr const wchar_t* kErrorNotCabinet = L"(The file is not a cabinet or it is damaged.)";
constexpr const wchar_t* kErrorScan = L"(The cabinet's file list cannot be read. The cabinet is possibly damaged.)";
constexpr const wchar_t* kErrorEmpty = L"(The cabinet holds no files.)";

// Folds seconds and nanoseconds into one number, so that Scan compares a file time with a single
// test: 2 s and 5 ns give 2000000005.
std::int64_t Nanoseconds(const struct timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// A folder is known only by its trailing slash. This relies on DecodeName having turned
// backslashes into slashes.
bool IsFolderItem(const CString& name)
{
    return !name.IsEmpty() && name.GetAt(name.GetLength() - 1) == L'/';
}

// The scan's notifications: every file of the cabinet becomes one item, also
// the ones split between cabinets; no data is read.
std::intptr_t FDICallback_Scan(FDINOTIFICATIONTYPE type, FDINOTIFICATION* note)
{
    // Returning 0 for a file tells FDI to skip it, which is why the listing extracts nothing.
    if (type != fdintCOPY_FILE && type != fdintPARTIAL_FILE)
        return 0;
    // pv is the item vector that Scan passes to FDICopy.
    auto* items = static_cast<std::vector<CCabItemInfo>*>(note->pv);
    CCabItemInfo item;
    item.m_wAttributes = note->attribs;
    item.m_wTime = note->time;
    item.m_wDate = note->date;
    item.m_dwSize = note->cb;
    item.m_strName = CCabUnpacker::DecodeName(note->psz1, note->attribs);
    items->push_back(std::move(item));
    return 0;
}

} // namespace

CCabUnpacker::CCabUnpacker() = default;

CCabUnpacker::~CCabUnpacker() = default;

CString CCabUnpacker::DecodeName(const char* bytes, WORD attributes)
{
    const std::string_view raw = bytes ? std::string_view(bytes) : std::string_view();
    // Attribute bit 0x80 marks a name stored as UTF-8; without it the bytes are read as code page
    // 1252. A null pointer gives an empty name.
    CString name = (attributes & 0x80) ? CString::FromUtf8(raw) : DecodeCodePage(raw, CP_ANSI1252);
    name.Replace(L'\\', L'/');
    return name;
}

bool CCabUnpacker::IsOpen() const
{
    return m_pContext && m_pContext->hfdi;
}

// Drops the state of the previous archive before anything can fail, so a failed open leaves the
// reader closed and without items. The new context stays local until the file has proved to be a
// cabinet, and only then becomes the member that IsOpen tests.
bool CCabUnpacker::OpenArchive(const CString& path)
{
    m_strDetailedError.Empty();
    ClearDamage();
    m_pContext.reset();
    m_arrItems.clear();
    m_nCurrentItem = -1;
    m_nWalkIndex = 0;
    m_strArchivePath.Empty();

    auto context = std::make_unique<CABCONTEXT>();
    context->hfdi = FDICreate(CABPASS::FDIWrite, &context->erf);
    if (!context->hfdi) {
        SetDetailedError(kErrorNoLibrary);
        return false;
    }
    // Set even if the steps below fail; from here on CloseArchive succeeds instead of reporting
    // that nothing is open.
    m_bContextEverMade = true;

    CFileHandle file;
    CString refusal;
    if (!OpenArchiveFile(file, path, refusal)) {
        SetDetailedError(refusal.IsEmpty() ? CString(kCabErrorOpeningFile) : refusal);
        return false;
    }
    // Also fills cabInfo and the offset at which the cabinet starts in the file; Scan needs both.
    const bool cabinet = FDIIsCabinet(context->hfdi, file.GetDescriptor(), &context->cabInfo, &context->nCabinetOffset);
    file.Close();
    if (!cabinet) {
        SetDetailedError(kErrorNotCabinet);
        return false;
    }
    m_pContext = std::move(context);
    m_strArchivePath = path;
    m_iniYesToAll = INIYESTOALL();
    return true;
}

bool CCabUnpacker::CloseArchive()
{
    if (!m_bContextEverMade) {
        SetDetailedError(kCabErrorNotOpen);
        return false;
    }
    // Only the context goes. The item list stays in memory until the next Scan or OpenArchive
    // clears it.
    m_pContext.reset();
    return true;
}

// Brings m_arrItems up to date and puts the walk back before the first item, even when the cached
// list is reused. Callers that select an item must therefore do so after this call.
bool CCabUnpacker::Scan()
{
    m_nCurrentItem = -1;
    m_nWalkIndex = 0;
    if (!IsOpen()) {
        m_arrItems.clear();
        SetDetailedError(kCabErrorNotOpen);
        return false;
    }
    CABCONTEXT& context = *m_pContext;
    // FDICopy takes name and folder apart: "/a/b.cab" gives "b.cab" and "/a/". A bare "b.cab" has
    // no slash, so slash is -1, Mid(0) keeps the whole name and the folder becomes "./".
    const int slash = m_strArchivePath.ReverseFind(L'/');
    m_strCabinetName = m_strArchivePath.Mid(slash + 1);
    m_strCabinetFolder = slash < 0 ? CString(L"./") : m_strArchivePath.Left(slash + 1);

    struct stat st;
    if (::stat(NativePath(m_strArchivePath).c_str(), &st) != 0) {
        context.bScanValid = false;
        m_arrItems.clear();
        SetDetailedError(kCabErrorOpeningFile);
        return false;
    }
    // The list is reused only while the path still leads to the same file with the same size and
    // times. The change time also catches an edit after which the modification time was set back.
    if (context.bScanValid && context.device == st.st_dev && context.inode == st.st_ino &&
        context.size == st.st_size && context.nModifiedNs == Nanoseconds(st.st_mtim) &&
        context.nChangedNs == Nanoseconds(st.st_ctim))
        return true;

    // Invalid until the scan has succeeded, so a failure makes the next call read again. The
    // lookup holds indexes into m_arrItems and has to be emptied together with it.
    context.bScanValid = false;
    context.bLookupBuilt = false;
    context.lookup.clear();
    m_arrItems.clear();
    if (!FDICopy(context.hfdi, NativePath(m_strCabinetName).c_str(), NativePath(m_strCabinetFolder).c_str(), 0,
                 FDICallback_Scan, &m_arrItems, context.nCabinetOffset)) {
        // A cabinet that is gone is an opening error, not damage. Otherwise the last item listed
        // before the failure shows how far the reading came.
        if (context.erf.erfOper == FDIERROR_CABINET_NOT_FOUND) {
            SetDetailedError(kCabErrorOpeningFile);
        } else {
            SetDetailedError(kErrorScan);
            SetDamage(m_arrItems.empty() ? CString() : m_arrItems.back().m_strName,
                      L"the cabinet's file list cannot be read");
        }
        return false;
    }
    // The header's size of the cabinet tells a cabinet cut short: the files
    // listed are the cabinet's, but the data of some is missing.
    const QWORD offset = static_cast<QWORD>(context.nCabinetOffset);
    // Counted from the cabinet's start and held at 0 to keep the unsigned subtraction from
    // wrapping. A file of 1000 bytes with the cabinet at 200 holds 800; a header size of 900 then
    // means it is cut short.
    const QWORD held = static_cast<QWORD>(st.st_size) > offset ? static_cast<QWORD>(st.st_size) - offset : 0;
    if (held < context.cabInfo.cbCabinet) {
        CString reason;
        reason.Format(L"the cabinet is cut short (its header says %I64u bytes, the file holds %I64u)",
                      static_cast<QWORD>(context.cabInfo.cbCabinet), held);
        // Damage is noted, but the scan still succeeds, so the list stays usable.
        SetDamage(m_arrItems.empty() ? CString() : m_arrItems.back().m_strName, reason);
    }
    context.bScanValid = true;
    // These values were taken before the list was read, so a change made during the reading shows
    // as a difference at the next call.
    context.device = st.st_dev;
    context.inode = st.st_ino;
    context.size = st.st_size;
    context.nModifiedNs = Nanoseconds(st.st_mtim);
    context.nChangedNs = Nanoseconds(st.st_ctim);
    return true;
}

// Starts a walk without selecting an item: the record methods fail until FindNextFileW has been
// called once.
bool CCabUnpacker::FindFile()
{
    if (!Scan())
        return false;
    if (m_arrItems.empty()) {
        SetDetailedError(kErrorEmpty);
        return false;
    }
    return true;
}

// Selects the next item and returns whether another follows it. With three items the calls give
// true, true, false, and the third item is selected although its call returned false; a caller
// must handle that item before it stops.
bool CCabUnpacker::FindNextFileW()
{
    const std::size_t count = m_arrItems.size();
    if (count == 0 || m_nWalkIndex >= count)
        return false;
    m_nCurrentItem = m_nWalkIndex;
    ++m_nWalkIndex;
    return m_nWalkIndex < count;
}

bool CCabUnpacker::GetFileShortInfo(CABFILESHORTINFO& record)
{
    if (!IsOpen()) {
        SetDetailedError(kCabErrorNotOpen);
        return false;
    }
    // Cleared before the item check, so a call without a current item gives back a blank record,
    // while one on a closed archive leaves the caller's record untouched.
    record = CABFILESHORTINFO();
    if (m_nCurrentItem < 0) {
        SetDetailedError(kCabErrorNoItem);
        return false;
    }
    const CString& name = m_arrItems[m_nCurrentItem].m_strName;
    if (IsFolderItem(name)) {
        record.strPath = name;
        record.bIsFolder = 1;
        return true;
    }
    SetRecordNameParts(record, name, false);
    return true;
}

bool CCabUnpacker::GetFileFullInfo(CABFILEFULLINFO& record)
{
    if (!IsOpen()) {
        SetDetailedError(kCabErrorNotOpen);
        return false;
    }
    record = CABFILEFULLINFO();
    if (m_nCurrentItem < 0) {
        SetDetailedError(kCabErrorNoItem);
        return false;
    }
    const CCabItemInfo& item = m_arrItems[m_nCurrentItem];
    if (IsFolderItem(item.m_strName)) {
        // A folder item fills only the path and the flag; size, date, time and attributes keep
        // their defaults.
        record.strPath = item.m_strName;
        record.bIsFolder = 1;
        return true;
    }
    SetRecordNameParts(record, item.m_strName, false);
    record.dwSize = item.m_dwSize;
    record.wDate = item.m_wDate;
    record.wTime = item.m_wTime;
    record.wAttributes = item.m_wAttributes;
    return true;
}

// Finds an item by its full path, ignoring case, and makes it current. When nothing matches, no
// item is current, because Scan has reset the selection.
bool CCabUnpacker::LocateFile(const CString& path)
{
    if (!Scan())
        return false;
    CABCONTEXT& context = *m_pContext;
    // Built at the first search after a scan, so plain walks don't pay for it.
    if (!context.bLookupBuilt) {
        context.lookup.reserve(m_arrItems.size());
        for (std::size_t i = 0; i < m_arrItems.size(); ++i) {
            CString key = m_arrItems[i].m_strName;
            context.lookup.emplace(key.MakeLower(), static_cast<int>(i)); // the first of a name wins
        }
        context.bLookupBuilt = true;
    }
    CString key = path;
    const auto found = context.lookup.find(key.MakeLower());
    if (found == context.lookup.end()) {
        SetDetailedError(kCabErrorNotFound);
        return false;
    }
    m_nCurrentItem = found->second;
    // The walk goes on after the item found. A cabinet counts its files in 16 bits, so index plus
    // one is at most 65535 and fits.
    m_nWalkIndex = static_cast<std::uint16_t>(found->second + 1);
    return true;
}

bool CCabUnpacker::IsFolder(const CString& path)
{
    if (!Scan())
        return false;
    // The added slash keeps "docs" from matching "docs2/a.txt", while "docs/a.txt" and the folder
    // item "docs/" match. Unlike LocateFile, this comparison minds case.
    const std::wstring below = path.str() + L'/';
    for (std::size_t i = 0; i < m_arrItems.size(); ++i) {
        const CString& name = m_arrItems[i].m_strName;
        const bool inFolderOrFolder = IsFolderItem(name) || name.Find(L'/') >= 0;
        if (inFolderOrFolder && std::wstring_view(name.str()).starts_with(below)) {
            // The first match becomes current; it may be a file inside the folder, as a cabinet
            // need not list folders themselves.
            m_nCurrentItem = static_cast<int>(i);
            m_nWalkIndex = static_cast<std::uint16_t>(i + 1);
            return true;
        }
    }
    return false;
}

CString CCabUnpacker::GetFileOutputInfo(const CString& path)
{
    CABFILEFULLINFO record;
    if (!LocateFile(path) || !GetFileFullInfo(record))
        return CString();
    // Packs the DOS date into the high 16 bits and the time into the low 16.
    const std::uint32_t dosDateTime = static_cast<std::uint32_t>(record.wDate) << 16 | record.wTime;
    CString text;
    text.Format(L"Modified - %s, Size - %s bytes", FormatTimeInUserLocale(DosDateTimeToTm(dosDateTime), L"%x %X"),
                FormatOfNumber64(record.dwSize));
    return text;
}

CString CCabUnpacker::GetFolderOutputInfo(const CString& folder)
{
    return SumItemsBelow(folder + L'/');
}

CString CCabUnpacker::GetArchiveOutputInfo()
{
    return SumItemsBelow(CString());
}

// Totals the items whose names start with prefix; an empty prefix takes in the whole cabinet. Like
// the other queries it goes through Scan and so resets the walk.
CString CCabUnpacker::SumItemsBelow(const CString& prefix)
{
    if (!Scan())
        return CString();
    std::uint64_t files = 0;
    std::uint64_t size = 0;
    CFolderMap folders;
    for (const CCabItemInfo& item : m_arrItems) {
        if (!std::wstring_view(item.m_strName.str()).starts_with(prefix.str()))
            continue;
        if (!IsFolderItem(item.m_strName)) {
            ++files;
            size += item.m_dwSize;
        }
        // Folders are derived from the names below the prefix. With "docs/", the item
        // "docs/a/b.txt" leaves "a/b.txt" and gives folder "a", as does the folder item "docs/a/";
        // "docs/x.txt" has no slash left and gives none.
        const CString relative = item.m_strName.Mid(prefix.GetLength());
        const int slash = relative.ReverseFind(L'/');
        if (slash > 0)
            CheckFolderMap(folders, relative.Left(slash));
    }
    CString text;
    text.Format(L"Files - %s, Folders - %s, Size - %s bytes", FormatOfNumber64(files),
                FormatOfNumber64(folders.size()), FormatOfNumber64(size));
    return text;
}
