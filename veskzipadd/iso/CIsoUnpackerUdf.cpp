// UDF: sector size and anchor, the main volume descriptor sequence
// (partitions, logical volumes with type 1 maps), the file sets, file entries
// with their allocation descriptors, and the directories.
#include "veskzipadd/iso/CIsoUnpacker.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr WORD kTagAnchor = 2;
constexpr WORD kTagPartition = 5;
constexpr WORD kTagLogicalVolume = 6;
constexpr WORD kTagTerminating = 8;
constexpr WORD kTagFileSet = 256;
constexpr WORD kTagFileIdentifier = 257;
constexpr WORD kTagFileEntry = 261;
// Entries with this tag are not parsed. ReadFileEntryUDF checks for it to tell an unsupported
// entry from a damaged one.
constexpr WORD kTagExtendedFileEntry = 266;
constexpr std::size_t kTagSize = 16;
// Bytes before the two variable parts of a file entry: the extended attributes, then the
// allocation descriptors. Their lengths stand at 168 and 172, inside the fixed part.
constexpr std::size_t kFileEntryFixed = 176;
constexpr std::size_t kIdentifierFixed = 38;
constexpr DWORD kLengthMask = 0x3FFFFFFF; // the two top bits are the extent type
constexpr BYTE kTypeDirectory = 4;
constexpr BYTE kTypeFile = 5;
constexpr BYTE kCharHidden = 0x01;
constexpr BYTE kCharDirectory = 0x02;
constexpr BYTE kCharParent = 0x08;
// The main sequence is 16 sectors by the standard; a longer one is read no further.
constexpr QWORD kMaxSequenceSectors = 4096;
// A file entry fills one logical block.
constexpr DWORD kMaxFileEntry = 65536;

// Tried in this order, and the first size with an anchor tag at its sector 256 wins.
const DWORD kSectorSizes[] = {2048, 512, 256, 4096, 1024};

} // namespace

// Takes the bytes one by one, so a field may stand at any alignment. The caller must have checked
// that both bytes lie in the buffer.
WORD CIsoUnpacker::GetLittleEndian16Bit(const BYTE* bytes)
{
    return static_cast<WORD>(bytes[0] | bytes[1] << 8);
}

QWORD CIsoUnpacker::GetLittleEndian64Bit(const BYTE* bytes)
{
    return static_cast<QWORD>(GetLittleEndian32Bit(bytes)) | static_cast<QWORD>(GetLittleEndian32Bit(bytes + 4)) << 32;
}

// Accepts a descriptor when its identifier matches and the byte sum of its 16-byte tag, modulo
// 256, equals byte 4. Only the tag is covered: a true result says nothing about the descriptor's
// body, so callers still check its lengths and offsets.
bool CIsoUnpacker::UDFCheckTag(const BYTE* descriptor, std::size_t size, WORD tagIdentifier)
{
    if (size < kTagSize || GetLittleEndian16Bit(descriptor) != tagIdentifier)
        return false;
    BYTE sum = 0;
    for (std::size_t i = 0; i < kTagSize; ++i) {
        // Byte 4 holds the checksum itself and stays out of the sum.
        if (i != 4)
            sum = static_cast<BYTE>(sum + descriptor[i]);
    }
    return sum == descriptor[4];
}

// Looks for an anchor tag where sector 256 would start if sectors had this size. For 2048 that is
// byte 524288, and the image must hold at least 526336 bytes so that the whole anchor sector is
// there.
bool CIsoUnpacker::IsUDFSectorSize(DWORD size)
{
    const QWORD anchor = 256ull * size;
    if (m_qwImageSize < anchor + size)
        return false;
    BYTE tag[kTagSize];
    return ReadImage(anchor, sizeof tag, tag) && UDFCheckTag(tag, sizeof tag, kTagAnchor);
}

// Decodes a name whose first byte gives the width of its characters: 8 for one byte each, 16 for
// two. The length counts that first byte, so anything under 2 holds no text. An unknown width also
// gives an empty string, which the callers treat as an item that cannot be listed.
CString CIsoUnpacker::GetDString(const BYTE* bytes, WORD length)
{
    if (length < 2)
        return CString();
    std::wstring text;
    if (bytes[0] == 8) {
        for (WORD i = 1; i < length; ++i)
            text += static_cast<wchar_t>(bytes[i]);
    } else if (bytes[0] == 16) {
        // The 16-bit characters are stored high byte first, unlike the numbers elsewhere in UDF:
        // bytes 04 1F give 0x041F. If the length leaves half a character at the end, its low byte
        // counts as 0 rather than being read past the name.
        for (WORD i = 1; i < length; i += 2) {
            const BYTE low = i + 1 < length ? bytes[i + 1] : 0;
            text += static_cast<wchar_t>(bytes[i] << 8 | low);
        }
    } else {
        return CString();
    }
    return CString(std::move(text));
}

