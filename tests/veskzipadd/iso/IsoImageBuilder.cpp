/*
 * Builds small UDF and ISO 9660 disc images in memory and returns each as a byte string. Both
 * writers walk a tree of nodes depth first, reserve a block for a folder before its children are
 * written, and append file data to a growing store, so block numbers follow the order of the
 * calls. The UDF writer collects partition blocks first and copies them into the final image
 * behind the volume descriptors, while the ISO writer works directly in the image. Options and
 * node fields can make chosen values deviate from the real layout, such as a checksum, a size or
 * an extent position.
 */
#include "veskzipadd/iso/IsoImageBuilder.h"

#include <algorithm>
#include <cstring>

namespace isotest {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The Put helpers store the low byte first and check no bounds, so the buffer must already reach
// past the last byte written.
void Put16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put64(Bytes& b, std::size_t at, std::uint64_t v)
{
    Put32(b, at, static_cast<std::uint32_t>(v));
    Put32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}

// Both-byte-order 32-bit field of ISO 9660.
void PutBoth32(Bytes& b, std::size_t at, std::uint32_t v)
{
    Put32(b, at, v);
    // The second copy has the high byte first: 0x800 is stored as 00 08 00 00 followed by 00 00 08
    // 00.
    for (int i = 0; i < 4; ++i)
        b[at + 4 + i] = static_cast<std::uint8_t>(v >> (8 * (3 - i)));
}

// Writes the 16-byte descriptor tag. The checksum covers only these 16 bytes, so later changes
// beyond them leave it valid.
void Tag(Bytes& b, std::size_t at, std::uint16_t id, std::uint32_t location, int checksumDelta = 0)
{
    Put16(b, at, id);
    Put16(b, at + 2, 2);
    Put32(b, at + 12, location);
    std::uint8_t sum = 0;
    for (int i = 0; i < 16; ++i) {
        // Byte 4 holds the checksum itself and is left out of the sum. A nonzero checksumDelta
        // makes the stored value differ from the computed one, unless it is a multiple of 256.
        if (i != 4)
            sum = static_cast<std::uint8_t>(sum + b[at + i]);
    }
    b[at + 4] = static_cast<std::uint8_t>(sum + checksumDelta);
}

// A fixed moment, so the same tree gives the same bytes on every run.
void Timestamp(Bytes& b, std::size_t at)
{
    Put16(b, at, 0x1000); // local time
    Put16(b, at + 2, 2021);
    b[at + 4] = 6;
    b[at + 5] = 15;
    b[at + 6] = 12;
    b[at + 7] = 30;
    b[at + 8] = 45;
}

// Block numbers here are indexes into m_blocks and therefore relative to the partition; Finish
// maps them to image sectors.
class CUdfWriter
{
public:
    explicit CUdfWriter(const UDFOPTIONS& options) : m_options(options), m_s(options.sectorSize) {}

    // Places bytes in new partition blocks; returns the first block.
    std::uint32_t Place(const Bytes& data)
    {
        const std::uint32_t first = static_cast<std::uint32_t>(m_blocks.size());
        // Rounds up to whole blocks but takes at least one: with 2048-byte blocks, 0 bytes take
        // one block and 2049 take two. Reserve relies on that minimum.
        const std::size_t count = std::max<std::size_t>(1, (data.size() + m_s - 1) / m_s);
        for (std::size_t i = 0; i < count; ++i) {
            Bytes block(m_s, 0);
            const std::size_t from = i * m_s;
            if (from < data.size())
                std::memcpy(block.data(), data.data() + from, std::min<std::size_t>(m_s, data.size() - from));
            m_blocks.push_back(block);
        }
        return first;
    }

    // Hands out a zeroed block whose number can be referenced before FileEntry fills it.
    std::uint32_t Reserve() { return Place(Bytes()); }

