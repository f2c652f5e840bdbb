// Extraction half of the RAR reader: the replace rule, safe targets, the
// batches, links, and the library's callback (volumes, data, passwords).
// The library tests each file and hands its data here; this reader writes
// it, so that a file takes its name only when the library found it whole.
#include "veskzipadd/rar/CRarUnpacker.h"

#include "platform/CTime.h"
#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "platform/SafePath.h"
#include "platform/UserFolders.h"
#include "veskzipadd/rar/RarLibrary.h"
#include "veskzipadd/rar/RarLocale.h"
#include "veskzipcore/common/BatchTargets.h"
#include "veskzipcore/common/EntryFileWriting.h"
#include "veskzipcore/common/ReplaceRule.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib> // mkdtemp
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const wchar_t* kTempFolderName = L"Vesk-ZIP.Temp";
constexpr const wchar_t* kErrorInterrupted = L"(The extraction was interrupted.)";
constexpr DWORD kHostUnix = 3;
// The numbers are compared as a range in WriteCurrentFile: 1 to 3 make a symbolic link, 4 and 5
// take the data of another entry, and 0 is a file with data of its own. Inside the range only type
// 1 keeps its backslashes.
constexpr unsigned kRedirUnixLink = 1, kRedirJunction = 3, kRedirHardLink = 4, kRedirFileCopy = 5;

// The pump runs at most this often while data flows.
constexpr auto kPumpInterval = std::chrono::milliseconds(50);

// One value for the whole process, not one per reader. ExtractData sets it back to the clock's
// zero point before each file, and OnData moves it on at each pump.
std::chrono::steady_clock::time_point g_lastPump;

// A link stored as data (RAR 4) has its text made by the library as a link
// in a scratch folder of its own, and read back from there. The scratch
// folder is private (mode 0700 under a random name) and stands in the
// program's temporary folder, which the program empties at start-up, so a
// killed process leaves nothing in a shared place. The entry is always
// processed or skipped, so the walk goes on after a failure.
bool ReadStoredLinkText(void* archive, std::string& text)
{
    const CString temp = GetUserTempPath();
    const CString programTemp = JoinPath(temp, kTempFolderName);
    // mkdtemp writes the random name over the six X in place, so the string must be writable and
    // afterwards holds the real folder. The condition below runs it last, once the program's own
    // folder is known to be ready.
    std::string folder = NativePath(JoinPath(programTemp, L"rar-link-XXXXXX"));
    if (temp.IsEmpty() || !PreparePrivateFolder(programTemp, false) || !::mkdtemp(folder.data())) {
        RARProcessFileW(archive, RAR_SKIP, nullptr, nullptr);
        return false;
    }
    const std::string link = folder + "/link";
    std::wstring name = CString::FromUtf8(link).str();
    const int result = RARProcessFileW(archive, RAR_EXTRACT, nullptr, name.data());
    bool ok = false;
    if (result == ERAR_SUCCESS) {
        // readlink cuts a long text without an error and adds no NUL. The one byte beyond the
        // limit shows the cut: a length of kMaxEntryLinkText + 1 means the text is too long, and
        // it is refused rather than used shortened.
        char buffer[kMaxEntryLinkText + 1];
        const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
        if (length > 0 && static_cast<std::size_t>(length) <= kMaxEntryLinkText) {
            text.assign(buffer, static_cast<std::size_t>(length));
            ok = true;
        }
    }
    ::unlink(link.c_str());
    ::rmdir(folder.c_str());
    return ok;
}

} // namespace