// The first two bytes hold the type and time zone and are not used here, so the clock fields are
// passed on as recorded. The year is a 16-bit number at byte 2, and the fields below the second
// are dropped.
CTime CIsoUnpacker::GetUDFFileTime(const BYTE* timestamp) const
{
    return MakeRecordingTime(GetLittleEndian16Bit(timestamp + 2), timestamp[4], timestamp[5], timestamp[6],
                             timestamp[7], timestamp[8]);
}

// Finds the sector size, then walks the main volume descriptor sequence to collect partitions and
// volumes, and last ties each map to its partition. It must succeed before InitScanUDF, since
// ExtentStart relies on the block sizes and partition indexes set here.
bool CIsoUnpacker::OpenUDF(const CString& path)
{
    CString refusal;
    if (!OpenArchiveFile(m_fileImage, path, refusal)) {
        SetDetailedError(refusal.IsEmpty() ? CString(L"(The image file cannot be opened.)") : refusal);
        return false;
    }
    const std::int64_t length = m_fileImage.GetLength();
    m_qwImageSize = length < 0 ? 0 : static_cast<QWORD>(length);
    m_dwSectorSize = 0;
    for (DWORD size : kSectorSizes) {
        if (IsUDFSectorSize(size)) {
            m_dwSectorSize = size;
            break;
        }
    }
    if (m_dwSectorSize == 0) {
        SetDetailedError(L"(The UDF image has no anchor volume descriptor at sector 256.)");
        return false;
    }
    std::vector<BYTE> sector(m_dwSectorSize);
    if (!ReadImage(256ull * m_dwSectorSize, sector.size(), sector.data()))
        return false;
    // The anchor gives the length in bytes and the first sector of the main sequence. Both are
    // taken out now because the loop below reads its descriptors into the same buffer.
    const DWORD sequenceLength = GetLittleEndian32Bit(sector.data() + 16);
    const DWORD sequenceStart = GetLittleEndian32Bit(sector.data() + 20);

    // A length of 32768 with 2048-byte sectors gives 16 sectors. The cap bounds the loop when the
    // recorded length is huge.
    const QWORD sectors = std::min<QWORD>(sequenceLength / m_dwSectorSize, kMaxSequenceSectors);
    for (QWORD n = 0; n < sectors; ++n) {
        const QWORD offset = (static_cast<QWORD>(sequenceStart) + n) * m_dwSectorSize;
        if (offset >= m_qwImageSize)
            break;
        // One unreadable sector does not end the sequence: the descriptors after it are still
        // collected. If a needed one is lost, the map check below or InitScanUDF reports it.
        if (!ReadImage(offset, sector.size(), sector.data()))
            continue;
        const BYTE* d = sector.data();
        if (UDFCheckTag(d, sector.size(), kTagTerminating))
            break;
        if (UDFCheckTag(d, sector.size(), kTagPartition)) {
            UDFPARTITION partition;
            partition.wNumber = GetLittleEndian16Bit(d + 22);
            partition.dwStart = GetLittleEndian32Bit(d + 188);
            partition.dwLength = GetLittleEndian32Bit(d + 192);
            m_arrPartitions.push_back(partition);
        } else if (UDFCheckTag(d, sector.size(), kTagLogicalVolume) && sector.size() >= 440) {
            UDFVOLUME volume;
            std::memcpy(volume.identifier, d + 84, sizeof volume.identifier);
            volume.dwBlockSize = GetLittleEndian32Bit(d + 212);
            volume.fileSet = {GetLittleEndian32Bit(d + 248), GetLittleEndian32Bit(d + 252),
                              GetLittleEndian16Bit(d + 256)};
            // Block numbers are multiplied by this size in ExtentStart. The upper bound of 65536
            // also keeps that product, for a 32-bit block number, far below the limit of a QWORD.
            if (volume.dwBlockSize < 256 || volume.dwBlockSize > 65536 ||
                (volume.dwBlockSize & (volume.dwBlockSize - 1)) != 0) {
                SetDetailedError(L"(The UDF logical block size is not valid.)");
                return false;
            }
            const DWORD mapCount = GetLittleEndian32Bit(d + 268);
            // The maps start at byte 440, which is why the branch asks for a sector of at least
            // that size. A 512-byte sector leaves 72 bytes, room for twelve maps of 6 bytes.
            std::size_t at = 440;
            for (DWORD m = 0; m < mapCount; ++m) {
                // The length byte is looked at only once it is known to be in the sector. A zero
                // length is refused because the position would never advance, and a map count that
                // is too large ends here as well.
                if (at + 2 > sector.size() || d[at + 1] == 0 || at + d[at + 1] > sector.size()) {
                    SetDetailedError(L"(A UDF partition map does not fit in its descriptor.)");
                    return false;
                }
                // The fields read below reach to byte 6 of the map. A map of another type fails
                // the whole open: later partition references are indexes into this list, so
                // leaving one out would shift those after it.
                if (d[at] != 1 || d[at + 1] < 6) {
                    SetDetailedError(L"(The UDF volume uses a partition map of a kind this reader does not read.)");
                    return false;
                }
                UDFPARTMAP map;
                map.bType = d[at];
                map.bLength = d[at + 1];
                map.wVolumeSequence = GetLittleEndian16Bit(d + at + 2);
                map.wPartitionNumber = GetLittleEndian16Bit(d + at + 4);
                volume.maps.push_back(map);
                at += d[at + 1];
            }
            m_arrVolumes.push_back(std::move(volume));
        }
    }

    // Each map names one partition, and no partition serves two maps.
    for (std::size_t v = 0; v < m_arrVolumes.size(); ++v) {
        // This waits until the whole sequence is read, because a volume descriptor may come before
        // the partition it names. If two partitions carry the same number, the first one collected
        // is used.
        for (UDFPARTMAP& map : m_arrVolumes[v].maps) {
            std::size_t p = 0;
            while (p < m_arrPartitions.size() && m_arrPartitions[p].wNumber != map.wPartitionNumber)
                ++p;
            if (p == m_arrPartitions.size()) {
                SetDetailedError(L"(A UDF partition map names a partition that is not there.)");
                return false;
            }
            // An owner of 0 or more means an earlier map has claimed this partition, be it from
            // the same volume or another.
            if (m_arrPartitions[p].nOwner >= 0) {
                SetDetailedError(L"(Two UDF partition maps name one partition.)");
                return false;
            }
            m_arrPartitions[p].nOwner = static_cast<int>(v);
            // From here on the map is followed by this index into m_arrPartitions, not by the
            // partition number, so the array must not be reordered or shortened afterwards.
            map.dwPartition = static_cast<DWORD>(p);
            // The end of the last partition tells an image cut short.
            const QWORD end = (static_cast<QWORD>(m_arrPartitions[p].dwStart) + m_arrPartitions[p].dwLength) *
                              m_dwSectorSize;
            m_qwDeclaredSize = std::max(m_qwDeclaredSize, end);
        }
    }
    return true;
}

