// The copy pass over libmspack: libmspack reads the headers, joins the next
// cabinets of a set and decompresses; this file feeds it our own file access
// (buffered, nothing printed) and turns its file list into notifications.
#include "veskzipadd/cab/CabinetFdi.h"

#include "platform/FileSystem.h"

#include <mspack.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct FDICONTEXT
{
    mspack_system sys; // first: libmspack hands it back as self
    mscab_decompressor* cabd = nullptr;
    PFNFDIWRITE pfnWrite = nullptr;
    ERF* perf = nullptr;
    int testDescriptor = -1;     // the descriptor FDIIsCabinet reads
    // The cabinet file of the running pass that holds its cabinet further in
    // (behind a program stub), and where that cabinet starts: reads of that
    // file see the cabinet at offset 0.
    std::string strOffsetFile;
    std::int64_t nCabinetOffset = 0;
    void* pvUser = nullptr;      // the running pass's caller
    std::intptr_t hfOutput = 0;  // where the file being extracted goes
    bool bWriteFailed = false;
};

namespace {

// Names that our open() recognises by address, never by content: they cannot
// come from a cabinet.
const char kTestDescriptorName[] = "(descriptor under test)";
const char kOutputName[] = "(output of the copy pass)";

// Folder indices of a file table entry that mark a file split between cabinets.
constexpr std::uint16_t kContinuedFromPrev = 0xFFFD;
constexpr std::uint16_t kContinuedToNext = 0xFFFE;
constexpr std::uint16_t kContinuedPrevAndNext = 0xFFFF;

constexpr std::size_t kReadBuffer = 64 * 1024;
// What a search for a cabinet further in a file reads at a time.
constexpr int kSearchBuffer = 256 * 1024;

enum class FILEKIND { Read, Output };

struct FDIFILE
{
    FILEKIND kind = FILEKIND::Read;
    FDICONTEXT* ctx = nullptr; // the context travels with the file, never through a global
};

// A cabinet opened for reading, with a read-ahead buffer: libmspack reads
// headers in pieces of a few bytes and data blocks behind 8-byte headers.
struct READFILE : FDIFILE
{
    int fd = -1;
    bool bOwned = true;
    std::int64_t nBase = 0;     // where the cabinet starts in the file; positions count from it
    std::int64_t nPosition = 0;
    std::int64_t nBufferStart = 0;
    std::size_t nBufferLength = 0;
    std::unique_ptr<unsigned char[]> buffer;

