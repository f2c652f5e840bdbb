// Extraction half of the 7z reader: the entry lists handed to the library,
// the per-entry decisions it asks for through the extract callback, and the
// safe, all-or-nothing write of each file.
#include "veskzipadd/sevenzip/C7zUnpacker.h"

#include "platform/CTime.h"
#include "platform/SafePath.h"
#include "veskzipadd/sevenzip/C7zExtractCallback.h"
#include "veskzipadd/sevenzip/SevenZipLibrary.h"
#include "veskzipcore/common/BatchTargets.h"
#include "veskzipcore/common/DecoderMemoryLimit.h"
#include "veskzipcore/common/EntryFileWriting.h"
#include "veskzipcore/common/ReplaceRule.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <string_view>
#include <vector>

using namespace SevenZip;

namespace {

constexpr std::uint32_t kAllEntries = 0xFFFFFFFFu;

// The largest dictionary that an LZMA or LZMA2 coder of a method text claims
// ("LZMA:24" is 2^24 bytes, "LZMA2:1536k", "BCJ LZMA:4294967295b"); 0 when
// it names none.
std::uint64_t ClaimedDictionary(const std::wstring& method)
{
    std::uint64_t largest = 0;
    std::size_t at = 0;
    while (at < method.size()) {
        std::size_t end = method.find(L' ', at);
        if (end == std::wstring::npos)
            end = method.size();
        const std::wstring_view coder(method.data() + at, end - at);
        at = end + 1;
        const std::size_t colon = coder.find(L':');
        if (colon == std::wstring_view::npos || (coder.substr(0, colon) != L"LZMA" && coder.substr(0, colon) != L"LZMA2"))
            continue;
        std::uint64_t value = 0;
        std::size_t digit = colon + 1;
        for (; digit < coder.size() && coder[digit] >= L'0' && coder[digit] <= L'9' && value < (1ull << 40); ++digit)
            value = value * 10 + static_cast<std::uint64_t>(coder[digit] - L'0');
        const wchar_t unit = digit < coder.size() ? coder[digit] : L':';
        std::uint64_t bytes = value;
        if (unit == L'k')
            bytes = value << 10;
        else if (unit == L'm')
            bytes = value << 20;
        else if (unit == L'g')
            bytes = value << 30;
        else if (unit != L'b')
            bytes = value < 63 ? std::uint64_t(1) << value : ~std::uint64_t(0); // a power of two
        largest = std::max(largest, bytes);
    }
    return largest;
}
// The pump runs at most this often while data flows; a posted stop is still
// seen at every write.
constexpr auto kPumpInterval = std::chrono::milliseconds(50);

// Permissions of a finished file: the Unix mode the archive holds (0x8000
// set: the mode in the high 16 bits), permission bits only, under the
// umask, and only for a regular file; else a read-only attribute takes the
// write bits away from those it was created with.
bool ApplyEntryAttributes(int fd, std::uint32_t attributes, mode_t umask)
{
    constexpr std::uint32_t kUnixExtension = 0x8000;
    if (attributes & kUnixExtension) {
        const auto mode = static_cast<mode_t>(attributes >> 16);
        if ((mode & S_IFMT) != 0 && (mode & S_IFMT) != S_IFREG)
            return true; // a link (made as a link) or another kind: no mode
        return ::fchmod(fd, mode & 0777 & ~umask) == 0;
    }
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        struct stat st{};
        return ::fstat(fd, &st) == 0 && ::fchmod(fd, st.st_mode & 0555) == 0;
    }
    return true;
}

// By default the library decodes on threads of its own (a chain of coders,
// LZMA2 in several blocks), and whichever thread writes the output then also
// asks for the entries' streams and reports their results. The replace and
// password questions, the pump and the file tree belong to the calling
// thread: one decoding thread and no threaded chain keep every callback
// there. (The callback still refuses a call from another thread.)
void KeepCallbacksOnThisThread(IInArchive* archive)
{
    CComPtr<ISetProperties> properties =
        CComPtr<IInArchive>::AddRefOf(archive).Query<ISetProperties>(IID_ISetProperties);
    if (!properties)
        return;
    const wchar_t* names[] = {L"mt", L"mtf"};
    PROPVARIANT values[2] = {};
    values[0].vt = VT_UI4;
    values[0].ulVal = 1;
    values[1].vt = VT_BOOL;
    values[1].boolVal = VARIANT_FALSE;
    properties->lpVtbl->SetProperties(properties.Get(), names, values, 2);
}

} // namespace

bool C7zUnpacker::FailEntry(const CString& text)
{
    m_bEntryFailed = true;
    if (m_strFirstError.IsEmpty())
        m_strFirstError = text;
    return false;
}

