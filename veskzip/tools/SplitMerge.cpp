#include "veskzip/tools/SplitMerge.h"

#include "platform/FileSystem.h"
#include "platform/PendingFile.h"
#include "platform/SafePath.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
const wchar_t* const kTitle = L"Vesk-ZIP Archiver";

// Anything at the path, a dangling link too.
bool AnythingAt(const CString& path)
{
    struct stat st{};
    return ::lstat(NativePath(path).c_str(), &st) == 0;
}

// A write that failed for want of room or of the disk itself, against one
// that could not make or name the file.
bool IsWriteError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EIO || error == EFBIG;
}

// The folder the parts or the output go to ("." for none), opened once.
std::shared_ptr<CSafeFolder> OpenOutputFolder(const CString& folder)
{
    return SafeOpenFolder(folder.IsEmpty() ? CString(L".") : folder, CString());
}

} // namespace

std::uint64_t CSplitMerge::PartSizeInBytes(std::uint64_t value, int nUnit)
{
    std::uint64_t factor = 1;
    switch (nUnit) {
    case 1:
        factor = 1024;
        break;
    case 2:
        factor = 1048576;
        break;
    case 3:
        factor = 1073741824;
        break;
    default:
        break;
    }
    return value > kLargest / factor ? kLargest : value * factor;
}

std::uint64_t CSplitMerge::ParseGroupedNumber(const CString& text)
{
    std::uint64_t value = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t ch = text[i];
        if (ch == L' ')
            continue;
        if (ch < L'0' || ch > L'9')
            break;
        const unsigned digit = static_cast<unsigned>(ch - L'0');
        if (value > (kLargest - digit) / 10)
            return kLargest;
        value = value * 10 + digit;
    }
    return value;
}

bool CSplitMerge::CheckSplitValues(int nMode, int nParts, std::uint64_t nPartSize, int nUnit, CString& message)
{
    message.Empty();
    if (nMode == 0 && nParts < 1)
        message = L"Number of parts may not be less than 1.";
    else if (nMode != 0 && PartSizeInBytes(nPartSize, nUnit) < 1024)
        message = L"Part size may not be less than 1024 bytes.";
    return message.IsEmpty();
}

int CSplitMerge::Percent(std::uint64_t done, std::uint64_t total)
{
    if (total == 0)
        return 0;
    const double percent = static_cast<double>(done) / static_cast<double>(total) * 100.0;
    return std::clamp(static_cast<int>(percent), 0, 100);
}

CString CSplitMerge::PartPath(const CString& folder, const CString& name, int nPart)
{
    CString number;
    number.Format(L".%03d", nPart);
    return JoinPath(folder, name + number);
}

CSplitMerge::RESULT CSplitMerge::Fail(const wchar_t* format, const CString& path, const wchar_t* caption)
{
    m_strMessage.Format(format, path);
    m_strCaption = caption;
    return Failed;
}

bool CSplitMerge::StopConfirmed(const HOOKS& hooks, bool& bStopped)
{
    if (!bStopped && hooks.pump && hooks.pump() && hooks.confirmStop && hooks.confirmStop())
        bStopped = true;
    return bStopped;
}

