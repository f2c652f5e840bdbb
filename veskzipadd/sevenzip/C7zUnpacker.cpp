/*
 * Opens 7z archives through the 7-Zip library's COM-style objects and walks their entries one at a
 * time. An open creates a handler, wraps the file in a stream and passes both, with a password
 * callback, to OpenStream, which keeps the handler in m_pArchive on success. FindFile and
 * FindNextFileW then move m_nCurrentIndex, and the info methods read the properties of the entry
 * at that index. The library pointer is set and cleared together with m_pArchive, so code that
 * dereferences it must first know that an archive is open.
 */
#include "veskzipadd/sevenzip/C7zUnpacker.h"

#include "platform/CTime.h"
#include "platform/EngineHost.h"
#include "platform/SafePath.h"
#include "veskzipcore/common/EntryFileWriting.h"
#include "veskzipadd/sevenzip/C7zOpenCallback.h"
#include "veskzipadd/sevenzip/FileInStream.h"
#include "veskzipadd/sevenzip/SevenZipLibrary.h"

#include <cstring>

using namespace SevenZip;

namespace {

constexpr const wchar_t* kErrorOpeningFile = L"(Error opening file: %s.)";
constexpr const wchar_t* kErrorNoHandler = L"(The 7-Zip library cannot read 7z archives.)";
constexpr const wchar_t* kErrorNotArchive = L"(The file is not a 7z archive or it is damaged.)";
constexpr const wchar_t* kErrorDamagedList =
    L"(The archive is damaged: %s; its list of entries, kept at its end, cannot be read.)";
constexpr const wchar_t* kErrorWrongPassword = L"(Wrong password, or the archive is damaged.)";
// The message box between attempts shows this text; the parenthesised twin above goes into the
// detailed error.
constexpr const wchar_t* kTextWrongPassword = L"Wrong password, or the archive is damaged.";
constexpr const wchar_t* kErrorNotOpen = L"(No archive is open.)";
constexpr const wchar_t* kErrorNoEntry = L"(No entry is current.)";
constexpr const wchar_t* kErrorReadingEntry = L"(The entry's name cannot be read.)";

} // namespace

C7zUnpacker::C7zUnpacker()
    : m_pWriteFolder(std::make_unique<CSafeWriteFolder>()), m_pTargetFile(std::make_unique<CEntryFileWriter>())
{
}

// Defined here because the header only forward-declares the types its unique_ptr members hold, and
// deleting them needs the full types.
C7zUnpacker::~C7zUnpacker()
{
    ReleaseArchive();
    WipeString(m_strPassword);
}

// Does no harm when nothing is open, so the destructor and BeginOpen call it unconditionally.
// Zeroing the walk state makes FindNextFileW return false until FindFile has run on the next
// archive.
void C7zUnpacker::ReleaseArchive()
{
    if (m_pArchive) {
        m_pArchive->lpVtbl->Close(m_pArchive);
        m_pArchive->lpVtbl->Release(m_pArchive);
        m_pArchive = nullptr;
    }
    m_h7zLibrary = nullptr;
    m_nNumItems = 0;
    m_nNextIndex = 0;
    m_nCurrentIndex = 0;
    m_bCurrent = false;
}

IInArchive* C7zUnpacker::CreateHandler(const GUID& classId)
{
    const CLibrary* library = CLibrary::Get();
    if (!library) {
        SetDetailedError(L"(" + CLibrary::GetLoadError() + L")");
        return nullptr;
    }
    CComPtr<IInArchive> archive;
    if (library->CreateObject(classId, IID_IInArchive, archive.ReceiveVoid()) != S_OK || !archive) {
        SetDetailedError(kErrorNoHandler);
        return nullptr;
    }
    // Detach gives the caller the one reference; on the failure paths above, the smart pointer
    // releases whatever it holds.
    return archive.Detach();
}

// Leaves m_bUsePassword and m_strPassword alone: the caller sets them before the open, and
// OpenArchiveOnce reads them after this call.
IInArchive* C7zUnpacker::BeginOpen()
{
    ReleaseArchive();
    m_strDetailedError.Empty();
    m_bPasswordEntered = 0;
    return CreateHandler(CLSID_Format7z);
}

IInStream* C7zUnpacker::OpenFileStream(const CString& path)
{
    int error = 0;
    CString refusal;
    CComPtr<IInStream> stream = CFileInStream::Open(path, error, &refusal);
    if (!stream) {
        CString text;
        text.Format(kErrorOpeningFile, CString::FromUtf8(std::strerror(error)).GetString());
        // A refusal text from the stream class takes precedence over the errno text.
        SetDetailedError(refusal.IsEmpty() ? text : refusal);
    }
    return stream.Detach();
}

