#include "platform/PendingFile.h"

#include "platform/LeftoverFiles.h"
#include "platform/SafePath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool CPendingFile::Create(const std::shared_ptr<CSafeFolder>& folder, const CString& name, const char* prefix,
                          mode_t permissions)
{
    Discard();
    if (!folder || name.IsEmpty() || name.Find(L'/') >= 0 || !prefix) {
        errno = EINVAL;
        return false;
    }
    m_folder = folder;
    m_strName = name;
    m_pPrefix = prefix;
    // An unnamed file cannot take a name that is taken: over an existing
    // file the work goes under a temporary name from the start.
    if (m_folder->IsFree(name) && m_folder->CreateUnnamedFile(m_file, permissions))
        return true;
    if (CreateNamed(m_file, m_strTempName, permissions))
        return true;
    const int error = errno;
    m_folder.reset();
    m_strName.Empty();
    errno = error;
    return false;
}

bool CPendingFile::CreateNamed(CFileHandle& file, CString& name, mode_t permissions) const
{
    CFileHandle written;
    if (!m_folder->CreateTemporaryFile(m_pPrefix, written, name, permissions))
        return false;
    // Made for writing only: opened again for reading too, by name within
    // the folder, and only when it is still the file just made.
    const int fd = ::openat(m_folder->GetDescriptor(), name.ToUtf8().c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat made{}, opened{};
    if (fd < 0 || ::fstat(written.GetDescriptor(), &made) != 0 || ::fstat(fd, &opened) != 0 ||
        made.st_dev != opened.st_dev || made.st_ino != opened.st_ino) {
        const int error = fd < 0 ? errno : EEXIST;
        if (fd >= 0)
            ::close(fd);
        else
            m_folder->Delete(name);
        name.Empty();
        errno = error;
        return false;
    }
    file = CFileHandle(fd);
    return true;
}

bool CPendingFile::Fail()
{
    const int error = errno;
    Discard();
    errno = error;
    return false;
}

bool CPendingFile::Commit(bool bReplace)
{
    if (!m_folder || !m_file.IsOpen()) {
        errno = EBADF;
        return false;
    }
    if (!m_file.FlushData())
        return Fail();
    if (m_strTempName.IsEmpty() && !m_folder->NameUnnamedFile(m_file, m_strName)) {
        if (errno != EEXIST || !bReplace)
            return Fail();
        // Something came to stand at the name meanwhile: the file takes a
        // temporary name of its own and is renamed over it below.
        for (int attempt = 0; attempt < 16 && m_strTempName.IsEmpty(); ++attempt) {
            const CString candidate = CString::FromUtf8(MakeTemporaryName(m_pPrefix));
            if (m_folder->NameUnnamedFile(m_file, candidate))
                m_strTempName = candidate;
            else if (errno != EEXIST)
                return Fail();
        }
        if (m_strTempName.IsEmpty())
            return Fail();
    }
    if (!m_strTempName.IsEmpty()) {
        // A rename replaces; a second link never does (EEXIST), and the
        // temporary name goes once the file has its own.
        const std::string temp = m_strTempName.ToUtf8();
        const bool named = bReplace ? m_folder->Rename(m_strTempName, m_strName)
                                    : ::linkat(m_folder->GetDescriptor(), temp.c_str(), m_folder->GetDescriptor(),
                                               m_strName.ToUtf8().c_str(), 0) == 0;
        if (!named)
            return Fail();
        if (!bReplace)
            m_folder->Delete(m_strTempName);
        m_strTempName.Empty();
    }
    // The data is on the disk already: the name follows it there.
    ::fsync(m_folder->GetDescriptor());
    m_file.Close();
    m_folder.reset();
    return true;
}

void CPendingFile::Discard()
{
    m_file.Close();
    if (m_folder && !m_strTempName.IsEmpty())
        m_folder->Delete(m_strTempName);
    m_strTempName.Empty();
    m_folder.reset();
}