// Turns a block of a volume's partition into a byte offset in the image and checks that the range
// stays in the partition. It does not compare the range with the image size: ReadExtent and
// DataPastImageUDF do that themselves.
bool CIsoUnpacker::ExtentStart(int volume, int partitionReference, DWORD block, QWORD length, QWORD& start) const
{
    if (volume < 0 || static_cast<std::size_t>(volume) >= m_arrVolumes.size())
        return false;
    const UDFVOLUME& v = m_arrVolumes[volume];
    if (partitionReference < 0 || static_cast<std::size_t>(partitionReference) >= v.maps.size())
        return false;
    const UDFPARTITION& p = m_arrPartitions[v.maps[partitionReference].dwPartition];
    // Blocks count in the volume's block size, but the partition start counts in sectors. With
    // both at 2048, block 10 of a partition at sector 257 lies at 20480 + 526336 = 546816.
    start = static_cast<QWORD>(v.dwBlockSize) * block + static_cast<QWORD>(m_dwSectorSize) * p.dwStart;
    const QWORD end = (static_cast<QWORD>(p.dwStart) + p.dwLength) * m_dwSectorSize;
    // The start is compared first so that the subtraction cannot wrap below zero.
    return start <= end && length <= end - start;
}

// Returns -1 when the range leaves the partition or the image, else the result of the read.
// Callers compare it with the length they asked for, so a short read counts as a failure too. The
// length must come without its two type bits.
std::int64_t CIsoUnpacker::ReadExtent(int volume, int partitionReference, DWORD block, DWORD length, BYTE* buffer)
{
    QWORD start = 0;
    if (!ExtentStart(volume, partitionReference, block, length, start))
        return -1;
    if (start > m_qwImageSize || length > m_qwImageSize - start)
        return -1;
    return m_fileImage.ReadAt(buffer, length, start);
}