// The library calls a plain function, so this one is static and finds its reader through userData.
// A handler's -1 stops the library's current call; 0 lets it go on, which is also the answer to a
// message not handled here. The wide and narrow forms of a message share one handler and differ
// only in the character type behind the pointer.
int CRarUnpacker::CallbackProc(UINT message, LPARAM userData, LPARAM p1, LPARAM p2)
{
    auto* reader = reinterpret_cast<CRarUnpacker*>(userData);
    switch (message) {
    case UCM_CHANGEVOLUMEW:
        return reader->OnVolume(p1, p2, true);
    case UCM_CHANGEVOLUME:
        return reader->OnVolume(p1, p2, false);
    case UCM_PROCESSDATA:
        return reader->OnData(p1, p2);
    case UCM_NEEDPASSWORDW:
        return reader->OnPasswordRequest(p1, p2, true);
    case UCM_NEEDPASSWORD:
        return reader->OnPasswordRequest(p1, p2, false);
    default:
        return 0;
    }
}

int CRarUnpacker::OnVolume(LPARAM name, LPARAM mode, bool wide)
{
    if (mode == RAR_VOL_ASK) {
        m_bVolumeMissing = true; // the library stops
        return -1;
    }
    if (wide && name) {
        // A volume that is no regular file is never opened.
        CFileHandle probe;
        CString refusal;
        // Only a failure that comes with a text is a refusal. When the probe fails without one,
        // the library goes on and meets the trouble itself, so its own result tells the cause.
        if (!OpenArchiveFile(probe, CString(reinterpret_cast<const wchar_t*>(name)), refusal) && !refusal.IsEmpty()) {
            m_strVolumeRefusal = refusal;
            return -1;
        }
        m_strVolume = reinterpret_cast<const wchar_t*>(name);
    }
    return 0;
}

int CRarUnpacker::OnData(LPARAM data, LPARAM size)
{
    // Data can arrive while no target is open, for instance when the library decodes a file that
    // is only passed over. It is dropped with 0, because -1 would break off the walk.
    if (size <= 0 || !m_pWriter->IsOpen())
        return 0;
    if (!m_pWriter->File().Write(reinterpret_cast<const void*>(data), static_cast<std::size_t>(size))) {
        // errno is kept at once, since the library runs more code before ExtractData gets to build
        // the text from it.
        m_nWriteError = errno;
        m_bWriteFailed = true;
        return -1;
    }
    m_qwBytesDone += static_cast<std::uint64_t>(size);
    UpdateProgress(m_qwBytesDone, m_qwEntrySize, CString());
    const auto now = std::chrono::steady_clock::now();
    // A stop request does not wait for the interval: the next block pumps at once, so that the
    // interruption can be settled there.
    if (now - g_lastPump >= kPumpInterval || m_bStopRequested) {
        g_lastPump = now;
        if (PumpAndCheck())
            return -1;
    }
    return m_bAborted ? -1 : 0;
}

// Answers the library from the password typed earlier in this operation and asks the host only at
// the first request. A Cancel is remembered as well, so later encrypted files are refused without
// a second dialog. Both answers last until the next BeginOperation.
int CRarUnpacker::OnPasswordRequest(LPARAM buffer, LPARAM size, bool wide)
{
    if (m_bRunPasswordCancelled || !buffer || size <= 0)
        return -1;
    if (!m_bRunPasswordKnown) {
        CString typed;
        // An empty password is none: the library would take it and then
        // fail to find the next header behind the file it did not decode.
        if (GetEngineHost().AskArchivePassword(typed, m_strArchivePath) != PASSWORD_OK || typed.IsEmpty()) {
            WipeString(typed);
            m_bRunPasswordCancelled = true;
            return -1;
        }
        WipeString(m_strRunPassword);
        m_strRunPassword = typed;
        WipeString(typed);
        m_bRunPasswordKnown = true;
    }
    // The library's buffer holds size characters with the closing NUL: a
    // longer password is cut.
    const auto room = static_cast<std::size_t>(size) - 1;
    if (wide) {
        auto* out = reinterpret_cast<wchar_t*>(buffer);
        const std::size_t length = std::min(room, m_strRunPassword.str().size());
        std::copy_n(m_strRunPassword.str().data(), length, out);
        out[length] = L'\0';
        return 1;
    }
    std::string utf8 = m_strRunPassword.ToUtf8();
    std::size_t length = std::min(room, utf8.size());
    // Steps back only when the text was cut, which also keeps the index in range. With a size of 5
    // the room is 4: "abcé" has 5 bytes, the byte at index 4 continues the é, so the length drops
    // to 3. Index 3 starts the é, the loop ends, and "abc" is handed over.
    while (length > 0 && length < utf8.size() && (static_cast<unsigned char>(utf8[length]) & 0xC0) == 0x80)
        --length; // never half a character
    auto* out = reinterpret_cast<char*>(buffer);
    std::copy_n(utf8.data(), length, out);
    out[length] = '\0';
    // Clears only the converted text made for this request. m_strRunPassword must stay, as the
    // next encrypted file is answered from it.
    std::fill(utf8.begin(), utf8.end(), '\0');
    return 1;
}

