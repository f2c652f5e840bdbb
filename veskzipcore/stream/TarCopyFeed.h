#pragma once

// The tar copy of a stream reader on its way: the member decoded in 256 KiB
// blocks and written to a file in the temporary folder that has no name until
// it is committed, with the host's "Copy Progress" window and its Stop. A
// walk reads the copy as it is written (ITarFeed); everything else drains it
// first. Internal to the stream readers.

#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/SafePath.h"
#include "platform/Types.h"
#include "platform/Window.h"
#include "veskzipcore/common/EntryFileWriting.h"
#include "veskzipcore/tar/TarFormat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CStreamDecoder;
class CCopyPump;

class CTarCopyFeed final : public ITarFeed
{
public:
    enum class STATE {
        Running,     // more data may follow
        Ended,       // the member ended; the copy holds all of it
        Damaged,     // the data is damaged or ends early; the copy holds what was decoded before
        Failed,      // the decoder could not run on (GetFailureText) or the copy could not be written
        Interrupted, // the user stopped the copy
    };

    CTarCopyFeed();
    ~CTarCopyFeed() override;
    CTarCopyFeed(const CTarCopyFeed&) = delete;
    CTarCopyFeed& operator=(const CTarCopyFeed&) = delete;

    // Creates the copy that is to become name in folder and shows the progress
    // window (expectedSize: the progress total). False, with GetFailureText,
    // when the folder or the file cannot be made.
    bool Begin(std::unique_ptr<CStreamDecoder> decoder, const CString& folder, const CString& name,
               QWORD expectedSize);
    // A second descriptor of the copy, open for reading; false when the
    // system offers none.
    bool OpenForReading(CFileHandle& file) const;

    std::int64_t ReadAt(CFileHandle& file, BYTE* out, std::size_t size, QWORD pos) override;
    // Decodes the rest of the member into the copy; the progress window closes.
    void Drain();

    STATE GetState() const { return m_state; }
    // The detailed text of Failed.
    const wchar_t* GetFailureText() const { return m_pszFailure; }
    CEntryFileWriter& Writer() { return m_writer; }
    CSafeWriteFolder& Folder() { return m_folder; }
    // The copy's folder, and its name there.
    const CString& GetFolderPath() const { return m_strFolder; }
    const CString& GetName() const { return m_strName; }

private:
    // Decodes at most one block into out and writes it to the copy: the
    // bytes decoded, 0 when nothing more comes (the state says why).
    std::size_t Step(BYTE* out, std::size_t size);
    void CloseProgress();

    std::unique_ptr<CStreamDecoder> m_pDecoder;
    CSafeWriteFolder m_folder;
    CEntryFileWriter m_writer;
    CString m_strFolder;
    CString m_strName;
    std::unique_ptr<CWnd> m_pProgress;
    std::unique_ptr<CCopyPump> m_pPump;
    std::vector<BYTE> m_skip; // blocks decoded past, on their way to the copy only
    QWORD m_qwDecoded = 0;    // the copy holds [0, m_qwDecoded)
    QWORD m_qwExpected = 0;
    STATE m_state = STATE::Running;
    const wchar_t* m_pszFailure = nullptr;
};