// Reads one file entry and checks what later steps use without checking again: at least 176 bytes,
// a valid tag, type file or directory, and variable parts that fit. ReadAllocationUDF and the item
// readers may be given only entries that passed here.
bool CIsoUnpacker::ReadFileEntryUDF(int volume, const UDFLONGAD& icb, std::vector<BYTE>& entry)
{
    const DWORD length = icb.dwLength & kLengthMask;
    if (length < kFileEntryFixed || length > kMaxFileEntry) {
        SetDetailedError(L"(A UDF file entry has a size that is not valid.)");
        return false;
    }
    entry.resize(length);
    if (ReadExtent(volume, icb.wPartition, icb.dwBlock, length, entry.data()) != static_cast<std::int64_t>(length)) {
        SetDetailedError(L"(A UDF file entry lies outside its partition or the image.)");
        return false;
    }
    const BYTE type = entry[27];
    const bool tagged = UDFCheckTag(entry.data(), entry.size(), kTagFileEntry);
    if (!tagged || (type != kTypeDirectory && type != kTypeFile)) {
        // A sound entry of another kind (an extended file entry, a link) is
        // not damage: this reader just does not read it.
        m_bUdfUnsupported = tagged || UDFCheckTag(entry.data(), entry.size(), kTagExtendedFileEntry);
        SetDetailedError(L"(A UDF file entry is damaged or of a kind this reader does not read.)");
        return false;
    }
    const QWORD lea = GetLittleEndian32Bit(entry.data() + 168);
    const QWORD lad = GetLittleEndian32Bit(entry.data() + 172);
    // Each length is compared with the room still left, so no sum is needed. An entry of 2048
    // bytes has 1872 after the fixed part; attributes of 1000 leave 872 for the allocation
    // descriptors.
    if (lea % 4 != 0 || lea > length - kFileEntryFixed || lad > length - kFileEntryFixed - lea) {
        SetDetailedError(L"(A UDF file entry's attributes or allocation do not fit in it.)");
        return false;
    }
    return true;
}

bool CIsoUnpacker::ReadAllocationUDF(const std::vector<BYTE>& entry, WORD partitionReference,
                                     std::vector<ISOEXTENT>& extents, std::vector<BYTE>& embedded, bool& isEmbedded)
{
    // ReadFileEntryUDF checked that the descriptors lie inside the entry.
    const std::size_t lea = GetLittleEndian32Bit(entry.data() + 168);
    const std::size_t lad = GetLittleEndian32Bit(entry.data() + 172);
    const BYTE* ad = entry.data() + kFileEntryFixed + lea;
    // The low three bits of the flags select the form: 0 is short descriptors of 8 bytes, 1 is
    // long ones of 16, and 3 means the data itself stands in place of descriptors.
    const int type = GetLittleEndian16Bit(entry.data() + 34) & 7;
    isEmbedded = false;
    if (type == 3) {
        isEmbedded = true;
        embedded.assign(ad, ad + lad);
        return true;
    }
    const std::size_t step = type == 0 ? 8 : type == 1 ? 16 : 0;
    // 24 bytes make three short descriptors but no whole number of long ones. Only an unknown form
    // is marked as unsupported; a bad length in a known form is damage.
    if (step == 0 || lad % step != 0) {
        m_bUdfUnsupported = step == 0;
        SetDetailedError(L"(A UDF file entry uses allocation descriptors this reader does not read.)");
        return false;
    }
    for (std::size_t at = 0; at < lad; at += step) {
        ISOEXTENT extent;
        // The length keeps its two type bits here, so whoever uses the extent must mask them off.
        extent.dwLength = GetLittleEndian32Bit(ad + at);
        extent.dwPosition = GetLittleEndian32Bit(ad + at + 4);
        // Short descriptors have no partition field and take the caller's reference; long ones
        // carry their own at byte 8.
        extent.wPartition = type == 0 ? partitionReference : GetLittleEndian16Bit(ad + at + 8);
        extents.push_back(extent);
    }
    return true;
}