    int Read(void* out, int bytes)
    {
        if (bytes < 0)
            return -1;
        auto* to = static_cast<unsigned char*>(out);
        std::size_t want = static_cast<std::size_t>(bytes);
        std::size_t done = 0;
        while (done < want) {
            const std::int64_t inBuffer = nPosition - nBufferStart;
            if (inBuffer >= 0 && inBuffer < static_cast<std::int64_t>(nBufferLength)) {
                const std::size_t n = std::min(want - done, nBufferLength - static_cast<std::size_t>(inBuffer));
                std::memcpy(to + done, buffer.get() + inBuffer, n);
                done += n;
                nPosition += static_cast<std::int64_t>(n);
                continue;
            }
            ssize_t got;
            do {
                got = ::pread(fd, buffer.get(), kReadBuffer, nBase + nPosition);
            } while (got < 0 && errno == EINTR);
            if (got < 0)
                return done > 0 ? static_cast<int>(done) : -1;
            nBufferStart = nPosition;
            nBufferLength = static_cast<std::size_t>(got);
            if (got == 0)
                break;
        }
        return static_cast<int>(done);
    }
};

struct OUTPUTFILE : FDIFILE
{
    std::intptr_t hf = 0;
};

FDICONTEXT* ContextOf(mspack_system* self)
{
    return reinterpret_cast<FDICONTEXT*>(self);
}

FDIFILE* FileOf(mspack_file* file)
{
    return reinterpret_cast<FDIFILE*>(file);
}

mspack_file* SysOpen(mspack_system* self, const char* filename, int mode)
{
    FDICONTEXT* ctx = ContextOf(self);
    if (filename == kOutputName) {
        if (mode != MSPACK_SYS_OPEN_WRITE)
            return nullptr;
        auto* file = new (std::nothrow) OUTPUTFILE();
        if (!file)
            return nullptr;
        file->kind = FILEKIND::Output;
        file->ctx = ctx;
        file->hf = ctx->hfOutput;
        return reinterpret_cast<mspack_file*>(static_cast<FDIFILE*>(file));
    }
    // Cabinets are only ever read.
    if (mode != MSPACK_SYS_OPEN_READ)
        return nullptr;
    auto file = std::unique_ptr<READFILE>(new (std::nothrow) READFILE());
    if (!file)
        return nullptr;
    file->ctx = ctx;
    file->buffer.reset(new (std::nothrow) unsigned char[kReadBuffer]);
    if (!file->buffer)
        return nullptr;
    if (filename == kTestDescriptorName) {
        file->fd = ctx->testDescriptor;
        file->bOwned = false;
    } else {
        // Every cabinet of a set: a FIFO named like the next one is refused, never waited on.
        CFileHandle opened;
        CString refusal;
        file->fd = OpenArchiveFile(opened, CString::FromUtf8(filename), refusal) ? opened.Detach() : -1;
        if (ctx->nCabinetOffset != 0 && ctx->strOffsetFile == filename)
            file->nBase = ctx->nCabinetOffset;
    }
    if (file->fd < 0)
        return nullptr;
    return reinterpret_cast<mspack_file*>(static_cast<FDIFILE*>(file.release()));
}

void SysClose(mspack_file* handle)
{
    FDIFILE* file = FileOf(handle);
    if (!file)
        return;
    if (file->kind == FILEKIND::Output) {
        delete static_cast<OUTPUTFILE*>(file);
        return;
    }
    auto* read = static_cast<READFILE*>(file);
    if (read->bOwned && read->fd >= 0)
        ::close(read->fd);
    delete read;
}

int SysRead(mspack_file* handle, void* buffer, int bytes)
{
    FDIFILE* file = FileOf(handle);
    if (file->kind != FILEKIND::Read)
        return -1;
    return static_cast<READFILE*>(file)->Read(buffer, bytes);
}

int SysWrite(mspack_file* handle, void* buffer, int bytes)
{
    FDIFILE* file = FileOf(handle);
    if (file->kind != FILEKIND::Output || bytes < 0)
        return -1;
    auto* out = static_cast<OUTPUTFILE*>(file);
    FDICONTEXT* ctx = out->ctx;
    const int written = ctx->pfnWrite(ctx->pvUser, out->hf, buffer, static_cast<unsigned>(bytes));
    if (written != bytes)
        ctx->bWriteFailed = true;
    return written;
}

int SysSeek(mspack_file* handle, off_t offset, int mode)
{
    FDIFILE* file = FileOf(handle);
    if (file->kind != FILEKIND::Read)
        return -1;
    auto* read = static_cast<READFILE*>(file);
    std::int64_t base = 0;
    switch (mode) {
    case MSPACK_SYS_SEEK_START:
        break;
    case MSPACK_SYS_SEEK_CUR:
        base = read->nPosition;
        break;
    case MSPACK_SYS_SEEK_END: {
        struct stat st;
        if (::fstat(read->fd, &st) != 0)
            return -1;
        base = st.st_size - read->nBase;
        break;
    }
    default:
        return -1;
    }
    const std::int64_t target = base + static_cast<std::int64_t>(offset);
    if (target < 0)
        return -1;
    read->nPosition = target;
    return 0;
}

off_t SysTell(mspack_file* handle)
{
    FDIFILE* file = FileOf(handle);
    if (file->kind != FILEKIND::Read)
        return -1;
    return static_cast<off_t>(static_cast<READFILE*>(file)->nPosition);
}

// libmspack's warnings and messages are for a console; we show none.
void SysMessage(mspack_file*, const char*, ...) {}

void* SysAlloc(mspack_system*, size_t bytes)
{
    return std::malloc(bytes);
}

void SysFree(void* block)
{
    std::free(block);
}

void SysCopy(void* from, void* to, size_t bytes)
{
    std::memmove(to, from, bytes);
}

void SetError(FDICONTEXT* ctx, int oper, int type = 0)
{
    if (ctx->perf) {
        ctx->perf->erfOper = oper;
        ctx->perf->erfType = type;
        ctx->perf->fError = oper != FDIERROR_NONE;
    }
}

// The FDI error of a failed libmspack open or extract.
int ErrorOfMspack(int error)
{
    switch (error) {
    case MSPACK_ERR_OPEN:
        return FDIERROR_CABINET_NOT_FOUND;
    case MSPACK_ERR_SIGNATURE:
        return FDIERROR_NOT_A_CABINET;
    case MSPACK_ERR_NOMEMORY:
        return FDIERROR_ALLOC_FAIL;
    case MSPACK_ERR_WRITE:
        return FDIERROR_TARGET_FILE;
    default:
        return FDIERROR_CORRUPT_CABINET;
    }
}

// The folder index of every entry of a cabinet's file table, which
// libmspack keeps to itself: it marks the files split between cabinets. The
// table starts where the header says; each entry is 16 bytes and a name
// ended by a NUL. False when the table cannot be read.
bool ReadFolderIndices(FDICONTEXT* ctx, const char* path, std::vector<std::uint16_t>& indices)
{
    mspack_file* handle = SysOpen(&ctx->sys, path, MSPACK_SYS_OPEN_READ);
    if (!handle)
        return false;
    auto* file = static_cast<READFILE*>(FileOf(handle));
    struct CLOSER
    {
        mspack_file* h;
        ~CLOSER() { SysClose(h); }
    } closer{handle};

    unsigned char header[36];
    if (file->Read(header, sizeof header) != static_cast<int>(sizeof header))
        return false;
    const std::uint32_t filesAt = header[16] | header[17] << 8 | header[18] << 16 | static_cast<std::uint32_t>(header[19]) << 24;
    const unsigned count = header[28] | header[29] << 8;
    file->nPosition = filesAt;
    indices.clear();
    indices.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        unsigned char entry[16];
        if (file->Read(entry, sizeof entry) != static_cast<int>(sizeof entry))
            return false;
        indices.push_back(static_cast<std::uint16_t>(entry[8] | entry[9] << 8));
        int length = 0;
        for (;;) {
            unsigned char ch;
            if (file->Read(&ch, 1) != 1 || ++length > 256)
                return false;
            if (ch == 0)
                break;
        }
    }
    return true;
}

