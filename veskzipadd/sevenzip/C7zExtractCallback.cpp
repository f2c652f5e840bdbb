/*
 * Carries out one extraction run by turning the library's requests into files made by the owning
 * unpacker. Init must supply the archive first. For an entry, GetStream lets the unpacker decide
 * and opens the target, the stream reports its writes to OnWritten, and SetOperationResult
 * completes the file or records the failure. m_outFile is set while a file is unfinished, and
 * Finish or the destructor discards what is still held. m_bStop, once set, stays set, so later
 * calls from the library's threads learn of the stop too.
 */
#include "veskzipadd/sevenzip/C7zExtractCallback.h"

#include "platform/EngineHost.h"
#include "veskzipadd/sevenzip/C7zUnpacker.h"
#include "veskzipadd/sevenzip/FileOutStream.h"
#include "veskzipadd/sevenzip/SevenZipLibrary.h"

#include <sys/stat.h>

namespace SevenZip {

namespace {

// The entries are matched to the interface by position, so their order must stay that of the
// table's declaration.
const IArchiveExtractCallbackVtbl kExtractCallbackVtbl = {
    SEVENZIP_SLOT_IUNKNOWN(IArchiveExtractCallback),
    [](IArchiveExtractCallback* self, std::uint64_t total) {
        return OwnerOf<C7zExtractCallback>(self)->SetTotal(total);
    },
    [](IArchiveExtractCallback* self, const std::uint64_t* completed) {
        return OwnerOf<C7zExtractCallback>(self)->SetCompleted(completed);
    },
    [](IArchiveExtractCallback* self, std::uint32_t index, ISequentialOutStream** stream, std::int32_t askMode) {
        return OwnerOf<C7zExtractCallback>(self)->GetStream(index, stream, askMode);
    },
    [](IArchiveExtractCallback* self, std::int32_t askMode) {
        return OwnerOf<C7zExtractCallback>(self)->PrepareOperation(askMode);
    },
    [](IArchiveExtractCallback* self, std::int32_t result) {
        return OwnerOf<C7zExtractCallback>(self)->SetOperationResult(result);
    },
};

const ICryptoGetTextPasswordVtbl kGetPasswordVtbl = {
    SEVENZIP_SLOT_IUNKNOWN(ICryptoGetTextPassword),
    [](ICryptoGetTextPassword* self, BSTR* password) {
        return OwnerOf<C7zExtractCallback>(self)->CryptoGetTextPassword(password);
    },
};

// The detailed text of an entry's result other than success.
const wchar_t* ResultText(std::int32_t result, bool encrypted)
{
    switch (result) {
    case kOpResultUnsupportedMethod:
        return L"(This compression method is not supported.)";
    case kOpResultWrongPassword:
        return L"(Wrong password, or the file is corrupt.)";
    case kOpResultDataError:
    case kOpResultCrcError:
        // With encrypted data a wrong password also shows up as bad data or a bad checksum, so the
        // text names both causes.
        if (encrypted)
            return L"(Wrong password, or the file is corrupt.)";
        return result == kOpResultCrcError ? L"(CRC error - the file is corrupt.)"
                                           : L"(Data error - the file is corrupt.)";
    case kOpResultUnavailable:
    case kOpResultUnexpectedEnd:
        return L"(The archive ends inside the file. The archive is possibly corrupt.)";
    default:
        return L"(Error decompressing data. The archive is possibly corrupt.)";
    }
}

void SplitFileTime(const FILETIME& time, std::int64_t& seconds, std::uint32_t& nanoseconds)
{
    constexpr std::uint64_t kTicksPerSecond = 10000000;
    seconds = FileTimeToUnixSeconds(time);
    const std::uint64_t ticks = (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // The 1601 and 1970 epochs lie a whole number of seconds apart, so the remainder is the same
    // for both. A remainder of 1234567 ticks of 100 ns gives 123456700 nanoseconds.
    nanoseconds = static_cast<std::uint32_t>(ticks % kTicksPerSecond) * 100;
}

} // namespace

// The constructing thread becomes the owner thread, so create the callback on the thread that runs
// the extraction and may ask the user. A known password counts as defined even when it is empty,
// and then no question is asked.
C7zExtractCallback::C7zExtractCallback(C7zUnpacker* owner, bool passwordKnown, const CString& password)
    : m_pOwner(owner), m_ownerThread(std::this_thread::get_id())
{
    Bind(m_extractCallback, kExtractCallbackVtbl);
    Bind(m_getPassword, kGetPasswordVtbl);
    if (passwordKnown) {
        m_bPasswordDefined = 1;
        m_password = password.str();
    }
}

C7zExtractCallback::~C7zExtractCallback()
{
    // Discarding a held file calls the unpacker, which must therefore still exist at this point.
    DiscardOutput();
    WipeString(m_password);
}

CComPtr<IArchiveExtractCallback> C7zExtractCallback::Create(C7zUnpacker* owner, bool passwordKnown,
                                                            const CString& password)
{
    auto* callback = new C7zExtractCallback(owner, passwordKnown, password);
    return CComPtr<IArchiveExtractCallback>::AddRefOf(&callback->m_extractCallback);
}

void* C7zExtractCallback::FindInterface(const GUID& iid)
{
    if (iid == IID_IUnknown || iid == IID_ICryptoGetTextPassword)
        return static_cast<ICryptoGetTextPassword*>(&m_getPassword);
    if (iid == IID_IArchiveExtractCallback || iid == IID_IProgress)
        return static_cast<IArchiveExtractCallback*>(&m_extractCallback);
    return nullptr;
}

void C7zExtractCallback::Init(IInArchive* archive, const CString& directoryPath, const CString& filePath)
{
    m_archive = CComPtr<IInArchive>::AddRefOf(archive);
    m_strDirectoryPath = directoryPath;
    // GetStream joins folder and name directly: "/out" becomes "/out/", while an empty folder
    // stays empty so that the name is not turned into an absolute path.
    if (!m_strDirectoryPath.IsEmpty() && m_strDirectoryPath.Right(1) != L"/")
        m_strDirectoryPath += L'/';
    m_strFilePath = filePath;
}

void C7zExtractCallback::Finish()
{
    DiscardOutput();
    m_bItemActive = 0;
}

void C7zExtractCallback::DiscardOutput()
{
    if (!m_outFile)
        return;
    // The unpacker drops the target itself, because the library may still hold a reference to the
    // stream after m_outFile is released.
    m_pOwner->DiscardTargetFile();
    m_outFile.Reset();
}

HRESULT C7zExtractCallback::Abort()
{
    // Set before the file goes, so that a write from another thread is refused from here on.
    m_bStop = true;
    DiscardOutput();
    return E_ABORT;
}

HRESULT C7zExtractCallback::SetTotal(std::uint64_t total)
{
    m_qwTotal = total;
    return S_OK;
}

HRESULT C7zExtractCallback::SetCompleted(const std::uint64_t*)
{
    if (!OnOwnerThread())
        return m_bStop ? E_ABORT : S_OK;
    // Testing m_bStop first keeps a confirmed stop from pumping and asking again.
    if (m_bStop || !m_pOwner->PumpAndCheckStop(true))
        return Abort();
    return S_OK;
}

HRESULT C7zExtractCallback::OnWritten(std::uint64_t written)
{
    if (!OnOwnerThread())
        return m_bStop ? E_ABORT : S_OK;
    if (m_bStop || !m_pOwner->OnEntryData(written))
        return Abort();
    return S_OK;
}

HRESULT C7zExtractCallback::ReadEntryProperties(std::uint32_t index)
{
    // Cleared for each entry, or one without a time or attributes would take over those of the
    // entry before it. m_dwAttributes and m_ftModified keep old values and count only while their
    // flags are set.
    m_bAttributesDefined = 0;
    m_bModifiedDefined = 0;
    m_bIsDir = 0;
    const CLibrary* library = CLibrary::Get();
    if (!library)
        return E_FAIL;
    IInArchive* archive = m_archive.Get();
    CPropVariant attributes(*library);
    HRESULT result = archive->lpVtbl->GetProperty(archive, index, kpidAttrib, &attributes);
    if (result != S_OK)
        return result;
    // An empty property means the archive does not store the value, which is fine; a value of
    // another type is an error.
    if (attributes.Value().vt == VT_UI4) {
        m_dwAttributes = attributes.Value().ulVal;
        m_bAttributesDefined = 1;
    } else if (!attributes.IsEmpty()) {
        return E_FAIL;
    }
    CPropVariant folder(*library);
    result = archive->lpVtbl->GetProperty(archive, index, kpidIsDir, &folder);
    if (result != S_OK)
        return result;
    if (folder.Value().vt == VT_BOOL)
        m_bIsDir = folder.GetBool() ? 1 : 0;
    else if (!folder.IsEmpty())
        return E_FAIL;
    CPropVariant modified(*library);
    result = archive->lpVtbl->GetProperty(archive, index, kpidMTime, &modified);
    if (result != S_OK)
        return result;
    if (modified.Value().vt == VT_FILETIME) {
        m_ftModified = modified.Value().filetime;
        m_bModifiedDefined = 1;
    } else if (!modified.IsEmpty()) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT C7zExtractCallback::GetStream(std::uint32_t index, ISequentialOutStream** stream, std::int32_t askMode)
{
    if (!stream)
        return E_INVALIDARG;
    *stream = nullptr;
    if (m_outFile) {
        // The library went on without a result for the file being written.
        DiscardOutput();
        m_pOwner->FailEntry(EntryResultText(kOpResultDataError));
    }
    if (m_bStop || m_pOwner->m_bAborted)
        return E_ABORT;
    // Decisions and questions belong to the thread that asks the user.
    if (!OnOwnerThread()) {
        m_bStop = true;
        m_pOwner->FailEntry(L"(The 7-Zip library asked for a file from another thread. Nothing more was extracted.)");
        return E_ABORT;
    }
    m_bEntryCounts = 0;
    if (askMode == kAskSkip)
        return S_OK; // an entry not asked for, decoded only because of its solid block
    if (askMode != kAskExtract) {
        // The library only tests an entry whose data it cannot give (its
        // block failed before it): the result it reports is that entry's.
        SEVENZIPFILEFULLINFO record;
        // There will be no output file, so this flag is what lets SetOperationResult report the
        // failure.
        m_bEntryCounts = 1;
        m_pOwner->ReadEntryAt(index, record);
        return S_OK;
    }
    m_bItemActive = 1;
    // Mode 1 extracts the single entry at m_nCurrentIndex to the path given to Init. Mode 2 takes
    // a folder of the archive and the other modes the whole archive; there the unpacker picks the
    // target for each entry, replacing the path from Init.
    if (m_pOwner->m_nMode != 1) {
        const bool write = m_pOwner->m_nMode == 2
                               ? m_pOwner->ProcessUnpackFolder(m_pOwner->m_strFolderInArchive,
                                                               m_pOwner->m_strDestination, index)
                               : m_pOwner->ProcessUnpackArchive(m_pOwner->m_strDestination, index);
        SetTotal(m_pOwner->m_qwEntrySize);
        // S_OK with a null stream passes over this entry and lets the run continue. Only a
        // cancelled replace question ends the run here.
        if (!write) {
            m_bItemActive = 0;
            return m_pOwner->m_bReplaceCancelled ? E_ABORT : S_OK;
        }
        m_strFilePath = m_pOwner->m_strTargetName;
        m_strDirectoryPath = m_pOwner->m_strTargetFolder + L"/";
    } else if (index != m_pOwner->m_nCurrentIndex) {
        m_bItemActive = 0;
        return S_OK;
    }
    // From here on a bad result belongs to the operation, including that of a folder, which
    // returns below without a stream.
    m_bEntryCounts = 1;
    const HRESULT read = ReadEntryProperties(index);
    if (read != S_OK) {
        m_pOwner->FailEntry(L"(The entry's properties cannot be read. The archive is possibly corrupt.)");
        m_bItemActive = 0;
        return read;
    }
    m_strDiskFilePath = m_strDirectoryPath + m_strFilePath;
    if (m_bIsDir)
        return S_OK; // its folder is made
    // The Unix extension (0x8000) puts the mode in the high 16 bits, as
    // `7z a -snl` stores a symbolic link.
    constexpr std::uint32_t kUnixExtension = 0x8000;
    // For example, 0xA1FF8000 has the extension bit set and the mode 0xA1FF; masked with S_IFMT
    // that leaves 0xA000, which is S_IFLNK. Without the bit the high half is not read as a mode.
    const bool link = m_bAttributesDefined && (m_dwAttributes & kUnixExtension) &&
                      ((m_dwAttributes >> 16) & S_IFMT) == S_IFLNK;
    if (!m_pOwner->CreateTargetFile(link)) {
        m_bItemActive = 0;
        return S_OK; // this entry failed; the others go on
    }
    m_outFile = CFileOutStream::Create(m_pOwner->TargetFile(),
                                       [this](std::uint64_t written) { return OnWritten(written); });
    IOutStream* out = m_outFile.Get();
    // The library releases the stream it receives, so it needs a reference besides the one
    // m_outFile keeps.
    out->lpVtbl->AddRef(out);
    *stream = reinterpret_cast<ISequentialOutStream*>(out);
    return S_OK;
}

HRESULT C7zExtractCallback::PrepareOperation(std::int32_t askMode)
{
    m_bExtractMode = askMode == kAskExtract ? 1 : 0;
    return S_OK;
}

HRESULT C7zExtractCallback::SetOperationResult(std::int32_t result)
{
    if (!OnOwnerThread())
        return E_ABORT; // never while GetStream stays on the calling thread
    if (m_outFile) {
        C7zUnpacker::ENTRYFINISH finish;
        finish.ok = result == kOpResultOk;
        finish.failure = finish.ok ? CString() : EntryResultText(result);
        finish.modifiedDefined = m_bModifiedDefined != 0;
        if (finish.modifiedDefined)
            SplitFileTime(m_ftModified, finish.modifiedSeconds, finish.modifiedNanoseconds);
        // m_bExtractMode comes from PrepareOperation, so attributes are passed on just for an
        // entry announced as extracted.
        finish.attributesDefined = m_bExtractMode && m_bAttributesDefined;
        finish.attributes = m_dwAttributes;
        m_pOwner->FinishTargetFile(finish);
        // Released without DiscardOutput: the unpacker has already settled this file, and a
        // pointer left here would make the next GetStream or Finish discard it.
        m_outFile.Reset();
    } else if (result != kOpResultOk && m_bEntryCounts) {
        m_pOwner->FailEntry(EntryResultText(result));
    }
    m_bEntryCounts = 0;
    m_bItemActive = 0;
    return S_OK;
}

CString C7zExtractCallback::EntryResultText(std::int32_t result) const
{
    const bool encrypted = m_pOwner->m_bEntryEncrypted;
    const CString text = ResultText(result, encrypted);
    // Encrypted entries are left out because the password may be the cause. A CRC error in a plain
    // entry thus gets the entry's path added in mode 2, but stays the bare text in mode 1.
    const bool damage = !encrypted && result != kOpResultUnsupportedMethod && result != kOpResultWrongPassword;
    if (!damage || m_pOwner->m_nMode == 1)
        return text;
    return FormatEntryDamageText(m_pOwner->m_strEntryPath, text);
}

HRESULT C7zExtractCallback::CryptoGetTextPassword(BSTR* password)
{
    if (!password)
        return E_INVALIDARG;
    *password = nullptr;
    if (!m_bPasswordDefined) {
        // One question per operation: after Cancel every later request fails.
        if (m_bPasswordAsked || !OnOwnerThread())
            return E_ABORT;
        // Set before the answer is known, so that Cancel leaves it set while m_bPasswordDefined
        // stays 0; that pair is what refuses later requests.
        m_bPasswordAsked = true;
        CString typed;
        if (GetEngineHost().AskArchivePassword(typed, m_pOwner->m_strArchivePath) != PASSWORD_OK) {
            WipeString(typed);
            m_pOwner->m_bPasswordCancelled = true;
            return E_ABORT;
        }
        // The old text is wiped before the assignment, which might otherwise free its buffer with
        // the password still in it.
        WipeString(m_password);
        m_password = typed.str();
        WipeString(typed);
        m_bPasswordDefined = 1;
    }
    // The string comes from the library's own allocator because the library frees it.
    const CLibrary* library = CLibrary::Get();
    *password = library ? library->AllocString(m_password.c_str()) : nullptr;
    return *password ? S_OK : E_OUTOFMEMORY;
}

} // namespace SevenZip
