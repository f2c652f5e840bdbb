#pragma once

#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/SafePath.h"
#include "veskzipcore/common/EntryFileWriting.h"
#include "veskzipcore/common/Records.h"
#include "veskzipcore/zip/ZipCryptoAes.h"
#include "veskzipcore/zip/ZipCryptoTraditional.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

class CZipMethodDecoder;

// Where one entry's data lies and how it is deciphered, set up before the
// decoder runs.
struct ZIPENTRYDATA
{
    QWORD qwPos = 0;    // first byte of the compressed data (after a cipher header)
    QWORD qwLength = 0; // compressed bytes (without cipher header and code)
    DWORD dwMethod = 0; // the real method (under AES too)
    bool bAes = false;
    bool bTraditional = false;
    int nAesVersion = 0; // 1 or 2 (AE-1, AE-2) for AES entries
    // Made only for an enciphered entry: most entries are not, and a cipher
    // is large and wiped when it goes.
    std::unique_ptr<CZipCryptoAes> aes;
    std::unique_ptr<CZipCryptoTraditional> traditional;
};

// One file entry on its way from the archive to its target. The reader
// prepares it on its own thread (record, cipher, the temporary file beside
// the target); Run then deciphers, decodes, verifies and finishes the
// temporary file on any thread, touching nothing but the job, the decoder
// it is given and positioned reads of the archive; the reader renames the
// file over its target on its own thread again, in entry order.
class CZipExtractJob
{
public:
    enum class RESULT
    {
        Done,    // the temporary file is complete, closed and verified
        Failed,  // text says why
        Stopped, // progress said stop
    };

    ZIPFILEFULLINFO record;
    ZIPENTRYDATA data;
    CString strFullPath;                 // the target
    std::shared_ptr<CSafeFolder> folder; // the target's folder
    CEntryFileWriter writer;             // the file on its way to the target
    // The entry passed the replace rule: its name goes to the progress
    // window (also when a later step fails).
    bool bShown = false;
    // The most memory decoding may take beyond the decoder's buffers.
    std::size_t nMemory = 0;

    RESULT result = RESULT::Failed;
    const wchar_t* pszError = nullptr; // the detailed text of a failure

    // Between a worker and the reader's thread while the job runs.
    std::atomic<QWORD> qwWritten{0};     // plain bytes written so far
    std::atomic<bool> bProgressed{false}; // a block was written (the reader reports and pumps)
    std::atomic<bool> bCancel{false};     // stop at the next block
    std::atomic<bool> bFinished{false};   // Run has ended (or the job was dropped unrun)

    // The memory an entry of this method and size may need to decode;
    // wordBytes are its first two data bytes (the PPMd parameter word) or
    // null when unknown.
    static std::size_t EstimateMemory(DWORD dwMethod, QWORD qwSize, const BYTE* wordBytes);

    // Starts the entry's file beside the target and decodes into it. progress gets the plain bytes written
    // after each block and returns false to stop.
    void Run(CZipMethodDecoder& decoder, CFileHandle& archive, const std::function<bool(QWORD)>& progress);
    // Gives the finished file its target's name (a symbolic-link entry
    // becomes a link holding its data as text); false leaves it removed.
    bool Rename();
    // An entry made on Unix whose mode says symbolic link (as `zip -y` stores one).
    bool IsSymbolicLink() const;
    // Removes the file (a failed or dropped job).
    void Discard() { writer.Discard(); }

private:
    bool CreateFile();
    bool Decode(CZipMethodDecoder& decoder, CFileHandle& archive, const std::function<bool(QWORD)>& progress);
    bool Verify(CZipMethodDecoder& decoder, CFileHandle& archive);
    bool Finish();
    bool Fail(const wchar_t* text)
    {
        result = RESULT::Failed;
        pszError = text;
        return false;
    }
};