// Gathers a directory's bytes into one buffer, so that ScanIdentifiersUDF can step over
// identifiers that cross from one extent to the next. Embedded data returns early: it lies inside
// an entry whose size is already limited.
bool CIsoUnpacker::ReadDirectoryDataUDF(int volume, const std::vector<BYTE>& entry, WORD partitionReference,
                                        std::vector<BYTE>& data)
{
    std::vector<ISOEXTENT> extents;
    bool isEmbedded = false;
    if (!ReadAllocationUDF(entry, partitionReference, extents, data, isEmbedded))
        return false;
    if (isEmbedded)
        return true;
    const QWORD size = GetLittleEndian64Bit(entry.data() + 56);
    if (size > kMaxDirectorySize || size > m_qwImageSize) {
        SetDetailedError(L"(A UDF directory is larger than the image.)");
        return false;
    }
    // The budget is charged before the buffer is allocated, so a refused directory costs no
    // memory.
    if (!TakeScanBudget(size))
        return false;
    data.assign(static_cast<std::size_t>(size), 0);
    std::size_t filled = 0;
    for (const ISOEXTENT& extent : extents) {
        const std::size_t length = extent.dwLength & kLengthMask;
        // The recorded size is a hard limit. For a directory of 3000 bytes, a first extent of 2048
        // leaves 952, and a second one longer than that fails.
        if (length > data.size() - filled) {
            SetDetailedError(L"(A UDF directory's extents are longer than the directory.)");
            return false;
        }
        if (length > 0 && ReadExtent(volume, extent.wPartition, extent.dwPosition, static_cast<DWORD>(length),
                                     data.data() + filled) != static_cast<std::int64_t>(length)) {
            SetDetailedError(L"(A UDF directory lies outside its partition or the image.)");
            return false;
        }
        filled += length;
    }
    // Extents that cover less than the recorded size leave a shorter directory, and the unfilled
    // zeros are cut off so that they are not parsed as identifiers.
    data.resize(filled);
    return true;
}

// Lists the volumes in order, each from its file set's root directory. The result turns true once
// one volume has been walked to its end, so a failure in the first volume returns false, while one
// in a later volume returns true and keeps what was listed.
bool CIsoUnpacker::InitScanUDF()
{
    if (m_arrVolumes.empty()) {
        SetDetailedError(L"(The UDF image has no logical volume.)");
        return false;
    }
    bool result = false;
    for (std::size_t v = 0; v < m_arrVolumes.size(); ++v) {
        const int volume = static_cast<int>(v);
        const UDFLONGAD fsd = m_arrVolumes[v].fileSet;
        const DWORD fsdLength = fsd.dwLength & kLengthMask;
        // The lower bound also covers the root's address at bytes 400 to 409, which is read below
        // with no further check.
        if (fsdLength < 512 || fsdLength > kMaxFileEntry) {
            SetDetailedError(L"(The UDF file set descriptor is missing.)");
            return result;
        }
        std::vector<BYTE> fileSet(fsdLength);
        if (ReadExtent(volume, fsd.wPartition, fsd.dwBlock, fsdLength, fileSet.data()) !=
                static_cast<std::int64_t>(fsdLength) ||
            !UDFCheckTag(fileSet.data(), fileSet.size(), kTagFileSet)) {
            SetDetailedError(L"(The UDF file set descriptor cannot be read.)");
            return result;
        }
        m_arrVolumes[v].fileSets.push_back({GetLittleEndian32Bit(fileSet.data() + 400),
                                            GetLittleEndian32Bit(fileSet.data() + 404),
                                            GetLittleEndian16Bit(fileSet.data() + 408)});
        for (std::size_t f = 0; f < m_arrVolumes[v].fileSets.size(); ++f) {
            const UDFLONGAD root = m_arrVolumes[v].fileSets[f];
            std::vector<BYTE> entry;
            if (!ReadFileEntryUDF(volume, root, entry))
                return result;
            if (entry[27] != kTypeDirectory)
                continue; // a root that is a file holds nothing to list
            CString first;
            if (!EnterDirectory(static_cast<DWORD>(v), root.wPartition, root.dwBlock, CString(), first))
                continue; // file sets that share their root
            std::vector<BYTE> data;
            if (!ReadDirectoryDataUDF(volume, entry, root.wPartition, data) ||
                !ScanIdentifiersUDF(data, root.wPartition, CString(), volume, 0))
                return result;
        }
        result = true;
    }
    return result;
}

