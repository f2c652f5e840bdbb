#include "veskzipcore/stream/TarCopyFeed.h"

#include "platform/EngineHost.h"
#include "veskzipcore/common/EngineProtocol.h"
#include "veskzipcore/stream/CStreamUnpacker.h"
#include "veskzipcore/stream/StreamDecoder.h"

#include <algorithm>
#include <fcntl.h>
#include <string>

// The pump and the interruption question of the copy: "Interrupt the copy?"
// on the copy window's stop (or an unpack stop).
class CCopyPump : public CEngineProtocol
{
public:
    explicit CCopyPump(HWND hWnd) : CEngineProtocol(kCopyKind) { m_hWndProgress = hWnd; }
    using CEngineProtocol::PumpAndCheck;
};

CTarCopyFeed::CTarCopyFeed() = default;

CTarCopyFeed::~CTarCopyFeed()
{
    CloseProgress();
}

bool CTarCopyFeed::Begin(std::unique_ptr<CStreamDecoder> decoder, const CString& folder, const CString& name,
                         QWORD expectedSize)
{
    m_pDecoder = std::move(decoder);
    m_strFolder = folder;
    m_strName = name;
    m_qwExpected = expectedSize;
    if (name.IsEmpty() || !m_folder.Enter(folder, CString())) {
        m_state = STATE::Failed;
        m_pszFailure = CStreamUnpacker::kErrorTempFolder;
        return false;
    }
    if (!m_pDecoder || !m_writer.Create(m_folder.GetFolder(), name)) {
        m_state = STATE::Failed;
        m_pszFailure = CStreamUnpacker::kErrorCopyWriting;
        return false;
    }
    // The host's modeless "Copy Progress" window reports the copy and takes
    // its Stop; the unpack progress window waits meanwhile.
    m_pProgress = GetEngineHost().CreateCopyProgress();
    const HWND hWnd = m_pProgress ? m_pProgress->GetSafeHwnd() : nullptr;
    m_pPump = std::make_unique<CCopyPump>(hWnd);
    if (hWnd)
        ::SendMessage(hWnd, WM_COPY_PROGRESS, 0, reinterpret_cast<LPARAM>(name.GetString()));
    return true;
}

bool CTarCopyFeed::OpenForReading(CFileHandle& file) const
{
    if (!m_writer.IsOpen())
        return false;
    CFileHandle& written = const_cast<CEntryFileWriter&>(m_writer).File();
    const std::string self = "/proc/self/fd/" + std::to_string(written.GetDescriptor());
    int fd;
    do {
        fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    file = CFileHandle(fd);
    return true;
}

void CTarCopyFeed::CloseProgress()
{
    m_pPump.reset();
    m_pProgress.reset();
}

std::size_t CTarCopyFeed::Step(BYTE* out, std::size_t size)
{
    if (m_state != STATE::Running)
        return 0;
    const std::int64_t got = m_pDecoder->Read(out, std::min(size, CStreamDecoder::kBlockSize));
    if (got <= 0) {
        // A claim beyond the decoder's memory limit is refused, not damage.
        m_pszFailure = got < 0 ? m_pDecoder->GetFailureText() : nullptr;
        m_state = got == 0 ? STATE::Ended : m_pszFailure ? STATE::Failed : STATE::Damaged;
        CloseProgress();
        return 0;
    }
    const auto count = static_cast<std::size_t>(got);
    if (!m_writer.File().Write(out, count)) {
        m_state = STATE::Failed;
        m_pszFailure = CStreamUnpacker::kErrorCopyWriting;
        CloseProgress();
        return 0;
    }
    m_qwDecoded += count;
    if (m_pProgress)
        ::SendMessage(m_pProgress->GetSafeHwnd(), WM_COPY_PROGRESS, CalcPercent(m_qwDecoded, m_qwExpected), 0);
    // A stop hands out nothing more: the copy is given up.
    if (m_pPump && m_pPump->PumpAndCheck()) {
        m_state = STATE::Interrupted;
        CloseProgress();
        return 0;
    }
    return count;
}

std::int64_t CTarCopyFeed::ReadAt(CFileHandle& file, BYTE* out, std::size_t size, QWORD pos)
{
    std::size_t done = 0;
    if (pos < m_qwDecoded) {
        // Written already: read back from the copy.
        const auto back = static_cast<std::size_t>(std::min<QWORD>(size, m_qwDecoded - pos));
        const std::int64_t got = file.ReadAt(out, back, pos);
        if (got < 0)
            return -1;
        done = static_cast<std::size_t>(got);
        if (done < back)
            return static_cast<std::int64_t>(done);
    }
    // Blocks before pos go to the copy only.
    while (m_qwDecoded < pos && m_state == STATE::Running) {
        if (m_skip.empty())
            m_skip.resize(CStreamDecoder::kBlockSize);
        Step(m_skip.data(), static_cast<std::size_t>(std::min<QWORD>(m_skip.size(), pos - m_qwDecoded)));
    }
    // The rest is decoded straight into out.
    while (done < size && m_qwDecoded == pos + done) {
        const std::size_t got = Step(out + done, size - done);
        if (got == 0)
            break;
        done += got;
    }
    return static_cast<std::int64_t>(done);
}

void CTarCopyFeed::Drain()
{
    if (m_state == STATE::Running && m_skip.empty())
        m_skip.resize(CStreamDecoder::kBlockSize);
    while (Step(m_skip.data(), m_skip.size()) > 0) {
    }
    CloseProgress();
}