CSplitMerge::RESULT CSplitMerge::Split(const CString& source, const CString& folder, std::uint64_t nPartSize,
                                       int nParts, const HOOKS& hooks)
{
    m_strMessage.Empty();
    m_strCaption.Empty();
    if (nPartSize == 0 && nParts < 1) {
        m_strMessage = L"Number of parts may not be less than 1.";
        m_strCaption = kTitle;
        return Failed;
    }
    // Only a regular file: a FIFO or device is refused, never waited on.
    CFileHandle input;
    if (!input.Open(source, CFileHandle::modeRead | CFileHandle::modeRegularOnly))
        return Fail(L"Cannot open file '%s'.", source, L"Error Opening File");

    const CString name = GetFileNamePart(source);
    const std::shared_ptr<CSafeFolder> dir = OpenOutputFolder(folder);
    int nPart = 1;
    CString partPath = PartPath(folder, name, nPart);
    // A part grows without its name (or under a temporary one) and takes its
    // name only when complete: a killed run leaves whole parts only, and
    // nothing there is ever overwritten or followed.
    CPendingFile part;
    auto createPart = [&]() -> bool {
        if (AnythingAt(partPath)) {
            Fail(L"A file '%s' already exists.", partPath, L"Error Creating File");
            return false;
        }
        if (!dir || !part.Create(dir, GetFileNamePart(partPath), ".vesk-split-")) {
            Fail(L"Cannot create file '%s'.", partPath, L"Error Creating File");
            return false;
        }
        return true;
    };
    auto commitPart = [&]() -> bool {
        if (part.Commit(false))
            return true;
        const int error = errno;
        if (error == EEXIST)
            Fail(L"A file '%s' already exists.", partPath, L"Error Creating File");
        else if (IsWriteError(error))
            Fail(L"Cannot write file '%s'.", partPath, L"Error Writing File");
        else
            Fail(L"Cannot create file '%s'.", partPath, L"Error Creating File");
        return false;
    };
    // A read or write failure takes the part being written away.
    auto failPart = [&](const wchar_t* format, const CString& path, const wchar_t* caption) {
        part.Discard();
        return Fail(format, path, caption);
    };
    if (!createPart())
        return Failed;
    if (hooks.begin)
        hooks.begin();

    // The source is read to the size it had when opened.
    const std::int64_t length = input.GetLength();
    if (length < 0)
        return failPart(L"Cannot read file '%s'.", source, L"Error Reading File");
    const std::uint64_t total = static_cast<std::uint64_t>(length);
    if (total == 0) {
        // An empty source leaves one empty part.
        return commitPart() ? Finished : Failed;
    }
    const std::uint64_t P = nPartSize != 0 ? nPartSize
                                           : total / static_cast<std::uint64_t>(nParts) +
                                                 (total % static_cast<std::uint64_t>(nParts) != 0 ? 1 : 0);
    const std::size_t B = static_cast<std::size_t>(std::min<std::uint64_t>(P, kBlockSize));
    m_buffer.resize(B);
    CString status;
    status.Format(L"Current recording part - %s ...", GetFileNamePart(partPath));
    if (hooks.progress)
        hooks.progress(0, total, status);

    std::uint64_t inPart = 0;
    std::uint64_t done = 0;
    bool bStopped = false;
    while (done < total) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(B, total - done));
        const std::int64_t got = input.Read(m_buffer.data(), want);
        // A source that shrank is as unreadable as one that fails.
        if (got <= 0)
            return failPart(L"Cannot read file '%s'.", source, L"Error Reading File");
        const std::uint64_t n = static_cast<std::uint64_t>(got);
        inPart += n;
        if (inPart < P) {
            if (!part.File().Write(m_buffer.data(), n))
                return failPart(L"Cannot write file '%s'.", partPath, L"Error Writing File");
        } else {
            const std::uint64_t first = P - (inPart - n);
            if (!part.File().Write(m_buffer.data(), first))
                return failPart(L"Cannot write file '%s'.", partPath, L"Error Writing File");
            if (!commitPart())
                return Failed;
            partPath = PartPath(folder, name, ++nPart);
            // The complete parts stay when the next cannot be made.
            if (!createPart())
                return Failed;
            status.Format(L"Current recording part - %s ...", GetFileNamePart(partPath));
            if (hooks.progress)
                hooks.progress(done, total, status);
            inPart -= P;
            if (inPart != 0 && !part.File().Write(m_buffer.data() + first, inPart))
                return failPart(L"Cannot write file '%s'.", partPath, L"Error Writing File");
        }
        done += n;
        if (hooks.progress)
            hooks.progress(done, total, CString());
        if (StopConfirmed(hooks, bStopped)) {
            // The part being written never had its name.
            part.Discard();
            for (int k = 1; k < nPart; ++k)
                DeleteFileW(PartPath(folder, name, k));
            return Stopped;
        }
    }
    // A part begun when the last one filled exactly received nothing.
    if (inPart == 0) {
        part.Discard();
        return Finished;
    }
    return commitPart() ? Finished : Failed;
}