// Walks a directory's identifiers and hands each to ReadDirUDF or ReadInfoFileUDF; ReadDirUDF
// calls back here for the folder's own contents. A false result passes up through all the levels
// and ends the scan of the volume.
bool CIsoUnpacker::ScanIdentifiersUDF(const std::vector<BYTE>& data, WORD partitionReference,
                                      const CString& parentPath, int volume, int depth)
{
    std::size_t pos = 0;
    while (pos < data.size()) {
        const BYTE* fid = data.data() + pos;
        const std::size_t rest = data.size() - pos;
        if (rest < kIdentifierFixed) {
            SetDetailedError(L"(A UDF file identifier does not fit in its directory.)");
            return false;
        }
        const std::size_t lfi = fid[19];
        const std::size_t liu = GetLittleEndian16Bit(fid + 36);
        const std::size_t used = kIdentifierFixed + liu + lfi;
        // Identifiers are padded to a multiple of 4. A name field of 5 bytes with no
        // implementation data gives 38 + 5 = 43 bytes, so the next one starts 44 bytes on. The
        // step is at least 40, so the loop always moves forward.
        const std::size_t step = (used + 3) & ~static_cast<std::size_t>(3);
        if (step > rest) {
            SetDetailedError(L"(A UDF file identifier does not fit in its directory.)");
            return false;
        }
        const BYTE characteristics = fid[18];
        // The entry for the parent folder is stepped over: following it would lead back up the
        // tree. Its tag is not checked, but its size and padding are.
        if (!(characteristics & kCharParent)) {
            if (!UDFCheckTag(fid, rest, kTagFileIdentifier)) {
                SetDetailedError(L"(A UDF file identifier is damaged.)");
                return false;
            }
            // The name comes after the implementation data, whose length varies. The step check
            // above has already shown that both lie in the directory.
            const CString name = GetDString(fid + kIdentifierFixed + liu, static_cast<WORD>(lfi));
            const UDFLONGAD icb = {GetLittleEndian32Bit(fid + 20), GetLittleEndian32Bit(fid + 24),
                                   GetLittleEndian16Bit(fid + 28)};
            std::vector<BYTE> entry;
            if (!ReadFileEntryUDF(volume, icb, entry))
                return false;
            const bool hidden = (characteristics & kCharHidden) != 0;
            // The identifier's flag says what the entry is, whatever type its
            // file entry claims.
            const bool ok = (characteristics & kCharDirectory)
                                ? ReadDirUDF(name, entry, partitionReference, hidden, parentPath, volume, icb, depth)
                                : ReadInfoFileUDF(name, entry, partitionReference, hidden, parentPath, volume);
            if (!ok)
                return false;
        }
        // This runs after the entry was handled, so an item with bad padding may already be in the
        // list when the scan stops.
        for (std::size_t i = used; i < step; ++i) {
            if (fid[i] != 0) {
                SetDetailedError(L"(A UDF file identifier's padding is not zero.)");
                return false;
            }
        }
        pos += step;
    }
    return true;
}

namespace {

// The fields that files and folders share.
void FillUdfItem(CIsoItemInfo& item, const CString& name, const CString& parentPath, bool hidden, int volume)
{
    item.m_strName = name;
    // Items of the root have an empty parent path, so paths start with a name and not with a
    // slash.
    item.m_strPath = parentPath.IsEmpty() ? name : parentPath + L'/' + name;
    item.m_bHidden = hidden ? 1 : 0;
    item.m_nVolume = static_cast<DWORD>(volume);
}

} // namespace

