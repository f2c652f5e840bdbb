#pragma once

#include "platform/CString.h"
#include "platform/PlatformExport.h"
#include "platform/Types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Paths are CString with "/" separators; on disk they are the UTF-8 bytes of
// the text (CString keeps bytes that are not UTF-8, see Utf8.h).
inline std::string NativePath(const CString& path) { return path.ToUtf8(); }

// Windows file attributes as this system reads them: read-only = the owner
// has no write bit, hidden = the name begins with ".", system = never.
enum : DWORD {
    FILE_ATTRIBUTE_READONLY = 0x1,
    FILE_ATTRIBUTE_HIDDEN = 0x2,
    FILE_ATTRIBUTE_SYSTEM = 0x4,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_ARCHIVE = 0x20,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    FILE_ATTRIBUTE_REPARSE_POINT = 0x400,
    INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF,
};

// The attributes of the path (a symbolic link is judged by its target and
// also carries FILE_ATTRIBUTE_REPARSE_POINT); INVALID_FILE_ATTRIBUTES when
// nothing is there.
VESK_PLATFORM_API DWORD GetFileAttributesW(const CString& path);
// Read-only set removes every write bit, clear gives the owner write access;
// hidden and system cannot be changed and are ignored. Never follows a link.
VESK_PLATFORM_API bool SetFileAttributesW(const CString& path, DWORD attributes);

struct FILESTATUS
{
    bool bExists = false;
    bool bIsFolder = false;
    bool bIsLink = false;    // the path itself is a symbolic link
    bool bIsRegular = false; // a regular file (after following a link)
    std::uint64_t qwSize = 0;
    std::int64_t nModified = 0; // seconds since 1970 UTC
    DWORD dwAttributes = INVALID_FILE_ATTRIBUTES;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
};

// Status of a path, following a final symbolic link (bIsLink still tells).
VESK_PLATFORM_API FILESTATUS GetFileStatus(const CString& path);
VESK_PLATFORM_API bool PathExists(const CString& path);
VESK_PLATFORM_API bool IsFolderPath(const CString& path);

VESK_PLATFORM_API bool SetFileModTime(const CString& path, std::int64_t seconds);
VESK_PLATFORM_API bool CreateDirectoryW(const CString& path);
VESK_PLATFORM_API bool RemoveDirectoryW(const CString& path);
// Removes a file or a symbolic link (never its target).
VESK_PLATFORM_API bool DeleteFileW(const CString& path);
// Renames, replacing an existing file at the target atomically.
VESK_PLATFORM_API bool MoveFileW(const CString& from, const CString& to);

// Flushes a folder's entries (a new or removed name) to the disk.
VESK_PLATFORM_API bool FlushFolder(const CString& folder);
// The process's file-mode creation mask, read without changing it.
VESK_PLATFORM_API mode_t GetProcessUmask();

// The parent folder of a path ("/" for "/a"; empty when the path has no "/").
VESK_PLATFORM_API CString GetParentPath(const CString& path);
// The text after the last "/".
VESK_PLATFORM_API CString GetFileNamePart(const CString& path);
// Joins with exactly one "/" between the parts.
VESK_PLATFORM_API CString JoinPath(const CString& folder, const CString& name);

// One item of a folder listing.
struct FOLDERITEM
{
    CString strName;
    bool bIsFolder = false; // a real folder, not a link to one
    bool bIsLink = false;
    bool bIsRegular = false; // a regular file, or a link to one
    bool bIsOther = false;   // FIFO, socket, device, dangling link
    QWORD qwSize = 0;        // a regular file's size when it was listed
};

// The items of a folder, sorted by name (byte order), without "." and "..".
// False when the folder cannot be read.
VESK_PLATFORM_API bool ListFolder(const CString& folder, std::vector<FOLDERITEM>& items);

// Walks the tree below a folder depth-first in the order of ListFolder,
// calling visit(full path, item) before descending into a folder; a link to
// a folder is reported but never entered. visit returns false to stop the
// walk. Returns false when the walk was stopped or a folder could not be read.
VESK_PLATFORM_API bool WalkFolder(const CString& folder,
                                  const std::function<bool(const CString&, const FOLDERITEM&)>& visit);

// An open file descriptor that closes itself.
class VESK_PLATFORM_API CFileHandle
{
public:
    enum OpenMode {
        modeRead = 0x1,
        modeWrite = 0x2,      // write only
        modeReadWrite = 0x4,
        modeCreate = 0x10,    // create when missing
        modeTruncate = 0x20,
        modeExclusive = 0x40, // fail when the path exists
        modeNoFollow = 0x80,  // fail when the path is a symbolic link
        // Only a regular file (a link to one is followed): opened with
        // O_NONBLOCK so that a FIFO or device never blocks the open, checked
        // with fstat on the open descriptor (a path switched meanwhile cannot
        // slip in), then O_NONBLOCK is cleared. Anything else fails (EINVAL).
        modeRegularOnly = 0x100,
    };

    CFileHandle() = default;
    ~CFileHandle();
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    CFileHandle(CFileHandle&& other) noexcept;
    CFileHandle& operator=(CFileHandle&& other) noexcept;

    // Takes ownership of an open descriptor.
    explicit CFileHandle(int fd) : m_fd(fd) {}

    bool Open(const CString& path, unsigned mode, mode_t permissions = 0666);
    bool IsOpen() const { return m_fd >= 0; }
    int GetDescriptor() const { return m_fd; }
    // Gives the descriptor up to the caller, who closes it.
    int Detach()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes; false when the close reported an error (data may be lost).
    bool Close();

    // Reads up to size bytes (fewer only at the end of the file); -1 on error.
    std::int64_t Read(void* buffer, std::size_t size);
    std::int64_t ReadAt(void* buffer, std::size_t size, std::uint64_t offset);
    // Writes all bytes; false on error.
    bool Write(const void* buffer, std::size_t size);
    bool WriteAt(const void* buffer, std::size_t size, std::uint64_t offset);
    // Like lseek; -1 on error.
    std::int64_t Seek(std::int64_t offset, int whence);
    std::int64_t Tell();
    // The size of the open file; -1 on error.
    std::int64_t GetLength() const;
    bool SetLength(std::uint64_t size);
    bool Flush();
    // The file's data (and the size) on the disk, without other metadata.
    bool FlushData();
    // The open file's status; name (the file's own, when given) adds the
    // hidden mark of a name that begins with ".".
    bool Stat(FILESTATUS& status, const CString& name = CString()) const;
    // An exclusive advisory lock (flock) on the open file, without waiting;
    // false when another open file description holds one. Closing unlocks.
    bool TryLockExclusive();
    bool Unlock();

private:
    int m_fd = -1;
};

// Opens an archive, or one volume of a set, for reading before any reader
// touches it. Only a regular file opens (a link to one is followed); a FIFO,
// device, socket or folder is refused at once, never waited on. False:
// refusal holds the detailed text ("(/t/x.7z is a FIFO, not a regular
// file.)") when the path is of another type, and stays empty when the open
// failed otherwise (errno tells why).
VESK_PLATFORM_API bool OpenArchiveFile(CFileHandle& file, const CString& path, CString& refusal);