bool C7zUnpacker::ReadEntryAt(std::uint32_t index, SEVENZIPFILEFULLINFO& record)
{
    m_nCurrentIndex = index;
    m_bCurrent = true;
    if (!GetFileFullInfo(record))
        return FailEntry(m_strDetailedError);
    m_strEntryPath = record.strPath;
    m_qwEntrySize = record.qwSize;
    m_dwEntryDosDateTime = record.dwDosDateTime;
    m_bEntryEncrypted = record.strMethod.Find(L"AES") >= 0;
    return true;
}

bool C7zUnpacker::EnterTargetFolder(const CString& destination, const CString& relative)
{
    // The folders are made (reported and remembered for the clean-up of a
    // failed run) only when the target folder changes; the entered folder
    // stays open for the entries that follow it there.
    if (!m_pWriteFolder->IsEntered(destination, relative) && !CreateTargetFolders(destination, relative))
        return FailEntry(FolderStepFailureText(errno, kErrorUnsafeName, kErrorCreating));
    return m_pWriteFolder->Enter(destination, relative) || FailEntry(kErrorCreating);
}

bool C7zUnpacker::MakeDestination(const CString& target)
{
    // The part of the destination that is missing is made below the deepest
    // folder that exists.
    CString existing = target;
    while (!existing.IsEmpty() && !IsFolderPath(existing))
        existing = GetParentPath(existing);
    const int skip = existing.GetLength() + (existing == L"/" ? 0 : 1);
    if (existing.IsEmpty() || (existing != target && !CreateTargetFolders(existing, target.Mid(skip)))) {
        SetDetailedError(kErrorCreating);
        return false;
    }
    return true;
}

bool C7zUnpacker::DecideTarget(const SEVENZIPFILEFULLINFO& record, const CString& destination,
                               const CString& relative)
{
    CString clean;
    if (!CleanEntryPath(relative, clean))
        return FailEntry(RefusedEntryPathText(relative, kErrorUnsafeName));
    const bool isFolder = record.bIsFolder || record.bInFolder;
    const CString parent = isFolder ? clean : GetParentPath(clean);
    if (!EnterTargetFolder(destination, parent))
        return false;
    if (isFolder) {
        KeepCreatedFolder(destination, parent);
        return true;
    }
    m_strTargetName = GetFileNamePart(clean);
    m_strTargetFolder = parent.IsEmpty() ? destination : JoinPath(destination, parent);
    return ProcessUnpackCurrentFile(m_strTargetName, m_strTargetFolder);
}

bool C7zUnpacker::ProcessUnpackFolder(const CString& folder, const CString& destination, std::uint32_t index)
{
    SEVENZIPFILEFULLINFO record;
    if (!ReadEntryAt(index, record))
        return false;
    const bool isFolder = record.bIsFolder || record.bInFolder;
    const bool withoutPaths = m_iniUnpack.bFoldersWithoutPaths != 0;
    CString relative;
    if (isFolder && record.strPath == folder)
        relative = withoutPaths ? GetFileNamePart(folder) : folder;
    else if (!CFolderBatchTargets(folder, withoutPaths).Select(record.strPath, relative))
        return false;
    return DecideTarget(record, destination, relative);
}

bool C7zUnpacker::ProcessUnpackArchive(const CString& destination, std::uint32_t index)
{
    SEVENZIPFILEFULLINFO record;
    if (!ReadEntryAt(index, record))
        return false;
    CString relative;
    if (!SelectArchiveBatchTarget(record.strPath, record.bIsFolder || record.bInFolder,
                                  m_iniUnpack.bArchivesWithoutPaths != 0, relative))
        return false;
    return DecideTarget(record, destination, relative);
}

bool C7zUnpacker::ProcessUnpackCurrentFile(const CString& name, const CString& folder)
{
    m_strTargetPath = JoinPath(folder, name);
    m_strLastPath = m_strTargetPath;
    m_bReplaceCancelled = 0;
    switch (DecideReplace(m_strTargetPath, name, m_qwEntrySize, DosDateTimeToTm(m_dwEntryDosDateTime), m_iniUnpack,
                          m_iniYesToAll, m_pWriteFolder->GetFolder().get())) {
    case ENTRYRESULT::Done:
        break;
    case ENTRYRESULT::Skipped:
        return false;
    case ENTRYRESULT::Cancelled:
        m_bReplaceCancelled = 1;
        return FailEntry(m_strDetailedError);
    case ENTRYRESULT::Failed:
        return FailEntry(m_strDetailedError);
    }
    m_bAborted = 0;
    BeginEntryProgress(name);
    return true;
}