// Every public extraction calls this before anything else, so that no text, typed password or
// written file of an earlier operation is taken for one of this run. The yes-to-all answers are
// left alone and carry over from one operation to the next.
void CRarUnpacker::BeginOperation()
{
    BeginCreatedFolders();
    m_strDetailedError.Empty();
    m_bAborted = 0;
    m_bRunPasswordKnown = false;
    m_bRunPasswordCancelled = false;
    WipeString(m_strRunPassword);
    m_written.clear();
    m_pending.clear();
    m_umask = GetProcessUmask();
}

// Writes the current entry through RAR_TEST: the library decodes and checks the data but makes no
// file, while OnData puts each block into the writer. m_pFolders must already stand in the
// target's folder, and m_strEntryPath must name the entry. Failed lets a batch go on with the next
// entry; Cancelled ends it.
CRarUnpacker::ENTRYRESULT CRarUnpacker::ExtractData(const CString& target, const CString& fileName)
{
    const std::shared_ptr<CSafeFolder> folder = m_pFolders->GetFolder();
    if (!folder || !m_pWriter->Create(folder, fileName)) {
        // The text is built before SkipEntry, whose own calls may change errno.
        const CString text = EntryWriteFailureText(errno, kErrorCreating);
        SkipEntry();
        return FailEntry(text);
    }
    m_bAborted = 0;
    m_bStopRequested = 0;
    m_bWriteFailed = false;
    m_qwBytesDone = 0;
    m_strVolumeRefusal.Empty();
    BeginEntryProgress(m_strEntryPath);
    g_lastPump = std::chrono::steady_clock::time_point(); // the first block pumps
    int result;
    {
        Rar::CUtf8Locale utf8;
        m_bVolumeMissing = false;
        result = RARProcessFileW(m_hArchive, RAR_TEST, nullptr, nullptr);
    }
    // The order of these checks matters. An interruption and a failed write both stop the library
    // through -1 from OnData, so the result is an error in those cases too. Testing the result
    // first would report a fault of the archive instead of the real cause.
    if (m_bAborted) {
        m_pWriter->Discard();
        m_strDetailedError = kErrorInterrupted;
        return ENTRYRESULT::Cancelled;
    }
    if (m_bWriteFailed) {
        // The library stopped inside the file's data, where no later header
        // can be read: the batch ends on the writing's own cause.
        m_pWriter->Discard();
        m_strDetailedError = EntryWriteFailureText(m_nWriteError, kErrorWriting);
        return ENTRYRESULT::Cancelled;
    }
    if (result != ERAR_SUCCESS) {
        m_pWriter->Discard();
        // After a Cancel each further encrypted file would fail the same way, so this ends the
        // batch and does not count as one entry's failure.
        if (m_bRunPasswordCancelled) {
            m_strDetailedError = kErrorNoPassword;
            return ENTRYRESULT::Cancelled;
        }
        if (result == ERAR_BAD_DATA) {
            // Encrypted data that fails its check was mostly given a wrong password.
            if (m_current.dwFlags & RHDF_ENCRYPTED)
                return FailEntry(kErrorCorrupt);
            return FailEntry(FormatEntryDamageText(m_strEntryPath, L"its data does not match its checksum"));
        }
        NoteDamage(result);
        return FailEntry(ResultText(result));
    }
    // Permission bits: the Unix mode under the umask; a read-only attribute
    // of other systems takes the write bits away.
    bool ok = true;
    // Mode and time are set through the descriptor before Commit, so the file never stands under
    // its final name with the wrong ones. The mask 0777 drops set-user-ID and similar bits: a
    // stored mode of 04775 under umask 022 gives 0755.
    const int fd = m_pWriter->File().GetDescriptor();
    if (m_current.dwHostOS == kHostUnix)
        ok = ::fchmod(fd, static_cast<mode_t>(m_current.dwAttributes) & 0777 & ~m_umask) == 0;
    else if (m_current.dwAttributes & FILE_ATTRIBUTE_READONLY)
        ok = ::fchmod(fd, 0444 & ~m_umask) == 0;
    // The time comes after the last write, which would otherwise change it again. The chained
    // conditions stop at the first step that fails, so errno below belongs to that step.
    ok = ok && m_pWriter->SetModifiedTime(m_current.nModified, m_current.nModifiedNanoseconds);
    if (!ok || !m_pWriter->Commit()) {
        const int error = errno;
        m_pWriter->Discard();
        return FailEntry(EntryWriteFailureText(error, kErrorCreating));
    }
    UpdateFileTree(target);
    return ENTRYRESULT::Done;
}