// Tells whether some of the file's data lies inside its partition but beyond the end of the image.
// It needs m_nVolume, m_qwSize and m_arrExtents to be filled in first.
bool CIsoUnpacker::DataPastImageUDF(const CIsoItemInfo& item) const
{
    QWORD covered = 0;
    for (const ISOEXTENT& extent : item.m_arrExtents) {
        if (covered >= item.m_qwSize)
            break;
        // Only bytes that belong to the file count. A file of 5000 bytes in two extents of 4096
        // needs just 904 bytes of the second, so an image that ends after those still holds the
        // whole file.
        const QWORD length = std::min<QWORD>(extent.dwLength & kLengthMask, item.m_qwSize - covered);
        QWORD start = 0;
        // A range outside its partition fails the entry when it is extracted.
        if (length > 0 && ExtentStart(static_cast<int>(item.m_nVolume), extent.wPartition, extent.dwPosition, length,
                                      start) &&
            (start > m_qwImageSize || length > m_qwImageSize - start))
            return true;
        covered += length;
    }
    return false;
}

// Builds a file's item from its entry and adds it to the list. A file that is merely left out
// returns true, so its neighbours are still read; false is for allocation that cannot be read or
// an item that AppendItem refuses.
bool CIsoUnpacker::ReadInfoFileUDF(const CString& name, const std::vector<BYTE>& entry, WORD partitionReference,
                                   bool hidden, const CString& parentPath, int volume)
{
    auto item = std::make_unique<CIsoItemInfo>();
    FillUdfItem(*item, name, parentPath, hidden, volume);
    item->m_qwSize = GetLittleEndian64Bit(entry.data() + 56);
    item->m_qwBlocksRecorded = GetLittleEndian64Bit(entry.data() + 64);
    item->m_timeAccessed = GetUDFFileTime(entry.data() + 72);
    item->m_timeModified = GetUDFFileTime(entry.data() + 84);
    bool isEmbedded = false;
    // This comes before the test for an empty name, so an unreadable allocation stops the scan
    // even for a file that would not be listed.
    if (!ReadAllocationUDF(entry, partitionReference, item->m_arrExtents, item->m_arrEmbedded, isEmbedded))
        return false;
    item->m_bEmbedded = isEmbedded ? 1 : 0;
    if (name.IsEmpty())
        return true; // nothing could name it on disk
    // A file whose data lies past the image's end (an image cut short) is
    // not listed: it cannot be read.
    if (!isEmbedded && DataPastImageUDF(*item)) {
        SetDamage(LastItemPath(), L"the data of \"" + item->m_strPath + L"\" lies past the image's end");
        return true;
    }
    return AppendItem(std::move(item));
}

bool CIsoUnpacker::ReadDirUDF(const CString& name, const std::vector<BYTE>& entry, WORD partitionReference,
                              bool hidden, const CString& parentPath, int volume, const UDFLONGAD& icb, int depth)
{
    // The depth passed in is the parent's, with the root at 0. A folder at level kMaxDepth is not
    // listed, and the scan stops instead of skipping it, which also bounds the recursion.
    if (depth + 1 >= kMaxDepth) {
        m_bScanFull = true;
        SetDetailedError(L"(The image's folders are nested deeper than this reader lists.)");
        return false;
    }
    auto item = std::make_unique<CIsoItemInfo>();
    FillUdfItem(*item, name, parentPath, hidden, volume);
    item->m_bIsFolder = 1;
    item->m_qwSize = GetLittleEndian64Bit(entry.data() + 56);
    item->m_qwBlocksRecorded = GetLittleEndian64Bit(entry.data() + 64);
    item->m_timeAccessed = GetUDFFileTime(entry.data() + 72);
    item->m_timeModified = GetUDFFileTime(entry.data() + 84);
    // Copied now because the item is given away to AppendItem, and the path is still needed for
    // the folder's contents.
    const CString path = item->m_strPath;
    // A folder without a name is left out with everything in it, as its contents would have no
    // proper path.
    if (name.IsEmpty())
        return true;
    if (!AppendItem(std::move(item)))
        return false;
    CString first;
    // A folder whose block was entered before stays in the list but is not read again. This ends
    // loops: a folder whose entry points back to one of its ancestors would otherwise be walked
    // until the depth limit.
    if (!EnterDirectory(static_cast<DWORD>(volume), icb.wPartition, icb.dwBlock, path, first)) {
        SetFolderSeenDamage(path, first);
        return true;
    }
    std::vector<BYTE> data;
    if (!ReadDirectoryDataUDF(volume, entry, partitionReference, data))
        return false;
    // The folder was added before its contents, so in the list a parent always comes ahead of its
    // children.
    return ScanIdentifiersUDF(data, partitionReference, path, volume, depth + 1);
}