bool C7zUnpacker::CreateTargetFile(bool bLink)
{
    if (bLink)
        return (m_qwEntrySize <= kMaxEntryLinkText &&
                m_pTargetFile->CreateLink(m_pWriteFolder->GetFolder(), m_strTargetName)) ||
               FailEntry(kErrorCreatingLink);
    return m_pTargetFile->Create(m_pWriteFolder->GetFolder(), m_strTargetName) ||
           FailEntry(EntryWriteFailureText(errno, kErrorCreating));
}

CFileHandle& C7zUnpacker::TargetFile()
{
    return m_pTargetFile->File();
}

void C7zUnpacker::DiscardTargetFile()
{
    m_pTargetFile->Discard();
}

void C7zUnpacker::FinishTargetFile(const ENTRYFINISH& finish)
{
    if (!finish.ok) {
        DiscardTargetFile();
        FailEntry(finish.failure);
        return;
    }
    bool written = !finish.attributesDefined ||
                   ApplyEntryAttributes(TargetFile().GetDescriptor(), finish.attributes, m_umask);
    if (written && finish.modifiedDefined)
        written = m_pTargetFile->SetModifiedTime(finish.modifiedSeconds, static_cast<long>(finish.modifiedNanoseconds));
    const bool link = m_pTargetFile->IsLink();
    if (!written || !m_pTargetFile->Commit()) {
        const int error = errno;
        DiscardTargetFile();
        FailEntry(EntryWriteFailureText(error, link ? kErrorCreatingLink : kErrorWriting));
        return;
    }
    m_strLastPath = m_strTargetPath;
    UpdateFileTree(m_strTargetPath);
}

bool C7zUnpacker::PumpAndCheckStop(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    if (force || now - m_lastPump >= kPumpInterval) {
        m_lastPump = now;
        DoEvents();
    } else if (m_hWndProgress && !m_bStopRequested && TakePendingStop(m_hWndProgress, WM_UNPACK_STOP)) {
        m_bStopRequested = 1;
    }
    return !CheckInterruption();
}

bool C7zUnpacker::OnEntryData(std::uint64_t written)
{
    CEngineProtocol::UpdateProgress(written, m_qwEntrySize, CString());
    return PumpAndCheckStop(false);
}

bool C7zUnpacker::BeginUnpack(std::uint32_t mode)
{
    m_strDetailedError.Empty();
    m_strFirstError.Empty();
    m_bEntryFailed = false;
    m_bPasswordCancelled = false;
    m_bAborted = 0;
    m_bStopRequested = 0;
    m_bReplaceCancelled = 0;
    m_nMode = mode;
    if (!m_pArchive) {
        SetDetailedError(L"(No archive is open.)");
        return false;
    }
    return true;
}

bool C7zUnpacker::DictionariesWithinLimit(const std::uint32_t* indices, std::uint32_t count)
{
    if (!indices && m_pArchive->lpVtbl->GetNumberOfItems(m_pArchive, &count) != S_OK)
        return true; // the extraction says what fails
    // The entries of one solid block share their coders: the same text is
    // read once.
    std::wstring last;
    for (std::uint32_t i = 0; i < count; ++i) {
        CPropVariant method(*m_h7zLibrary);
        if (m_pArchive->lpVtbl->GetProperty(m_pArchive, indices ? indices[i] : i, kpidMethod, &method) != S_OK)
            continue;
        const CString text = method.GetString();
        if (text.IsEmpty() || text.str() == last)
            continue;
        last = text.str();
        if (ClaimedDictionary(last) > kDecoderMemoryLimit)
            return false;
    }
    return true;
}

bool C7zUnpacker::RunExtract(const std::uint32_t* indices, std::uint32_t count, const CString& directory,
                             const CString& fileName)
{
    // The library would take whatever memory a coder claims before a byte
    // of the data can be checked.
    if (!DictionariesWithinLimit(indices, count)) {
        SetDetailedError(kErrorDecoderMemoryLimit);
        return false;
    }
    // The open's password, when it had one, so that an archive with
    // encrypted names does not ask again for its data.
    CComPtr<IArchiveExtractCallback> callback =
        C7zExtractCallback::Create(this, m_bPasswordEntered != 0, m_strPassword);
    C7zExtractCallback* extract = C7zExtractCallback::From(callback.Get());
    extract->Init(m_pArchive, directory, fileName);
    extract->SetTotal(m_qwEntrySize);
    m_lastPump = std::chrono::steady_clock::now();
    m_umask = GetProcessUmask();
    BeginCreatedFolders();
    KeepCallbacksOnThisThread(m_pArchive);
    const HRESULT result = m_pArchive->lpVtbl->Extract(m_pArchive, indices, count, 0, callback.Get());
    extract->Finish();
    callback.Reset();
    m_pWriteFolder->Reset();
    if (m_nMode != 1)
        m_bCurrent = false; // the walk was moved; one entry stays current

    if (m_bPasswordCancelled) {
        SetDetailedError(kErrorNoPassword);
    } else if (m_bAborted) {
        // A Cancel keeps its text (or an earlier failure's); an interruption
        // the user confirmed needs none: the user knows.
        if (m_bEntryFailed)
            SetDetailedError(m_strFirstError);
    } else if (IsDamaged()) {
        SetDetailedError(GetDamageText());
    } else if (m_bEntryFailed) {
        SetDetailedError(m_strFirstError);
    } else if (result != S_OK) {
        // A write that failed stops the library with its errno.
        const bool fromErrno = (static_cast<std::uint32_t>(result) & 0xFFFF0000u) == 0x80070000u;
        SetDetailedError(fromErrno ? EntryWriteFailureText(static_cast<int>(result & 0xFFFF), kErrorExtracting)
                                   : kErrorExtracting);
    } else {
        ClearDetailedError(); // No answers are no failure
        return true;
    }
    RemoveCreatedEmptyFolders();
    return false;
}

