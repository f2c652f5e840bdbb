#pragma once

#include "platform/CString.h"
#include "platform/Types.h"
#include "veskzipadd/sevenzip/ComObject.h"

#include <atomic>
#include <string>
#include <thread>

class C7zUnpacker;

namespace SevenZip {

// The callback of one extraction run (IArchiveExtractCallback with
// IProgress, and ICryptoGetTextPassword). The library asks it for each
// entry's output stream; the reader's decisions (C7zUnpacker's
// ProcessUnpack...) choose whether and where the entry is written, and the
// entry's end decides whether the new file stays. Progress, the pump and
// the interruption question run only on the thread that made the callback;
// a write from a thread of the library's own only learns whether to stop.
class C7zExtractCallback : public CComObject
{
public:
    // Made with count 0 and held at once by the pointer returned. A
    // password given is used without asking; otherwise the engine host is
    // asked at most once.
    static CComPtr<IArchiveExtractCallback> Create(C7zUnpacker* owner, bool passwordKnown, const CString& password);
    static C7zExtractCallback* From(IArchiveExtractCallback* callback)
    {
        return OwnerOf<C7zExtractCallback>(callback);
    }

    // The archive, the output folder (a "/" is appended when missing) and
    // the file name below it (one-entry extraction).
    void Init(IInArchive* archive, const CString& directoryPath, const CString& filePath);
    // Ends what the library left unfinished: a file still held is removed.
    void Finish();

    HRESULT SetTotal(std::uint64_t total);
    HRESULT SetCompleted(const std::uint64_t* completed);
    HRESULT GetStream(std::uint32_t index, ISequentialOutStream** stream, std::int32_t askMode);
    HRESULT PrepareOperation(std::int32_t askMode);
    HRESULT SetOperationResult(std::int32_t result);
    HRESULT CryptoGetTextPassword(BSTR* password);

protected:
    C7zExtractCallback(C7zUnpacker* owner, bool passwordKnown, const CString& password);
    ~C7zExtractCallback() override;
    void* FindInterface(const GUID& iid) override;

private:
    bool OnOwnerThread() const { return std::this_thread::get_id() == m_ownerThread; }
    // After a write of the current file.
    HRESULT OnWritten(std::uint64_t written);
    // Reads attributes, folder flag and modification time of the entry.
    HRESULT ReadEntryProperties(std::uint32_t index);
    // The interruption was confirmed: the file being written goes.
    HRESULT Abort();
    // Closes and removes the file being written.
    void DiscardOutput();
    // The text of an entry's result other than success; in a batch (a
    // folder or the archive) data the library could not give whole names
    // the entry.
    CString EntryResultText(std::int32_t result) const;

    TComSlot<IArchiveExtractCallback> m_extractCallback;
    TComSlot<ICryptoGetTextPassword> m_getPassword;

    BYTE m_bItemActive = 0;
    BYTE m_bEntryCounts = 0; // the result of the entry at hand is part of the operation's
    C7zUnpacker* m_pOwner;
    std::uint64_t m_qwTotal = 0;
    CComPtr<IInArchive> m_archive;
    CString m_strDirectoryPath;
    CString m_strFilePath;
    CString m_strDiskFilePath;
    BYTE m_bExtractMode = 0;
    FILETIME m_ftModified{};
    std::uint32_t m_dwAttributes = 0;
    BYTE m_bIsDir = 0;
    BYTE m_bAttributesDefined = 0;
    BYTE m_bModifiedDefined = 0;
    CComPtr<IOutStream> m_outFile;
    BYTE m_bPasswordDefined = 0;
    std::wstring m_password;
    bool m_bPasswordAsked = false;

    std::thread::id m_ownerThread;
    std::atomic<bool> m_bStop{false}; // seen by the library's own threads
};

} // namespace SevenZip
