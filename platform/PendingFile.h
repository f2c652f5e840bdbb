#pragma once

#include "platform/CString.h"
#include "platform/FileSystem.h"
#include "platform/PlatformExport.h"

#include <memory>
#include <sys/types.h>

class CSafeFolder;

// A file that stands under its name only once it is complete. Where the name
// is free it is written without a name (it vanishes with a killed process);
// where something stands at the name already, or the file system keeps no
// unnamed files, it is written under a temporary name beside it (made by
// CSafeFolder::CreateTemporaryFile, so that a killed run's leftover is known
// as ours). Commit flushes the data and gives the name in one step.
class VESK_PLATFORM_API CPendingFile
{
public:
    CPendingFile() = default;
    ~CPendingFile() { Discard(); }
    CPendingFile(const CPendingFile&) = delete;
    CPendingFile& operator=(const CPendingFile&) = delete;

    // Starts the file that is to become name in folder, open for reading and
    // writing; prefix begins a temporary name (".vesk-merge-"). False leaves
    // errno and nothing made.
    bool Create(const std::shared_ptr<CSafeFolder>& folder, const CString& name, const char* prefix,
                mode_t permissions = 0666);
    bool IsOpen() const { return m_file.IsOpen(); }
    CFileHandle& File() { return m_file; }
    const CString& GetName() const { return m_strName; }
    // The temporary name, empty while the file has none.
    const CString& GetTemporaryName() const { return m_strTempName; }
    // Flushes the data, gives the file its name and closes it. bReplace:
    // what stands at the name is replaced in one rename; else EEXIST when
    // anything stands there. False leaves errno, no file of ours and the
    // name as it was.
    bool Commit(bool bReplace);
    // Closes and removes the file.
    void Discard();

private:
    bool CreateNamed(CFileHandle& file, CString& name, mode_t permissions) const;
    bool Fail();

    std::shared_ptr<CSafeFolder> m_folder;
    CString m_strName;
    CString m_strTempName;
    const char* m_pPrefix = "";
    CFileHandle m_file;
};