std::uint16_t DosDate(const mscabd_file* file)
{
    return static_cast<std::uint16_t>((file->date_y - 1980) << 9 | static_cast<unsigned char>(file->date_m) << 5 |
                                      static_cast<unsigned char>(file->date_d));
}

std::uint16_t DosTime(const mscabd_file* file)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(file->time_h) << 11 |
                                      static_cast<unsigned char>(file->time_m) << 5 |
                                      static_cast<unsigned char>(file->time_s) >> 1);
}

void FillCabinetInfo(const mscabd_cabinet* cab, FDICABINETINFO* info)
{
    if (!info)
        return;
    *info = FDICABINETINFO();
    info->cbCabinet = cab->length;
    for (const mscabd_folder* folder = cab->folders; folder; folder = folder->next)
        ++info->cFolders;
    for (const mscabd_file* file = cab->files; file; file = file->next)
        ++info->cFiles;
    info->setID = cab->set_id;
    info->iCabinet = cab->set_index;
    info->fReserve = (cab->flags & MSCAB_HDR_RESV) != 0;
    info->hasprev = (cab->flags & MSCAB_HDR_PREVCAB) != 0;
    info->hasnext = (cab->flags & MSCAB_HDR_NEXTCAB) != 0;
}

// Whether the descriptor holds a cabinet at offset 0 or, with bSearch, the
// first one a search of the whole file finds: the search tries every "MSCF"
// and keeps those whose headers read as a cabinet's, in the order they lie.
bool TestDescriptor(HFDI hfdi, int fd, bool bSearch, FDICABINETINFO* info, std::int64_t* offset)
{
    if (!hfdi || fd < 0)
        return false;
    hfdi->testDescriptor = fd;
    mscabd_cabinet* cab = bSearch ? hfdi->cabd->search(hfdi->cabd, kTestDescriptorName)
                                  : hfdi->cabd->open(hfdi->cabd, kTestDescriptorName);
    hfdi->testDescriptor = -1;
    if (!cab) {
        // A search that finds nothing reports no error of its own.
        const int error = hfdi->cabd->last_error(hfdi->cabd);
        SetError(hfdi, error == MSPACK_ERR_OK ? FDIERROR_NOT_A_CABINET : ErrorOfMspack(error), error);
        return false;
    }
    FillCabinetInfo(cab, info);
    if (offset)
        *offset = cab->base_offset;
    hfdi->cabd->close(hfdi->cabd, cab);
    SetError(hfdi, FDIERROR_NONE);
    return true;
}

