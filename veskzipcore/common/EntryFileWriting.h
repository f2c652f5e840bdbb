#pragma once

// The one way every reader writes an entry's file, and what the readers that
// copy an entry's bytes straight from the archive file share.
#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

class CSafeFolder;
class CSafeWriteFolder;

// Copies up to size bytes of in at offset to the current end of out inside
// the kernel; the bytes copied, -1 on error, -2 when the kernel cannot copy
// between these files (then the caller reads and writes itself).
std::int64_t KernelCopyRange(int in, QWORD offset, int out, std::size_t size);
// The same into out at outOffset; out's own position is neither used nor moved.
std::int64_t KernelCopyRange(int in, QWORD offset, int out, QWORD outOffset, std::size_t size);

// The text of an entry whose path CleanEntryPath refused: a control
// character in a path that is otherwise sound is said as such; any other
// refusal is the reader's own text for a name leading outside the target
// folder (outside).
constexpr const wchar_t* kEntryTextControlCharacter =
    L"(The file name holds a control character. The file was not extracted.)";
const wchar_t* RefusedEntryPathText(const CString& entry, const wchar_t* outside);

// One entry's file on its way to its name. Nothing ever stands under the
// entry's name until the file is complete: it is created without a name in
// the target's folder where the system allows (it vanishes with a killed
// process), else under a temporary name beside the target
// (".vesk-unpack-<process id>-<random>.tmp"); Commit gives it the entry's
// name, replacing what stands there only by renaming the complete file over
// it; Discard (and the destructor) remove it. Create, the writes and Finish
// may run on another thread than Commit, one at a time.
class CEntryFileWriter
{
public:
    CEntryFileWriter() = default;
    ~CEntryFileWriter() { Discard(); }
    CEntryFileWriter(const CEntryFileWriter&) = delete;
    CEntryFileWriter& operator=(const CEntryFileWriter&) = delete;

    // Starts the file that is to become name in folder (kept open for the
    // writer); false leaves errno and nothing made.
    bool Create(const std::shared_ptr<CSafeFolder>& folder, const CString& name, mode_t permissions = 0666);
    // Starts a symbolic link that is to become name in folder: File() takes
    // the link's text (in memory), and Commit makes the link with that text
    // unchanged (PlaceEntryLink); mode and time calls do nothing to it.
    bool CreateLink(const std::shared_ptr<CSafeFolder>& folder, const CString& name);
    bool IsLink() const { return m_bLink; }
    bool IsOpen() const { return m_file.IsOpen(); }
    // The file being written (open between Create and Finish).
    CFileHandle& File() { return m_file; }
    // The modification time (seconds since 1970 UTC) of the file being written.
    bool SetModifiedTime(std::int64_t seconds, long nanoseconds = 0);
    // The data, mode and time are complete: a named temporary file is closed
    // (an unnamed one stays open until it has its name). False: the data may
    // not have reached the disk; the file is removed.
    bool Finish();
    // Gives the finished file (Finish runs first when it has not) the
    // entry's name; false (the name could not be given, or the data may not
    // have reached the disk) leaves no file and the target as it was.
    bool Commit();
    // Closes and removes the file (a failed or interrupted entry).
    void Discard();

    // A temporary file of a writer whose process has ended (killed), which a
    // later extraction into the folder may remove.
    static bool IsLeftoverName(const std::string& name);

private:
    bool CreateNamed(CFileHandle& file, mode_t permissions);
    // Discard, keeping errno; false.
    bool DiscardFailed();
    // The unnamed file copied into a named temporary file, mode, time and
    // holes kept (where no name can be given to it at all).
    bool CopyToNamedFile();

    // The link's text from the memory file; false (ENAMETOOLONG, EINVAL)
    // for a text the system takes as no link.
    bool ReadLinkText(std::string& text);

    std::shared_ptr<CSafeFolder> m_folder;
    CString m_strName;     // the entry's name in m_folder
    CString m_strTempName; // the temporary name (empty while unnamed)
    CFileHandle m_file;
    bool m_bUnnamed = false;
    bool m_bLink = false; // m_file is the memory file of a link's text
};

// The longest link text the system makes a link of (PATH_MAX less its NUL).
constexpr std::size_t kMaxEntryLinkText = 4095;

// Makes name in folder a symbolic link holding text, byte for byte: the link
// is made under a temporary name beside it and renamed over name, so what
// stands there (a file or a link; never a folder) is replaced in one step and
// the name is never missing. Nothing is followed. False leaves errno.
bool PlaceEntryLink(const CSafeFolder& folder, const CString& name, const std::string& text);
// Makes name in folder a second name of the entry sourceName in source (a
// hard link; a symbolic link there is linked itself, never followed), the
// same way: under a temporary name, then renamed over name. False leaves errno.
bool PlaceEntryHardLink(const CSafeFolder& source, const CString& sourceName, const CSafeFolder& folder,
                        const CString& name);

// The text of an entry whose file could not be written or created because of
// error (an errno value): a full disk or an exhausted quota is named as such,
// any other error gives the reader's own text.
const wchar_t* EntryWriteFailureText(int error, const wchar_t* otherwise);

// How WriteEntryFile ended.
enum class ENTRYFILE
{
    Written,     // the file is complete at its name
    NotCreated,  // no file could be created in the folder
    NotCopied,   // copy returned false; nothing is left
    NotFinished, // its time, mode, close or name failed; nothing is left
};

// Writes the file name in the open folder through a CEntryFileWriter: copy
// fills the file; then the modification time (seconds since 1970 UTC) and,
// when permissions is not -1, those permission bits are set, and the file
// takes its name. The bits are given at the file's creation and set once
// more only where umask (the process's, read by the caller once per
// extraction; 0777 when not known) takes some of them away.
ENTRYFILE WriteEntryFile(CSafeWriteFolder& folder, const CString& name,
                         const std::function<bool(CFileHandle&)>& copy, std::int64_t modified,
                         int permissions = -1, mode_t umask = 0777);