// Takes the link's text from the header when it is there, else from the entry's data. Both ways
// pass over the entry, so the failure below needs no SkipEntry before the next header is read.
CRarUnpacker::ENTRYRESULT CRarUnpacker::WriteSymbolicLink(const CString& destination, const CString& clean)
{
    std::string text;
    bool ok;
    {
        Rar::CUtf8Locale utf8;
        if (!m_current.strRedirName.empty()) {
            CString name(m_current.strRedirName.c_str());
            // In a link of type 2 or 3 the backslash separates folders: "..\lib\a" becomes
            // "../lib/a". In a Unix link it is an ordinary character of a name and must stay.
            if (m_current.nRedirType != kRedirUnixLink)
                name.Replace(L'\\', L'/');
            text = name.ToUtf8();
            ok = RARProcessFileW(m_hArchive, RAR_SKIP, nullptr, nullptr) == ERAR_SUCCESS;
        } else {
            ok = ReadStoredLinkText(m_hArchive, text);
        }
    }
    const std::shared_ptr<CSafeFolder> folder = m_pFolders->GetFolder();
    if (!ok || text.empty() || text.size() > kMaxEntryLinkText || !folder ||
        !PlaceEntryLink(*folder, GetFileNamePart(clean), text))
        return FailEntry(kEntryTextCreatingLink);
    UpdateFileTree(JoinPath(destination, clean));
    return ENTRYRESULT::Done;
}

// Gives the entry the data of the entry it names. Done can also mean that the work was only queued
// in m_pending, so a caller must run WritePendingCopies before it reports success.
CRarUnpacker::ENTRYRESULT CRarUnpacker::WriteHardLink(const CString& destination, const CString& clean)
{
    CString source;
    // The name is cleaned the same way as the keys of m_written and the paths compared in
    // WritePendingCopies. Without that, two spellings of one path would not match.
    if (!CleanEntryPath(CString(m_current.strRedirName.c_str()), source)) {
        SkipEntry();
        return FailEntry(kErrorLinkTargetMissing);
    }
    SkipEntry();
    const auto written = m_written.find(source.str());
    // Only type 4 may share the written file; a copy of type 5 goes to the queue. The destination
    // must be the same one, because the stored relative path is opened below it. A link that
    // cannot be made falls through to the queue too.
    if (m_current.nRedirType == kRedirHardLink && written != m_written.end() &&
        written->second.strDestination == destination) {
        const CString& relative = written->second.strRelative;
        const std::shared_ptr<CSafeFolder> from = SafeOpenFolder(destination, GetParentPath(relative));
        const std::shared_ptr<CSafeFolder> to = m_pFolders->GetFolder();
        if (from && to && PlaceEntryHardLink(*from, GetFileNamePart(relative), *to, GetFileNamePart(clean))) {
            UpdateFileTree(JoinPath(destination, clean));
            return ENTRYRESULT::Done;
        }
    }
    // The target's data comes in a second walk.
    m_pending.push_back(PENDINGCOPY{source.str(), destination, clean, m_strEntryPath});
    return ENTRYRESULT::Done;
}