// The cabinets of one pass: closing the first closes every one joined to it.
// Their names must live as long as they do.
class CPassCabinets
{
public:
    explicit CPassCabinets(FDICONTEXT* ctx) : m_ctx(ctx) {}
    ~CPassCabinets()
    {
        if (m_first)
            m_ctx->cabd->close(m_ctx->cabd, m_first);
    }
    CPassCabinets(const CPassCabinets&) = delete;
    CPassCabinets& operator=(const CPassCabinets&) = delete;

    // Opens a cabinet by path; null with the libmspack error in error.
    mscabd_cabinet* Open(const std::string& path, int& error)
    {
        m_names.push_back(path);
        mscabd_cabinet* cab = m_ctx->cabd->open(m_ctx->cabd, m_names.back().c_str());
        error = cab ? MSPACK_ERR_OK : m_ctx->cabd->last_error(m_ctx->cabd);
        if (cab && !m_first)
            m_first = m_last = cab;
        return cab;
    }
    // Joins next behind the last cabinet, or closes it.
    bool Append(mscabd_cabinet* next)
    {
        if (m_ctx->cabd->append(m_ctx->cabd, m_last, next) != MSPACK_ERR_OK) {
            m_ctx->cabd->close(m_ctx->cabd, next);
            return false;
        }
        m_last = next;
        return true;
    }
    mscabd_cabinet* Last() const { return m_last; }

private:
    FDICONTEXT* m_ctx;
    std::deque<std::string> m_names;
    mscabd_cabinet* m_first = nullptr;
    mscabd_cabinet* m_last = nullptr;
};

