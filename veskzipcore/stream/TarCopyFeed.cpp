#include "veskzipcore/stream/TarCopyFeed.h"

#include "platform/EngineHost.h"
#include "veskzipcore/common/EngineProtocol.h"
#include "veskzipcore/stream/CStreamUnpacker.h"
#include "veskzipcore/stream/StreamDecoder.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/statvfs.h>
#include <system_error>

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
    StopDecoding();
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

bool CTarCopyFeed::LeavesRoom()
{
    constexpr std::uint64_t kMinFree = std::uint64_t(1) << 30;
    constexpr std::uint64_t kAhead = kRoomInterval * CStreamDecoder::kBlockSize;
    struct statvfs fs{};
    if (::fstatvfs(m_writer.File().GetDescriptor(), &fs) != 0)
        return true; // no figure: the writes say when the disk is full
    const std::uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    const std::uint64_t total = fs.f_blocks * unit;
    const std::uint64_t free = fs.f_bavail * unit;
    const std::uint64_t keep = std::max(kMinFree, total / 20);
    return free >= keep && free - keep >= kAhead;
}

void CTarCopyFeed::Decode()
{
    STATE end = STATE::Ended;
    const wchar_t* failure = nullptr;
    for (std::size_t next = 0, count = 0;; next = (next + 1) % kBlocks, ++count) {
        BLOCK& block = m_blocks[next];
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] { return m_bStop || !block.bFull; });
            if (m_bStop)
                return;
        }
        const std::int64_t got = m_pDecoder->Read(block.data.data(), block.data.size());
        if (got <= 0) {
            // A claim beyond the decoder's memory limit is refused, not damage.
            failure = got < 0 ? m_pDecoder->GetFailureText() : nullptr;
            end = got == 0 ? STATE::Ended : failure ? STATE::Failed : STATE::Damaged;
            break;
        }
        // A member far larger than its compressed file must not fill the disk.
        if (count % kRoomInterval == 0 && !LeavesRoom()) {
            end = STATE::Failed;
            failure = CStreamUnpacker::kErrorCopyNoRoom;
            break;
        }
        if (!m_writer.File().Write(block.data.data(), static_cast<std::size_t>(got))) {
            end = STATE::Failed;
            failure = CStreamUnpacker::kErrorCopyWriting;
            break;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        block.nSize = static_cast<std::size_t>(got);
        block.bFull = true;
        m_changed.notify_all();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_decodedEnd = end;
    m_pszDecodeFailure = failure;
    m_bDecodeDone = true;
    m_changed.notify_all();
}

void CTarCopyFeed::StopDecoding()
{
    if (!m_decoding.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
        m_changed.notify_all();
    }
    m_decoding.join();
}

bool CTarCopyFeed::StartDecoding()
{
    for (BLOCK& block : m_blocks)
        block.data.resize(CStreamDecoder::kBlockSize);
    try {
        m_decoding = std::thread([this] { Decode(); });
    } catch (const std::system_error&) {
        // No thread to be had: the copy cannot be made now.
        m_state = STATE::Failed;
        m_pszFailure = CStreamUnpacker::kErrorCopyWriting;
        CloseProgress();
        return false;
    }
    m_bStarted = true;
    return true;
}

bool CTarCopyFeed::TakeBlock()
{
    if (m_state != STATE::Running || (!m_bStarted && !StartDecoding()))
        return false;
    std::size_t size = 0;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_bHolding) {
            // The block handed out last goes back to the decoding thread.
            m_blocks[m_nCurrent].bFull = false;
            m_bHolding = false;
            m_nCurrent = (m_nCurrent + 1) % kBlocks;
            m_changed.notify_all();
        }
        // The thread fills the blocks in turn: when the next is not full
        // once it is done, every block it filled was taken.
        const BLOCK& next = m_blocks[m_nCurrent];
        m_changed.wait(lock, [&] { return next.bFull || m_bDecodeDone; });
        if (next.bFull) {
            m_bHolding = true;
            size = next.nSize;
        } else {
            m_state = m_decodedEnd;
            m_pszFailure = m_pszDecodeFailure;
        }
    }
    if (size == 0) {
        StopDecoding();
        CloseProgress();
        return false;
    }
    m_qwDecoded += size;
    if (m_pProgress)
        ::SendMessage(m_pProgress->GetSafeHwnd(), WM_COPY_PROGRESS, CalcPercent(m_qwDecoded, m_qwExpected), 0);
    // A stop hands out nothing more: the copy is given up.
    if (m_pPump && m_pPump->PumpAndCheck()) {
        m_state = STATE::Interrupted;
        StopDecoding();
        CloseProgress();
        return false;
    }
    return true;
}

std::int64_t CTarCopyFeed::ReadAt(CFileHandle& file, BYTE* out, std::size_t size, QWORD pos)
{
    // [m_qwHanded, m_qwDecoded) is the rest of the current block.
    std::size_t done = 0;
    if (pos < m_qwHanded) {
        // Handed out already: read back from the copy.
        const auto back = static_cast<std::size_t>(std::min<QWORD>(size, m_qwHanded - pos));
        const std::int64_t got = file.ReadAt(out, back, pos);
        if (got < 0)
            return -1;
        done = static_cast<std::size_t>(got);
        if (done < back)
            return static_cast<std::int64_t>(done);
    }
    while (done < size) {
        if (m_qwHanded == m_qwDecoded && !TakeBlock())
            break;
        const BLOCK& block = m_blocks[m_nCurrent];
        const auto left = static_cast<std::size_t>(m_qwDecoded - m_qwHanded);
        const BYTE* from = block.data.data() + (block.nSize - left);
        const QWORD at = pos + done;
        if (m_qwHanded < at) {
            // Before pos: on its way to the copy only.
            const auto skip = static_cast<std::size_t>(std::min<QWORD>(left, at - m_qwHanded));
            m_qwHanded += skip;
            continue;
        }
        const std::size_t take = std::min(left, size - done);
        std::memcpy(out + done, from, take);
        done += take;
        m_qwHanded += take;
    }
    return static_cast<std::int64_t>(done);
}

void CTarCopyFeed::Drain()
{
    while (TakeBlock())
        m_qwHanded = m_qwDecoded;
    StopDecoding();
    CloseProgress();
}