// Opens the archive again and looks for the entries that the queue waits for, since the library
// cannot go back to data already passed. An entry can be extracted once per walk, so the first
// waiting name gets the data and the other names of that source are linked to it.
bool CRarUnpacker::WritePendingCopies()
{
    if (m_pending.empty())
        return true;
    std::vector<PENDINGCOPY> pending = std::move(m_pending);
    // A vector that was moved from has no guaranteed content, so it is emptied explicitly.
    m_pending.clear();
    bool ok = Reopen();
    std::vector<bool> done(pending.size(), false);
    while (ok) {
        RARFILEFULLINFO record;
        if (ReadHeader(record) != ERAR_SUCCESS)
            break;
        CString path;
        // Only an entry with data of its own can be a source; one that is itself a link or copy is
        // passed over.
        const bool isFile = !(record.bIsFolder || record.bInFolder) && m_current.nRedirType == 0;
        // The size of the list stands for "nobody waits for this entry".
        std::size_t first = pending.size();
        if (isFile && CleanEntryPath(record.strPath, path))
            for (std::size_t i = 0; i < pending.size(); ++i)
                if (!done[i] && pending[i].strSource == path.str()) {
                    first = i;
                    break;
                }
        if (first == pending.size()) {
            if (!SkipEntry())
                break;
            continue;
        }
        const PENDINGCOPY& copy = pending[first];
        m_strEntryPath = copy.strEntryPath;
        if (!m_pFolders->Enter(copy.strDestination, GetParentPath(copy.strRelative))) {
            SkipEntry();
            ok = false;
            FailEntry(kErrorCreating);
            break;
        }
        const CString target = JoinPath(copy.strDestination, copy.strRelative);
        const ENTRYRESULT result = ExtractData(target, GetFileNamePart(copy.strRelative));
        done[first] = true;
        if (result != ENTRYRESULT::Done) {
            ok = false;
            break;
        }
        // Further names of the same data are copies of this file's data too.
        for (std::size_t i = first + 1; i < pending.size(); ++i)
            if (!done[i] && pending[i].strSource == copy.strSource) {
                const std::shared_ptr<CSafeFolder> from = m_pFolders->GetFolder();
                const std::shared_ptr<CSafeFolder> to = SafeOpenFolder(pending[i].strDestination,
                                                                        GetParentPath(pending[i].strRelative));
                if (from && to &&
                    PlaceEntryHardLink(*from, GetFileNamePart(copy.strRelative), *to,
                                       GetFileNamePart(pending[i].strRelative)))
                    done[i] = true;
            }
    }
    // When ok is already false, the text names the real failure and must not be replaced. A walk
    // that ended early with names still waiting also ends up here.
    if (ok && std::find(done.begin(), done.end(), false) != done.end()) {
        FailEntry(kErrorLinkTargetMissing);
        ok = false;
    }
    m_pFolders->Reset();
    return ok;
}