bool C7zUnpacker::UnpackEntryFile(const CString& name, const CString& folder)
{
    m_strTargetName = name;
    m_strTargetFolder = folder;
    if (!ProcessUnpackCurrentFile(name, folder)) {
        m_pWriteFolder->Reset();
        if (m_bEntryFailed)
            SetDetailedError(m_strFirstError);
        return false;
    }
    const std::uint32_t index = m_nCurrentIndex;
    return RunExtract(&index, 1, folder, name);
}

bool C7zUnpacker::UnpackFile(const CString& path, const CString& target)
{
    if (!BeginUnpack(1))
        return false;
    if (!LocateFile(path)) {
        SetDetailedError(kErrorNotFound);
        return false;
    }
    SEVENZIPFILEFULLINFO record;
    if (!ReadEntryAt(m_nCurrentIndex, record))
        return false;
    const bool isFolder = record.bIsFolder || record.bInFolder;
    const CString relative = m_iniUnpack.bFilesWithoutPaths && !isFolder ? record.strFileName : record.strPath;
    CString clean;
    if (!CleanEntryPath(relative, clean)) {
        SetDetailedError(RefusedEntryPathText(relative, kErrorUnsafeName));
        return false;
    }
    const CString parent = isFolder ? clean : GetParentPath(clean);
    if (!EnterTargetFolder(target, parent)) {
        m_pWriteFolder->Reset();
        SetDetailedError(m_strFirstError);
        return false;
    }
    if (isFolder) {
        m_pWriteFolder->Reset();
        return true;
    }
    return UnpackEntryFile(GetFileNamePart(clean), parent.IsEmpty() ? target : JoinPath(target, parent));
}

bool C7zUnpacker::UnpackCurrentFile(const CString& name, const CString& folder)
{
    const std::uint32_t current = m_nCurrentIndex;
    const bool hasCurrent = m_bCurrent;
    if (!BeginUnpack(1))
        return false;
    CString clean;
    SEVENZIPFILEFULLINFO record;
    if (!hasCurrent || !ReadEntryAt(current, record) || record.bIsFolder || record.bInFolder) {
        SetDetailedError(kErrorNotFound);
        return false;
    }
    if (!CleanEntryPath(name, clean) || clean != name) {
        SetDetailedError(RefusedEntryPathText(name, kErrorUnsafeName));
        return false;
    }
    if (!EnterTargetFolder(folder, CString())) {
        m_pWriteFolder->Reset();
        SetDetailedError(m_strFirstError);
        return false;
    }
    return UnpackEntryFile(name, folder);
}

bool C7zUnpacker::UnpackFolder(const CString& folder, const CString& target)
{
    if (!BeginUnpack(2))
        return false;
    m_strFolderInArchive = folder;
    m_strDestination = target;
    // The entries of the folder, in the archive's order as the library wants them.
    const CFolderBatchTargets below(folder, false);
    std::vector<std::uint32_t> indices;
    if (FindFile()) {
        bool more = true;
        while (more) {
            more = FindNextFileW();
            CString path, relative;
            bool isFolder = false;
            if (!ReadCurrentEntry(path, isFolder))
                return false;
            if ((isFolder && path == folder) || below.Select(path, relative))
                indices.push_back(m_nCurrentIndex);
        }
    }
    m_bCurrent = false;
    if (indices.empty())
        return true;
    if (!MakeDestination(target))
        return false;
    return RunExtract(indices.data(), static_cast<std::uint32_t>(indices.size()), target, CString());
}

bool C7zUnpacker::UnpackArchive(const CString& target)
{
    if (!BeginUnpack(3))
        return false;
    m_strFolderInArchive.Empty();
    m_strDestination = target;
    if (!MakeDestination(target))
        return false;
    return RunExtract(nullptr, kAllEntries, target, CString());
}