bool C7zUnpacker::OpenArchive(const CString& path)
{
    return OpenAskingAgain(path, [this, &path] { return OpenArchiveOnce(path); });
}

bool C7zUnpacker::OpenAskingAgain(const CString& path, const std::function<bool()>& open)
{
    m_strArchivePath = path;
    for (;;) {
        // Cleared before each attempt because OpenStream only ever sets it. If a typed password is
        // rejected and the user cancels the next question, the flag stays false and the loop ends;
        // a stale true would ask forever.
        m_bTypedPasswordRejected = false;
        if (open())
            return true;
        if (!m_bTypedPasswordRejected)
            return false;
        GetEngineHost().MessageBox(kTextWrongPassword, L"Vesk-ZIP Archiver", MB_OK | MB_ICONERROR);
    }
}

bool C7zUnpacker::OpenArchiveOnce(const CString& path)
{
    // Each attempt builds a new handler, stream and callback, so nothing of a rejected attempt
    // carries over. These pointers drop their references on return; OpenStream takes its own for
    // the archive it keeps.
    CComPtr<IInArchive> archive;
    *archive.Receive() = BeginOpen();
    if (!archive)
        return false;
    CComPtr<IInStream> stream;
    *stream.Receive() = OpenFileStream(path);
    if (!stream)
        return false;
    CComPtr<IArchiveOpenCallback> callback = C7zOpenCallback::Create(m_bUsePassword != 0, m_strPassword);
    C7zOpenCallback::From(callback.Get())->SetArchivePath(path);
    return OpenStream(archive.Get(), stream.Get(), callback.Get());
}

bool C7zUnpacker::OpenStream(IInArchive* archive, IInStream* stream, IArchiveOpenCallback* callback)
{
    m_iniYesToAll = INIYESTOALL();
    ClearDamage();
    // No limit on where the signature may start: a self-extractor's stub
    // comes first.
    const HRESULT result = archive->lpVtbl->Open(archive, stream, nullptr, callback);
    const C7zOpenCallback* opened = C7zOpenCallback::From(callback);
    if (result != S_OK) {
        // A 7z archive whose list of entries (kept at its end) is cut off or
        // damaged says so in the flags the failed open leaves.
        const CLibrary* library = CLibrary::Get();
        // Read before Close, while the handler still holds the flags of the failed open.
        const CString damage = library ? DescribeOpenDamage(*library, archive) : CString();
        archive->lpVtbl->Close(archive);
        // The order matters: a wrong password can make encrypted headers look damaged, so the
        // password explanations come before the damage text.
        if (opened->WasPasswordCancelled()) {
            SetDetailedError(kErrorNoPassword);
        } else if (opened->IsPasswordDefined() && opened->GetPasswordRequests() > 0) {
            SetDetailedError(kErrorWrongPassword);
            // Only a typed password is worth another attempt; one supplied through m_bUsePassword
            // would be handed over unchanged and fail again.
            m_bTypedPasswordRejected = opened->WasPasswordTyped();
        } else if (!damage.IsEmpty()) {
            CString text;
            text.Format(kErrorDamagedList, damage.GetString());
            SetDetailedError(text);
        } else {
            SetDetailedError(kErrorNotArchive);
        }
        return false;
    }
    // The caller's smart pointer releases its reference when it returns, so the member needs one
    // of its own.
    archive->lpVtbl->AddRef(archive);
    m_pArchive = archive;
    m_h7zLibrary = CLibrary::Get();
    // What the library could read of a damaged archive lists; the walk
    // ends damaged after its last item.
    const CString damage = DescribeOpenDamage(*m_h7zLibrary, archive);
    if (!damage.IsEmpty())
        SetDamage(GetLastItemPath(*m_h7zLibrary, archive), damage);
    if (opened->IsPasswordDefined()) {
        m_bPasswordEntered = 1;
        CString password = opened->GetPassword();
        // Wiped first because assignment alone may free the old buffer with the password still in
        // it.
        WipeString(m_strPassword);
        m_strPassword = password;
        WipeString(password);
    }
    return true;
}

bool C7zUnpacker::CloseArchive()
{
    if (!m_pArchive) {
        SetDetailedError(kErrorNotOpen);
        return false;
    }
    ReleaseArchive();
    return true;
}