// Settles the replace rule before any data is read, then chooses the way to write by the
// redirection type. The folder of the target must be open in m_pFolders.
CRarUnpacker::ENTRYRESULT CRarUnpacker::WriteCurrentFile(const CString& destination, const CString& clean)
{
    const CString target = JoinPath(destination, clean);
    const CString fileName = GetFileNamePart(clean);
    m_strLastPath = target;
    const ENTRYRESULT decided =
        DecideReplace(target, fileName, m_qwEntrySize, DosDateTimeToTm(m_dwEntryDosDateTime), m_iniUnpack,
                      m_iniYesToAll, m_pFolders->GetFolder().get());
    // After No or a failure the entry is passed over so that the batch can read the next header.
    // After Cancel nothing more is read, so its data is left where it is.
    if (decided != ENTRYRESULT::Done) {
        if (decided != ENTRYRESULT::Cancelled)
            SkipEntry();
        return decided;
    }
    ENTRYRESULT result;
    if (m_current.nRedirType >= kRedirUnixLink && m_current.nRedirType <= kRedirJunction)
        result = WriteSymbolicLink(destination, clean);
    else if (m_current.nRedirType == kRedirHardLink || m_current.nRedirType == kRedirFileCopy)
        result = WriteHardLink(destination, clean);
    else
        result = ExtractData(target, fileName);
    // Keyed by the path in the archive, not by the target, because a hard link names its source
    // that way. Without paths, "docs/a.txt" is stored under that key with the relative path
    // "a.txt". A file the user chose to keep is not recorded, so a link to it gets its data from
    // the second walk.
    if (result == ENTRYRESULT::Done && m_current.nRedirType == 0) {
        CString path;
        if (CleanEntryPath(m_current.strPath, path))
            m_written[path.str()] = WRITTEN{destination, clean};
    }
    return result;
}

// Cleans the path, makes the folders, then writes. Each way out that does not reach
// WriteCurrentFile calls SkipEntry, so that the next header read does not start at this entry's
// data.
CRarUnpacker::ENTRYRESULT CRarUnpacker::UnpackEntry(const RARFILEFULLINFO& record, const CString& destination,
                                                    const CString& relative)
{
    const bool isFolder = record.bIsFolder || record.bInFolder;
    CString clean;
    if (!CleanEntryPath(relative, clean)) {
        SkipEntry();
        return FailEntry(RefusedEntryPathText(relative, kErrorUnsafeName));
    }
    const CString folders = isFolder ? clean : GetParentPath(clean);
    // The folder stays open for the next entry, which mostly goes there too;
    // the folders made are remembered, so that a failed run leaves none
    // of them empty.
    if (!CreateTargetFolders(*m_pFolders, destination, folders)) {
        const wchar_t* text = FolderStepFailureText(errno, kErrorUnsafeName, kErrorCreating);
        SkipEntry();
        return FailEntry(text);
    }
    if (isFolder) {
        SkipEntry();
        return ENTRYRESULT::Done;
    }
    return WriteCurrentFile(destination, clean);
}

// Needs a header that was read and whose data is not yet passed over. When the entry is a queued
// link or copy, the second walk opens the archive again, and the caller's own walk no longer
// stands behind this entry.
bool CRarUnpacker::UnpackCurrentFile(const CString& name, const CString& folder)
{
    BeginOperation();
    CString clean;
    if (!m_hArchive || !CleanEntryPath(name, clean)) {
        m_strDetailedError = m_hArchive ? RefusedEntryPathText(name, kErrorUnsafeName) : kErrorNotFound;
        return false;
    }
    if (!m_pFolders->Enter(folder, GetParentPath(clean))) {
        m_strDetailedError = FolderStepFailureText(errno, kErrorUnsafeName, kErrorCreating);
        return false;
    }
    bool done = WriteCurrentFile(folder, clean) == ENTRYRESULT::Done;
    m_pFolders->Reset();
    if (done && !m_pending.empty())
        done = WritePendingCopies();
    return done;
}

