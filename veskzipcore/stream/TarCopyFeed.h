#pragma once

// The tar copy of a stream reader on its way: the member decoded in 256 KiB
// blocks and written to a file in the temporary folder that has no name until
// it is committed, with the host's "Copy Progress" window and its Stop. A
// thread of its own decodes and writes the blocks a few ahead, while the
// caller's thread takes them in order (reporting progress and asking about a
// stop there). A walk reads the copy as it is written (ITarFeed); everything
// else drains it first. Internal to the stream readers.

#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/SafePath.h"
#include "platform/Types.h"
#include "platform/Window.h"
#include "veskzipcore/common/EntryFileWriting.h"
#include "veskzipcore/tar/TarFormat.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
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
        Failed,      // the decoder could not run on (GetFailureText), the copy could not be written,
                     // or it would leave its file system too little room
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
    static constexpr std::size_t kBlocks = 4;
    struct BLOCK
    {
        std::vector<BYTE> data;
        std::size_t nSize = 0;
        bool bFull = false; // decoded and written, not yet given back by the caller
    };

    // Whether the copy's file system keeps at least 1 GiB and 5 % free after
    // the blocks written up to the next look (it is looked at every
    // kRoomInterval blocks).
    bool LeavesRoom();
    static constexpr std::size_t kRoomInterval = 16;

    // The decoding thread: fills the blocks in turn, each written to the copy
    // before it is handed on, until the data ends or fails or it is stopped.
    void Decode();
    // Starts the decoding thread (at the first block taken); false when
    // there is none to be had.
    bool StartDecoding();
    // Ends the decoding thread (at once after its current block).
    void StopDecoding();
    // Gives back the block taken last and waits for the next one, with the
    // progress report and the stop question; false when none comes (the
    // state says why).
    bool TakeBlock();
    void CloseProgress();

    std::unique_ptr<CStreamDecoder> m_pDecoder;
    CSafeWriteFolder m_folder;
    CEntryFileWriter m_writer;
    CString m_strFolder;
    CString m_strName;
    std::unique_ptr<CWnd> m_pProgress;
    std::unique_ptr<CCopyPump> m_pPump;
    QWORD m_qwExpected = 0;
    // The caller's side: the block it holds (m_nCurrent) ends at
    // m_qwDecoded, of which it handed out up to m_qwHanded.
    QWORD m_qwDecoded = 0;
    QWORD m_qwHanded = 0;
    std::size_t m_nCurrent = 0;
    bool m_bHolding = false;
    bool m_bStarted = false;
    STATE m_state = STATE::Running;
    const wchar_t* m_pszFailure = nullptr;

    // Shared with the decoding thread under m_mutex.
    std::array<BLOCK, kBlocks> m_blocks;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bStop = false;
    bool m_bDecodeDone = false;
    STATE m_decodedEnd = STATE::Ended;
    const wchar_t* m_pszDecodeFailure = nullptr;
    std::thread m_decoding;
};