// Joins the cabinets that the data of a split file needs, asking the caller
// for each. False with the error set.
bool JoinNextCabinets(FDICONTEXT* ctx, CPassCabinets& cabinets, const std::string& folder, PFNFDINOTIFY notify,
                      FDINOTIFICATION& base)
{
    // A set has at most as many cabinets as the 16-bit cabinet index counts.
    for (int joined = 0; joined < 0xFFFF; ++joined) {
        const mscabd_cabinet* last = cabinets.Last();
        const char* bare = (last->flags & MSCAB_HDR_NEXTCAB) ? FdiBareCabinetName(last->nextname) : "";
        if (!*bare) {
            SetError(ctx, FDIERROR_CABINET_NOT_FOUND);
            return false;
        }
        FDINOTIFICATION note = base;
        note.psz1 = bare;
        note.psz2 = last->nextinfo ? last->nextinfo : "";
        note.psz3 = folder.c_str();
        if (notify(fdintNEXT_CABINET, &note) != 0) {
            SetError(ctx, FDIERROR_USER_ABORT);
            return false;
        }
        const std::string path = folder + bare;
        int error = MSPACK_ERR_OK;
        mscabd_cabinet* next = cabinets.Open(path, error);
        if (!next) {
            SetError(ctx, error == MSPACK_ERR_OPEN ? FDIERROR_CABINET_NOT_FOUND : FDIERROR_WRONG_CABINET, error);
            return false;
        }
        std::vector<std::uint16_t> indices;
        if (!ReadFolderIndices(ctx, path.c_str(), indices) || indices.empty() ||
            (indices[0] != kContinuedFromPrev && indices[0] != kContinuedPrevAndNext)) {
            ctx->cabd->close(ctx->cabd, next);
            SetError(ctx, FDIERROR_WRONG_CABINET);
            return false;
        }
        if (!cabinets.Append(next)) {
            SetError(ctx, FDIERROR_WRONG_CABINET, ctx->cabd->last_error(ctx->cabd));
            return false;
        }
        if (indices[0] != kContinuedPrevAndNext)
            return true;
    }
    SetError(ctx, FDIERROR_WRONG_CABINET);
    return false;
}

} // namespace

HFDI FDICreate(PFNFDIWRITE pfnwrite, ERF* perf)
{
    if (!pfnwrite)
        return nullptr;
    auto ctx = std::unique_ptr<FDICONTEXT>(new (std::nothrow) FDICONTEXT);
    if (!ctx)
        return nullptr;
    ctx->sys = mspack_system{SysOpen, SysClose, SysRead, SysWrite, SysSeek, SysTell, SysMessage,
                             SysAlloc, SysFree,  SysCopy, nullptr};
    ctx->pfnWrite = pfnwrite;
    ctx->perf = perf;
    SetError(ctx.get(), FDIERROR_NONE);
    int selftest = MSPACK_ERR_OK;
    MSPACK_SYS_SELFTEST(selftest);
    if (selftest != MSPACK_ERR_OK) {
        SetError(ctx.get(), FDIERROR_ALLOC_FAIL, selftest);
        return nullptr;
    }
    ctx->cabd = mspack_create_cab_decompressor(&ctx->sys);
    if (!ctx->cabd) {
        SetError(ctx.get(), FDIERROR_ALLOC_FAIL);
        return nullptr;
    }
    // Larger pieces for the decoders: fewer, larger writes.
    ctx->cabd->set_param(ctx->cabd, MSCABD_PARAM_DECOMPBUF, 65536);
    ctx->cabd->set_param(ctx->cabd, MSCABD_PARAM_SEARCHBUF, kSearchBuffer);
    return ctx.release();
}

bool FDIDestroy(HFDI hfdi)
{
    if (!hfdi)
        return false;
    mspack_destroy_cab_decompressor(hfdi->cabd);
    delete hfdi;
    return true;
}

bool FDIIsCabinet(HFDI hfdi, int fd, FDICABINETINFO* info, std::int64_t* offset)
{
    if (offset)
        *offset = 0;
    return TestDescriptor(hfdi, fd, false, info, offset) || TestDescriptor(hfdi, fd, true, info, offset);
}