CSplitMerge::RESULT CSplitMerge::Merge(const std::vector<CString>& inputs, const CString& target, const HOOKS& hooks)
{
    m_strMessage.Empty();
    m_strCaption.Empty();
    const FILESTATUS targetStatus = GetFileStatus(target);
    std::vector<FILESTATUS> statuses;
    statuses.reserve(inputs.size());
    for (const CString& input : inputs) {
        statuses.push_back(GetFileStatus(input));
        const FILESTATUS& st = statuses.back();
        if (targetStatus.bExists && st.bExists && st.device == targetStatus.device && st.inode == targetStatus.inode) {
            m_strMessage = L"The destination file cannot be one of the source files.";
            m_strCaption = L"Error Creating File";
            return Failed;
        }
    }
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        if (!statuses[i].bExists || !statuses[i].bIsRegular)
            return Fail(L"Cannot open file '%s'.", inputs[i], L"Error Opening File");
        total = statuses[i].qwSize > kLargest - total ? kLargest : total + statuses[i].qwSize;
    }

    // Written without a name beside the target (under a temporary name where
    // the target exists), and named only when every input was joined whole.
    const std::shared_ptr<CSafeFolder> dir = OpenOutputFolder(GetParentPath(target));
    CPendingFile pending;
    if (!dir || !pending.Create(dir, GetFileNamePart(target), ".vesk-merge-"))
        return Fail(L"Cannot create file '%s'.", target, L"Error Creating File");
    CFileHandle& output = pending.File();
    auto discard = [&]() { pending.Discard(); };
    if (hooks.begin)
        hooks.begin();

    m_buffer.resize(kBlockSize);
    std::uint64_t done = 0;
    bool bStopped = false;
    bool bKernelCopy = true;
    for (std::size_t i = 0; i < inputs.size() && !bStopped; ++i) {
        CFileHandle input;
        if (!input.Open(inputs[i], CFileHandle::modeRead | CFileHandle::modeRegularOnly)) {
            discard();
            return Fail(L"Cannot open file '%s'.", inputs[i], L"Error Opening File");
        }
        CString status;
        status.Format(L"Current reading part - %s ...", GetFileNamePart(inputs[i]));
        if (hooks.progress)
            hooks.progress(done, total, status);
        // Each input gives exactly the size it had when the run began.
        std::uint64_t remaining = statuses[i].qwSize;
        while (remaining > 0) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, remaining));
            // The kernel copies a block between regular files without the
            // buffer where the file systems allow it; any failure there is
            // taken again through the buffer, which tells read from write.
            ssize_t got = bKernelCopy ? ::copy_file_range(input.GetDescriptor(), nullptr, output.GetDescriptor(),
                                                          nullptr, want, 0)
                                      : -1;
            if (got < 0) {
                bKernelCopy = false;
                got = static_cast<ssize_t>(input.Read(m_buffer.data(), want));
                if (got > 0 && !output.Write(m_buffer.data(), static_cast<std::size_t>(got))) {
                    discard();
                    return Fail(L"Cannot write file '%s'.", target, L"Error Writing File");
                }
            }
            if (got <= 0) {
                discard();
                return Fail(L"Cannot read file '%s'.", inputs[i], L"Error Reading File");
            }
            remaining -= static_cast<std::uint64_t>(got);
            done += static_cast<std::uint64_t>(got);
            if (hooks.progress)
                hooks.progress(done, total, CString());
            if (StopConfirmed(hooks, bStopped))
                break;
        }
        input.Close();
        StopConfirmed(hooks, bStopped);
    }
    if (bStopped) {
        discard();
        return Stopped;
    }
    if (!pending.Commit(true)) {
        if (IsWriteError(errno))
            return Fail(L"Cannot write file '%s'.", target, L"Error Writing File");
        return Fail(L"Cannot create file '%s'.", target, L"Error Creating File");
    }
    return Finished;
}