bool CRarUnpacker::UnpackFile(const CString& path, const CString& destination)
{
    BeginOperation();
    RARFILEFULLINFO record;
    if (!LocateFile(path, record)) {
        // A text that LocateFile left, such as one about the password, is kept. Damage outweighs
        // it, and "not found" is used only when there is neither.
        if (!IsDamaged() && m_strDetailedError.IsEmpty())
            m_strDetailedError = kErrorNotFound;
        else if (IsDamaged())
            m_strDetailedError = GetDamageText();
        return false;
    }
    // The setting shortens files only: "docs/a.txt" goes to "a.txt", while a folder entry
    // "docs/sub" keeps its whole path.
    const CString relative = m_iniUnpack.bFilesWithoutPaths && !(record.bIsFolder || record.bInFolder)
                                 ? GetFileNamePart(record.strPath)
                                 : record.strPath;
    bool done = UnpackEntry(record, destination, relative) == ENTRYRESULT::Done;
    m_pFolders->Reset();
    if (done && !m_pending.empty())
        done = WritePendingCopies();
    if (!done)
        RemoveCreatedEmptyFolders();
    return done;
}

// Shared walk of UnpackFolder and UnpackArchive. It goes on after a single entry's failure and
// keeps the first text, but ends at damage, Cancel or an interruption. The result is true only
// when an entry was selected and nothing failed, so an empty selection is false.
bool CRarUnpacker::RunBatch(const CString& destination,
                            const std::function<bool(const RARFILEFULLINFO&, CString&)>& select)
{
    BeginOperation();
    if (!Reopen())
        return false;
    bool handled = false;
    bool failed = false;
    CString firstError;
    auto noteFailure = [&] {
        failed = true;
        if (firstError.IsEmpty())
            firstError = m_strDetailedError;
    };
    for (;;) {
        RARFILEFULLINFO record;
        // Emptied for each entry, so that a failure noted below carries its own text and not one
        // left by an earlier entry.
        m_strDetailedError.Empty();
        const int read = ReadHeader(record);
        if (read != ERAR_SUCCESS) {
            if (read != ERAR_END_ARCHIVE)
                noteFailure();
            break;
        }
        CString relative;
        if (!select(record, relative)) {
            if (!SkipEntry()) {
                noteFailure();
                break;
            }
            continue;
        }
        handled = true;
        const ENTRYRESULT result = UnpackEntry(record, destination, relative);
        if (result == ENTRYRESULT::Failed || result == ENTRYRESULT::Cancelled) {
            noteFailure();
            // A batch of data that cannot be read further ends.
            if (IsDamaged())
                break;
        }
        if (result == ENTRYRESULT::Cancelled || m_bAborted || m_bRunPasswordCancelled)
            break;
    }
    m_pFolders->Reset();
    // The second walk starts only after a clean first one: after a failure or an interruption the
    // queued links are left unwritten.
    if (!failed && !m_bAborted && !m_pending.empty() && !WritePendingCopies())
        noteFailure();
    // Puts back the first failure's text over whatever later entries left; after a run without
    // failures this empties it.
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
        // The folder's own entry is matched here, apart from what lies below it, so that an empty
        // folder is created too. For "a/docs" the target is "docs" without paths, else "a/docs".
        if ((record.bIsFolder || record.bInFolder) && record.strPath == folder) {
            relative = withoutPaths ? GetFileNamePart(folder) : folder;
            return true;
        }
        return targets.Select(record.strPath, relative);
    });
}

bool CRarUnpacker::UnpackArchive(const CString& destination)
{
    // Without paths, "a/x.txt" and "b/x.txt" both go to "x.txt", so the second one meets the
    // replace rule in WriteCurrentFile.
    return RunBatch(destination, [&](const RARFILEFULLINFO& record, CString& relative) {
        return SelectArchiveBatchTarget(record.strPath, record.bIsFolder || record.bInFolder,
                                        m_iniUnpack.bArchivesWithoutPaths != 0, relative);
    });
}