bool FDICopy(HFDI hfdi, const char* cabinetName, const char* cabinetPath, int, PFNFDINOTIFY pfnfdin, void* pvUser,
             std::int64_t cabinetOffset)
{
    if (!hfdi || !cabinetName || !cabinetPath || !pfnfdin || cabinetOffset < 0)
        return false;
    FDICONTEXT* ctx = hfdi;
    SetError(ctx, FDIERROR_NONE);
    const std::string folder = cabinetPath;
    const std::string path = folder + cabinetName;

    // libmspack opens the file anew for data and headers alike: every open of
    // it during the pass sees the cabinet from its start.
    struct OFFSETSCOPE
    {
        FDICONTEXT* ctx;
        ~OFFSETSCOPE()
        {
            ctx->strOffsetFile.clear();
            ctx->nCabinetOffset = 0;
        }
    } offsetScope{ctx};
    ctx->strOffsetFile = path;
    ctx->nCabinetOffset = cabinetOffset;

    CPassCabinets cabinets(ctx);
    int error = MSPACK_ERR_OK;
    mscabd_cabinet* cab = cabinets.Open(path, error);
    if (!cab) {
        SetError(ctx, ErrorOfMspack(error), error);
        return false;
    }
    // The cabinet's own files, before a join adds those of the next ones.
    std::vector<mscabd_file*> files;
    for (mscabd_file* file = cab->files; file; file = file->next)
        files.push_back(file);
    std::vector<std::uint16_t> indices;
    if (!ReadFolderIndices(ctx, path.c_str(), indices) || indices.size() != files.size()) {
        SetError(ctx, FDIERROR_CORRUPT_CABINET);
        return false;
    }

    auto ask = [&](FDINOTIFICATIONTYPE type, FDINOTIFICATION& note) {
        note.pv = pvUser;
        return pfnfdin(type, &note);
    };
    FDINOTIFICATION info;
    info.psz1 = cab->nextname ? cab->nextname : "";
    info.psz2 = cab->nextinfo ? cab->nextinfo : "";
    info.psz3 = folder.c_str();
    info.setID = cab->set_id;
    info.iCabinet = cab->set_index;
    FDINOTIFICATION enumerate;
    if (ask(fdintCABINET_INFO, info) != 0 || ask(fdintENUMERATE, enumerate) != 0) {
        SetError(ctx, FDIERROR_USER_ABORT);
        return false;
    }

    for (std::size_t i = 0; i < files.size(); ++i) {
        mscabd_file* file = files[i];
        FDINOTIFICATION note;
        note.psz1 = file->filename;
        note.cb = file->length;
        note.date = DosDate(file);
        note.time = DosTime(file);
        note.attribs = static_cast<std::uint16_t>(file->attribs);
        note.iFolder = indices[i];
        note.iFile = static_cast<std::uint32_t>(i);
        note.setID = cab->set_id;
        note.iCabinet = cab->set_index;
        if (indices[i] == kContinuedFromPrev || indices[i] == kContinuedPrevAndNext) {
            note.psz2 = cab->prevname ? cab->prevname : "";
            note.psz3 = cab->previnfo ? cab->previnfo : "";
            if (ask(fdintPARTIAL_FILE, note) != 0) {
                SetError(ctx, FDIERROR_USER_ABORT);
                return false;
            }
            continue;
        }
        const std::intptr_t hf = ask(fdintCOPY_FILE, note);
        if (hf == 0)
            continue;
        if (hf == -1) {
            SetError(ctx, FDIERROR_USER_ABORT);
            return false;
        }
        if (indices[i] == kContinuedToNext && !JoinNextCabinets(ctx, cabinets, folder, pfnfdin, note))
            return false;
        ctx->pvUser = pvUser;
        ctx->hfOutput = hf;
        ctx->bWriteFailed = false;
        const int result = ctx->cabd->extract(ctx->cabd, file, kOutputName);
        ctx->pvUser = nullptr;
        if (result != MSPACK_ERR_OK) {
            SetError(ctx, ctx->bWriteFailed ? FDIERROR_TARGET_FILE : ErrorOfMspack(result), result);
            return false;
        }
        note.hf = hf;
        if (ask(fdintCLOSE_FILE_INFO, note) != 1) {
            SetError(ctx, FDIERROR_USER_ABORT);
            return false;
        }
    }
    if (ask(fdintENUMERATE, enumerate) != 0) {
        SetError(ctx, FDIERROR_USER_ABORT);
        return false;
    }
    return true;
}

const char* FdiBareCabinetName(const char* name)
{
    if (!name)
        return "";
    const char* bare = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/')
            bare = p + 1;
    if (std::strcmp(bare, ".") == 0 || std::strcmp(bare, "..") == 0)
        return "";
    return bare;
}
