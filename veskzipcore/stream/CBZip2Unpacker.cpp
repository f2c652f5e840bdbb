/*
 * Supplies the bzip2-specific parts of a stream unpacker: the decoder, and a member record built
 * from the compressed file's own status, since the format stores no name, time or size. The size,
 * progress and record methods all go through GetMemberSizes, so they agree with each other.
 */
#include "veskzipcore/stream/CBZip2Unpacker.h"

#include "veskzipcore/stream/StreamDecoder.h"

CBZip2Unpacker::CBZip2Unpacker() = default;
CBZip2Unpacker::~CBZip2Unpacker() = default;

std::unique_ptr<CStreamDecoder> CBZip2Unpacker::OpenDecoder()
{
    return MakeBZip2Decoder(m_fileArchive);
}

bool CBZip2Unpacker::ReadMemberName(CString& name)
{
    name.Empty(); // the archive-name rule
    return true;
}

// The compressed file's modification time stands in for the member's; a failed status gives time
// 0.
CTime CBZip2Unpacker::GetMemberTime()
{
    FILESTATUS status;
    return CTime(GetArchiveStatus(status) ? status.nModified : 0);
}

void CBZip2Unpacker::GetMemberSizes(QWORD& size, QWORD& packedSize)
{
    FILESTATUS status;
    size = packedSize = GetArchiveStatus(status) ? status.qwSize : 0;
}

// Progress is measured against compressed bytes, the one size known before decoding; 0 when the
// status cannot be read.
QWORD CBZip2Unpacker::GetCopyExpectedSize()
{
    QWORD size = 0, packedSize = 0;
    GetMemberSizes(size, packedSize);
    return packedSize;
}

QWORD CBZip2Unpacker::GetUnpackTotal()
{
    return GetCopyExpectedSize();
}

bool CBZip2Unpacker::FillMemberFullInfo(BZIP2FILEFULLINFO& record)
{
    record.bMethod = 12;
    record.timeModified = GetMemberTime();
    GetMemberSizes(record.qwSize, record.qwPackedSize);
    return true;
}

bool CBZip2Unpacker::GetFileFullInfo(BZIP2FILEFULLINFO& record)
{
    return GetFullInfo(record, [this](BZIP2FILEFULLINFO& r) { return FillMemberFullInfo(r); });
}

CString CBZip2Unpacker::GetMemberOutputInfo()
{
    BZIP2FILEFULLINFO record;
    if (!GetFileFullInfo(record))
        return CString();
    CString text = FormatMemberInfo(record.timeModified, record.qwSize, record.qwPackedSize);
    if (record.bMethod == 12)
        text += L", Compression method - BZIP2";
    return text;
}
