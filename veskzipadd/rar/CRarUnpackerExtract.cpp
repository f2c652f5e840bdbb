// Extraction half of the RAR reader: the replace rule, safe targets, the
// batches, and progress and interruption through the layer's callback.
#include "veskzipadd/rar/CRarUnpacker.h"

#include "platform/CTime.h"
#include "platform/SafePath.h"
#include "veskzipadd/rar/RarLayer.h"
#include "veskzipcore/common/BatchTargets.h"
#include "veskzipcore/common/ReplaceRule.h"

using namespace Rar;

namespace {

constexpr const wchar_t* kErrorNotFound = L"(The file was not found in the archive.)";
constexpr const wchar_t* kErrorUnsafeName =
    L"(The file name leads outside the target folder. The file was not extracted.)";
constexpr const wchar_t* kErrorCreating = L"(Error creating the extracted file or its folder.)";

std::uint64_t Join(DWORD low, DWORD high)
{
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

} // namespace

int CRarUnpacker::CallbackProc(UINT message, LPARAM userData, LPARAM, LPARAM p2)
{
    auto* reader = reinterpret_cast<CRarUnpacker*>(userData);
    switch (message) {
    case UCM_CHANGEVOLUME:
        return p2 == 0 ? -1 : 0; // a missing volume stops the file
    case UCM_PROCESSDATA:
        reader->m_qwBytesDone += static_cast<std::uint64_t>(p2);
        reader->UpdateProgress(reader->m_qwBytesDone, reader->m_qwEntrySize, CString());
        return reader->PumpAndCheck() ? -1 : 0;
    case UCM_NEEDPASSWORD:
        return -1; // encrypted files never reach the data
    default:
        return 0;
    }
}

void CRarUnpacker::TakeEntry(const RARFILEFULLINFO& record)
{
    m_strEntryPath = record.strPath;
    m_qwEntrySize = Join(record.dwSizeLow, record.dwSizeHigh);
    m_dwEntryDosDateTime = record.dwDosDateTime;
}

CRarUnpacker::ENTRYRESULT CRarUnpacker::WriteCurrentFile(const CString& destination, const CString& clean)
{
    const CString target = JoinPath(destination, clean);
    m_strLastPath = target;
    const ENTRYRESULT decided = DecideReplace(target, GetFileNamePart(clean), m_qwEntrySize,
                                              DosDateTimeToTm(m_dwEntryDosDateTime), m_iniUnpack, m_iniYesToAll);
    if (decided != ENTRYRESULT::Done) {
        if (decided != ENTRYRESULT::Cancelled)
            RARProcessFileW(m_hArchive, RAR_SKIP, CString(), CString());
        return decided;
    }

    m_bAborted = 0;
    m_bStopRequested = 0;
    UpdateProgress(0, 0, m_strEntryPath);
    m_qwBytesDone = 0;
    RARSetCallback(m_hArchive, &CRarUnpacker::CallbackProc, reinterpret_cast<LPARAM>(this));
    const int result = RARProcessFileW(m_hArchive, RAR_EXTRACT, destination, clean);
    RARSetCallback(m_hArchive, nullptr, 0);
    if (m_bAborted) {
        m_strDetailedError = L"(The extraction was interrupted.)";
        return ENTRYRESULT::Cancelled;
    }
    if (result == ERAR_SUCCESS) {
        UpdateFileTree(m_strLastPath);
        return ENTRYRESULT::Done;
    }
    if (result == ERAR_ENCRYPTION_UNSUPPORTED) {
        ReportEncrypted();
        return ENTRYRESULT::Failed;
    }
    // Damaged data fails the entry with the layer's text, without a message.
    return FailEntry(RARGetErrorText(m_hArchive));
}

CRarUnpacker::ENTRYRESULT CRarUnpacker::UnpackEntry(const RARFILEFULLINFO& record, const CString& destination,
                                                    const CString& relative)
{
    const bool isFolder = record.bIsFolder || record.bInFolder;
    CString clean;
    if (!CleanEntryPath(relative, clean)) {
        RARProcessFileW(m_hArchive, RAR_SKIP, CString(), CString());
        return FailEntry(kErrorUnsafeName);
    }
    auto report = [this](const CString& made) {
        m_strLastPath = made;
        UpdateFileTree(made);
    };
    // A file whose next volume is missing fails before anything is made.
    const CString folders = isFolder ? clean : record.bSplitAfter ? CString() : GetParentPath(clean);
    // The folder stays open for the next entry, which mostly goes there too.
    if (!folders.IsEmpty() && !m_pFolders->Enter(destination, folders, report)) {
        const wchar_t* text = FolderStepFailureText(errno, kErrorUnsafeName, kErrorCreating);
        RARProcessFileW(m_hArchive, RAR_SKIP, CString(), CString());
        return FailEntry(text);
    }
    if (isFolder) {
        RARProcessFileW(m_hArchive, RAR_SKIP, CString(), CString());
        return ENTRYRESULT::Done;
    }
    TakeEntry(record);
    return WriteCurrentFile(destination, clean);
}

bool CRarUnpacker::UnpackCurrentFile(const CString& name, const CString& folder)
{
    m_bEncryptionReported = false;
    m_strDetailedError.Empty();
    CString clean;
    if (!m_hArchive || !CleanEntryPath(name, clean)) {
        m_strDetailedError = m_hArchive ? kErrorUnsafeName : kErrorNotFound;
        return false;
    }
    return WriteCurrentFile(folder, clean) == ENTRYRESULT::Done;
}

bool CRarUnpacker::UnpackFile(const CString& path, const CString& destination)
{
    m_bEncryptionReported = false;
    m_strDetailedError.Empty();
    RARFILEFULLINFO record;
    if (!LocateFile(path, record)) {
        m_strDetailedError = IsDamaged() ? GetDamageText() : CString(kErrorNotFound);
        return false;
    }
    const CString relative = m_iniUnpack.bFilesWithoutPaths && !(record.bIsFolder || record.bInFolder)
                                 ? GetFileNamePart(record.strPath)
                                 : record.strPath;
    const bool done = UnpackEntry(record, destination, relative) == ENTRYRESULT::Done;
    m_pFolders->Reset();
    return done;
}

bool CRarUnpacker::RunBatch(const CString& destination,
                            const std::function<bool(const RARFILEFULLINFO&, CString&)>& select)
{
    m_bEncryptionReported = false;
    m_strDetailedError.Empty();
    if (!Reopen())
        return false;
    m_bAborted = 0;
    bool handled = false;
    bool failed = false;
    CString firstError;
    for (;;) {
        RARFILEFULLINFO record;
        const int read = ReadHeader(record);
        if (read != ERAR_SUCCESS) {
            if (read != ERAR_END_ARCHIVE) {
                failed = true;
                if (firstError.IsEmpty())
                    firstError = m_strDetailedError;
            }
            break;
        }
        CString relative;
        if (!select(record, relative)) {
            if (!SkipEntry()) {
                failed = true;
                break;
            }
            continue;
        }
        handled = true;
        m_strDetailedError.Empty();
        const ENTRYRESULT result = UnpackEntry(record, destination, relative);
        if (result == ENTRYRESULT::Failed || result == ENTRYRESULT::Cancelled) {
            failed = true;
            if (firstError.IsEmpty())
                firstError = m_strDetailedError;
        }
        if (result == ENTRYRESULT::Cancelled || m_bAborted) {
            failed = true;
            break;
        }
    }
    m_pFolders->Reset();
    m_strDetailedError = firstError;
    // Damage outweighs an entry's own failure.
    if (IsDamaged() && !m_bAborted) {
        m_strDetailedError = GetDamageText();
        return false;
    }
    if (!handled && m_strDetailedError.IsEmpty())
        m_strDetailedError = kErrorNotFound;
    return handled && !failed;
}

bool CRarUnpacker::UnpackFolder(const CString& folder, const CString& destination)
{
    const bool withoutPaths = m_iniUnpack.bFoldersWithoutPaths != 0;
    const CFolderBatchTargets targets(folder, withoutPaths);
    return RunBatch(destination, [&](const RARFILEFULLINFO& record, CString& relative) {
        if ((record.bIsFolder || record.bInFolder) && record.strPath == folder) {
            relative = withoutPaths ? GetFileNamePart(folder) : folder;
            return true;
        }
        return targets.Select(record.strPath, relative);
    });
}

bool CRarUnpacker::UnpackArchive(const CString& destination)
{
    return RunBatch(destination, [&](const RARFILEFULLINFO& record, CString& relative) {
        return SelectArchiveBatchTarget(record.strPath, record.bIsFolder || record.bInFolder,
                                        m_iniUnpack.bArchivesWithoutPaths != 0, relative);
    });
}