    // A File Entry at block: ADs describing data (or the data embedded).
    void FileEntry(std::uint32_t block, bool folder, const Bytes& data, UDFNODE::ALLOC alloc, int extents,
                   std::uint64_t size, std::uint32_t shift = 0)
    {
        Bytes fe(m_s, 0);
        fe[27] = folder ? 4 : 5;
        Put16(fe, 34, alloc);
        Put64(fe, 56, size);
        Timestamp(fe, 72);
        Timestamp(fe, 84);
        Bytes ads;
        std::uint64_t recorded = 0;
        if (alloc == UDFNODE::Embedded) {
            ads = data;
        } else if (!data.empty()) {
            // Pieces placed last first, so each extent lies somewhere else.
            const std::size_t pieces = static_cast<std::size_t>(std::max(1, extents));
            // Rounded up, so the last pieces may be shorter: 5000 bytes in 3 pieces give 1667,
            // 1667 and 1666.
            const std::size_t piece = (data.size() + pieces - 1) / pieces;
            std::vector<std::pair<std::uint32_t, std::uint32_t>> where(pieces);
            for (std::size_t p = pieces; p-- > 0;) {
                // Clamping keeps surplus pieces inside the data. For 4 bytes in 3 pieces, the
                // third starts at 4 with length 0, yet still receives a block from Place.
                const std::size_t from = std::min(data.size(), p * piece);
                const std::size_t length = std::min(piece, data.size() - from);
                where[p] = {Place(Bytes(data.begin() + from, data.begin() + from + length)),
                            static_cast<std::uint32_t>(length)};
                recorded += (length + m_s - 1) / m_s;
            }
            // The descriptors are written in file order, although the pieces were placed in
            // reverse.
            for (const auto& [at, length] : where) {
                const std::size_t n = ads.size();
                // Both forms begin with length and position; the longer one leaves its other 8
                // bytes zero.
                ads.resize(n + (alloc == UDFNODE::Short ? 8 : 16), 0);
                Put32(ads, n, length);
                // Only the recorded position moves by shift; the data stays where Place put it.
                Put32(ads, n + 4, at + shift);
            }
        }
        Put64(fe, 64, recorded);
        Put32(fe, 172, static_cast<std::uint32_t>(ads.size()));
        if (!ads.empty())
            std::memcpy(fe.data() + 176, ads.data(), std::min<std::size_t>(ads.size(), m_s - 176));
        Tag(fe, 0, 261, block);
        // The block is looked up by index only now, because the Place calls above can reallocate
        // m_blocks.
        m_blocks[block] = fe;
    }

    // Builds one directory entry, padded to a multiple of 4 bytes. A 4-character name uses 38 + 5
    // = 43 bytes and is padded to 44; a 5-character name fills 44 exactly.
    static Bytes Identifier(const std::string& name, std::uint8_t characteristics, std::uint32_t icb,
                            std::uint32_t icbLength, bool badPadding)
    {
        const std::size_t lfi = name.empty() ? 0 : name.size() + 1;
        const std::size_t used = 38 + lfi;
        Bytes fid((used + 3) & ~std::size_t(3), 0);
        Put16(fid, 16, 1);
        fid[18] = characteristics;
        fid[19] = static_cast<std::uint8_t>(lfi);
        Put32(fid, 20, icbLength);
        Put32(fid, 24, icb);
        if (lfi) {
            // Compression ID for 8-bit characters. It counts towards the identifier length, hence
            // the extra 1 in lfi.
            fid[38] = 8;
            std::memcpy(fid.data() + 39, name.data(), name.size());
        }
        // Needs at least one padding byte to spoil. The tag checksum does not cover it.
        if (badPadding && used < fid.size())
            fid[used] = 0x55;
        Tag(fid, 0, 257, 0);
        return fid;
    }

    // Writes node (a folder's contents below it); returns its File Entry block.
    std::uint32_t Node(const UDFNODE& node, std::uint32_t self, std::uint32_t rootBlock, bool& paddingDone)
    {
        if (!node.isFolder) {
            const Bytes data(node.data.begin(), node.data.end());
            FileEntry(self, node.otherEntryType, data, node.alloc, node.extents,
                      node.size != ~0ull ? node.size : data.size(), node.shift);
            return self;
        }
        // The parent entry comes first and has no name; 0x0A combines the directory bit (2) and
        // the parent bit (8).
        Bytes dir = Identifier("", 0x0A, rootBlock, m_s, false);
        for (const UDFNODE& child : node.children) {
            std::uint32_t block = rootBlock;
            // A looping child gets an entry that points back at the root's File Entry. Nothing is
            // written for it, so the image contains a cycle while this recursion still ends.
            if (!child.loopToRoot) {
                block = Reserve();
                Node(child, block, rootBlock, paddingDone);
            }
            // paddingDone is shared by the whole walk, so at most one entry is spoiled. Children
            // are walked before their own entry is made, so a match deeper in the tree comes
            // first.
            const bool padded = (38 + child.name.size() + 1) % 4 != 0;
            const bool bad = m_options.badPadding && !paddingDone && padded;
            paddingDone = paddingDone || bad;
            const Bytes fid = Identifier(child.name, static_cast<std::uint8_t>((child.isFolder || child.loopToRoot ? 2 : 0) |
                                                                               (child.hidden ? 1 : 0)),
                                         block, m_s, bad);
            dir.insert(dir.end(), fid.begin(), fid.end());
        }
        // otherEntryType inverts the type, so a folder is then recorded as a file. The directory
        // data is always placed as a single extent.
        FileEntry(self, !node.otherEntryType, dir, node.alloc == UDFNODE::Embedded ? UDFNODE::Embedded : node.alloc, 1,
                  node.size != ~0ull ? node.size : dir.size());
        return self;
    }