bool C7zUnpacker::FindFile()
{
    m_nNextIndex = 0;
    m_nNumItems = 0;
    m_bCurrent = false;
    if (!m_pArchive) {
        SetDetailedError(kErrorNotOpen);
        return false;
    }
    std::uint32_t count = 0;
    if (m_pArchive->lpVtbl->GetNumberOfItems(m_pArchive, &count) != S_OK)
        count = 0;
    m_nNumItems = count;
    return count > 0;
}

// The result tells whether more entries follow, not whether this step succeeded. With three items
// the calls make 0, 1 and 2 current and return true, true, false; a fourth returns false with no
// current entry. A loop must therefore use the entry before testing the result.
bool C7zUnpacker::FindNextFileW()
{
    if (!m_pArchive || m_nNextIndex >= m_nNumItems) {
        m_bCurrent = false;
        return false;
    }
    m_nCurrentIndex = m_nNextIndex++;
    m_bCurrent = true;
    return m_nNextIndex < m_nNumItems;
}

// The view points into name or converted, so both must outlive path.
bool C7zUnpacker::ReadCurrentEntry(CPropVariant& name, CString& converted, std::wstring_view& path, bool& isFolder)
{
    if (!m_pArchive) {
        SetDetailedError(kErrorNotOpen);
        return false;
    }
    if (!m_bCurrent) {
        SetDetailedError(kErrorNoEntry);
        return false;
    }
    if (m_pArchive->lpVtbl->GetProperty(m_pArchive, m_nCurrentIndex, kpidPath, &name) != S_OK) {
        SetDetailedError(kErrorReadingEntry);
        return false;
    }
    if (!name.GetPlainText(path)) {
        converted = name.GetString();
        path = converted.str();
    }
    CPropVariant folder(*m_h7zLibrary);
    // A folder flag that cannot be read counts as "not a folder" and does not fail the entry.
    isFolder = m_pArchive->lpVtbl->GetProperty(m_pArchive, m_nCurrentIndex, kpidIsDir, &folder) == S_OK &&
               folder.GetBool();
    return true;
}

bool C7zUnpacker::ReadCurrentEntry(CString& path, bool& isFolder)
{
    // Checked here as well as in the overload, because the next step dereferences m_h7zLibrary,
    // which is null while nothing is open.
    if (!m_pArchive) {
        SetDetailedError(kErrorNotOpen);
        return false;
    }
    CPropVariant name(*m_h7zLibrary);
    CString converted;
    std::wstring_view text;
    if (!ReadCurrentEntry(name, converted, text, isFolder))
        return false;
    // An empty converted means the view points into name, which dies on return, so the text is
    // copied; otherwise the converted string is moved out.
    path = converted.IsEmpty() ? CString(text) : std::move(converted);
    return true;
}

bool C7zUnpacker::GetFileShortInfo(SEVENZIPFILESHORTINFO& record)
{
    record = SEVENZIPFILESHORTINFO();
    bool isFolder = false;
    if (!ReadCurrentEntry(record.strPath, isFolder))
        return false;
    SetArchiveEntryNames(record, record.strPath, isFolder);
    return true;
}

bool C7zUnpacker::GetFileFullInfo(SEVENZIPFILEFULLINFO& record)
{
    record = SEVENZIPFILEFULLINFO();
    bool isFolder = false;
    // The name is read into the record and its parts cut from it there.
    if (!ReadCurrentEntry(record.strPath, isFolder))
        return false;
    SetArchiveEntryNames(record, record.strPath, isFolder);
    // Folders keep the cleared record's defaults for size, time, CRC and method.
    if (isFolder)
        return true;

    auto read = [this](PROPID id, CPropVariant& value) {
        return m_pArchive->lpVtbl->GetProperty(m_pArchive, m_nCurrentIndex, id, &value) == S_OK;
    };
    record.qwSize = ReadNumber(kpidSize);
    record.qwPackedSize = ReadNumber(kpidPackSize);
    record.dwAttributes = static_cast<DWORD>(ReadNumber(kpidAttrib));
    CPropVariant modified(*m_h7zLibrary);
    std::int64_t seconds = 0;
    // The time stays at its default when the property is missing or holds no usable time; the
    // entry is still reported as read.
    if (read(kpidMTime, modified) && modified.GetUnixTime(seconds))
        record.dwDosDateTime = TimeToDosDateTime(seconds); // local time, clamped to 1980-2107
    record.dwCRC32 = static_cast<DWORD>(ReadNumber(kpidCRC));
    CPropVariant method(*m_h7zLibrary);
    // ReadEntryAt searches this text for "AES" to decide whether the entry is encrypted.
    if (read(kpidMethod, method))
        record.strMethod = method.GetString();
    return true;
}