    std::string Finish(const UDFNODE& root)
    {
        // The File Set Descriptor takes 512 bytes, two blocks of 256.
        const std::uint32_t fsdLength = std::max<std::uint32_t>(512, m_s);
        // Placed before anything else, so the File Set Descriptor starts at partition block 0 and
        // the root's File Entry follows it.
        const std::uint32_t fsd = Place(Bytes(fsdLength, 0));
        const std::uint32_t rootBlock = Reserve();
        bool paddingDone = false;
        Node(root, rootBlock, rootBlock, paddingDone);
        Bytes set(fsdLength, 0);
        Put32(set, 400, m_s);
        Put32(set, 404, rootBlock);
        Tag(set, 0, 256, fsd);
        // Splits the descriptor over its blocks: two rounds with 256-byte sectors, one with 512 or
        // more.
        for (std::size_t at = 0; at < fsdLength; at += m_s)
            std::memcpy(m_blocks[fsd + at / m_s].data(), set.data() + at, m_s);

        const std::uint32_t vds = 260;
        const std::uint32_t partStart = 300;
        // Partition block n lands in sector 300 + n, and one zeroed sector remains at the end.
        const std::size_t sectors = partStart + m_blocks.size() + 1;
        Bytes image(sectors * m_s, 0);
        // The recognition sequence uses byte offsets 2048 apart, whatever the sector size is.
        auto vrs = [&](std::size_t at, const char* id) {
            image[at] = 0;
            std::memcpy(image.data() + at + 1, id, 5);
            image[at + 6] = 1;
        };
        vrs(32768, "BEA01");
        vrs(34816, "NSR02");
        vrs(36864, "TEA01");

        Bytes sector(m_s, 0);
        // Copies exactly one sector, so b must hold at least m_s bytes.
        auto write = [&](std::uint32_t at, const Bytes& b) { std::memcpy(image.data() + std::size_t(at) * m_s, b.data(), m_s); };
        // The anchor in sector 256 leads a reader to the descriptor sequence: its length in bytes,
        // then its first sector. It is the only tag that receives the checksum delta.
        Put32(sector, 16, 16 * m_s);
        Put32(sector, 20, vds);
        Tag(sector, 0, 2, 256, m_options.anchorChecksumDelta);
        write(256, sector);

        sector.assign(m_s, 0);
        Put16(sector, 22, 0);
        // Partition descriptor: its start sector turns partition-relative block numbers into image
        // sectors.
        Put32(sector, 188, partStart);
        Put32(sector, 192, static_cast<std::uint32_t>(m_blocks.size()));
        Tag(sector, 0, 5, vds);
        write(vds, sector);

        sector.assign(m_s, 0);
        Put32(sector, 212, m_s);
        // Length and partition block of the File Set Descriptor, from which a reader reaches the
        // root.
        Put32(sector, 248, fsdLength);
        Put32(sector, 252, fsd);
        Put32(sector, 268, 1);
        sector[440] = static_cast<std::uint8_t>(m_options.mapType);
        // The map's length byte depends on its type: 6 for type 1, 64 for any other.
        sector[441] = m_options.mapType == 1 ? 6 : 64;
        Put16(sector, 442, 1);
        Put16(sector, 444, 0);
        Tag(sector, 0, 6, vds + 1);
        write(vds + 1, sector);

        sector.assign(m_s, 0);
        // The terminating descriptor ends the sequence after the partition and logical volume
        // descriptors.
        Tag(sector, 0, 8, vds + 2);
        write(vds + 2, sector);

        for (std::size_t i = 0; i < m_blocks.size(); ++i)
            write(static_cast<std::uint32_t>(partStart + i), m_blocks[i]);
        return std::string(image.begin(), image.end());
    }

private:
    UDFOPTIONS m_options;
    std::uint32_t m_s;
    std::vector<Bytes> m_blocks;
};

constexpr std::uint32_t kIsoBlock = 2048;

// Extents are block numbers counted from the start of the image. m_image must stay a multiple of
// kIsoBlock, because Place derives the next free block from its size.
class CIsoWriter
{
public:
    std::uint32_t Place(const std::string& data)
    {
        const std::uint32_t first = static_cast<std::uint32_t>(m_image.size() / kIsoBlock);
        const std::size_t count = std::max<std::size_t>(1, (data.size() + kIsoBlock - 1) / kIsoBlock);
        m_image.resize(m_image.size() + count * kIsoBlock, 0);
        if (!data.empty())
            std::memcpy(m_image.data() + std::size_t(first) * kIsoBlock, data.data(), data.size());
        return first;
    }

    static Bytes Record(const std::string& name, std::uint32_t extent, std::uint32_t size, std::uint8_t flags)
    {
        // An empty name becomes a single zero byte, which marks a directory's entry for itself;
        // the parent's entry uses the byte 1.
        const std::size_t nameLength = name.empty() ? 1 : name.size();
        // Rounds the record up to an even length: a 1-character name gives 34 bytes, a 4-character
        // name 37 rounded to 38.
        Bytes r((33 + nameLength + 1) & ~std::size_t(1), 0);
        r[0] = static_cast<std::uint8_t>(r.size());
        PutBoth32(r, 2, extent);
        PutBoth32(r, 10, size);
        r[18] = 121; // 2021
        r[19] = 6;
        r[20] = 15;
        r[21] = 12;
        r[22] = 30;
        r[23] = 45;
        r[25] = flags;
        r[32] = static_cast<std::uint8_t>(nameLength);
        std::memcpy(r.data() + 33, name.data(), name.size());
        return r;
    }

    // Writes a directory's records at its reserved extent.
    void Directory(const std::vector<ISORECORD>& records, std::uint32_t self, std::uint32_t parent)
    {
        // Records are gathered apart from m_image, which can be reallocated when children are
        // placed.
        Bytes dir;
        // The test looks at the record's last byte, so one ending exactly on a boundary stays:
        // 2014 + 34 fills the block, while 2040 + 34 moves to the next.
        auto add = [&](const Bytes& r) {
            // A record never crosses a block: pad to the next one.
            if (dir.size() / kIsoBlock != (dir.size() + r.size() - 1) / kIsoBlock)
                dir.resize((dir.size() / kIsoBlock + 1) * kIsoBlock, 0);
            dir.insert(dir.end(), r.begin(), r.end());
        };
        add(Record("", self, kIsoBlock, 2));
        add(Record(std::string(1, '\1'), parent, kIsoBlock, 2));
        for (const ISORECORD& rec : records) {
            if (rec.isFolder) {
                // A looping folder reuses the root's extent and is not descended into, which keeps
                // the recursion finite.
                std::uint32_t extent = m_root;
                if (!rec.loopToRoot) {
                    // Reserved before descending, because the child needs its own block number for
                    // its self entry and as the parent of its subfolders.
                    extent = Place(std::string());
                    Directory(rec.children, extent, self);
                }
                add(Record(rec.name, extent, rec.size != 0xFFFFFFFF ? rec.size : kIsoBlock, 2 | rec.flags));
            } else {
                // A nonzero extent is recorded as given and no data is placed for it; the size
                // still falls back to the length of rec.data.
                const std::uint32_t extent = rec.extent ? rec.extent : Place(rec.data);
                add(Record(rec.name, extent, rec.size != 0xFFFFFFFF ? rec.size : static_cast<std::uint32_t>(rec.data.size()),
                           rec.flags));
            }
        }
        // Directories of one block: the builder's images are small.
        std::memcpy(m_image.data() + std::size_t(self) * kIsoBlock, dir.data(), std::min<std::size_t>(dir.size(), kIsoBlock));
    }

    std::string Finish(const std::vector<ISORECORD>& root)
    {
        // Blocks 0 to 15 stay zero, 16 and 17 take the volume descriptors and 18 the root
        // directory, so placed content begins at block 19.
        m_image.assign(19 * kIsoBlock, 0);
        m_root = 18;
        Directory(root, 18, 18);
        // Taken after Directory has finished, since growth of m_image would invalidate the
        // pointer.
        std::uint8_t* pvd = m_image.data() + 16 * kIsoBlock;
        pvd[0] = 1;
        std::memcpy(pvd + 1, "CD001", 5);
        pvd[6] = 1;
        // The block size in both byte orders: 00 08, then 08 00.
        pvd[128] = kIsoBlock & 0xFF;
        pvd[129] = kIsoBlock >> 8;
        pvd[130] = kIsoBlock >> 8;
        pvd[131] = kIsoBlock & 0xFF;
        const Bytes rootRecord = Record("", 18, kIsoBlock, 2);
        // A record with a one-byte name is exactly 34 bytes long, the size copied here.
        std::memcpy(pvd + 156, rootRecord.data(), 34);
        std::uint8_t* end = m_image.data() + 17 * kIsoBlock;
        end[0] = 255;
        std::memcpy(end + 1, "CD001", 5);
        end[6] = 1;
        return std::string(m_image.begin(), m_image.end());
    }

private:
    Bytes m_image;
    std::uint32_t m_root = 18;
};

} // namespace

// Each call uses a fresh writer, so block numbering starts over and no state carries between
// images.
std::string BuildUdfImage(const UDFNODE& root, const UDFOPTIONS& options)
{
    return CUdfWriter(options).Finish(root);
}

std::string BuildIsoImage(const std::vector<ISORECORD>& root)
{
    return CIsoWriter().Finish(root);
}

} // namespace isotest
