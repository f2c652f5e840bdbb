/*
 * Checks the ZIP method encoder and decoder against each other, against outside tools and against
 * damaged data. Encode and Decode bind the coders' read and write callbacks to strings through
 * StringStreams and hand back the result, the output and the totals together. Inputs built from
 * fixed seeds are shared by the round-trip and outside-tool tests; WrapInZip turns coded data into
 * an archive that 7z and unzip can judge, and ReadRawZipEntries supplies packed data from archives
 * those tools wrote. The later tests replace single callbacks to provoke failures, stop a run, or
 * record threads and progress.
 */
#include "veskzipcore/veskzipcore.h"

#include "support/RawZipEntry.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// result added later.
const char* ResultName(ZIPCODERESULT r)
{
    switch (r) {
    case ZIPCODERESULT::Ok: return "Ok";
    case ZIPCODERESULT::DataError: return "DataError";
    case ZIPCODERESULT::SizeMismatch: return "SizeMismatch";
    case ZIPCODERESULT::ReadError: return "ReadError";
    case ZIPCODERESULT::WriteError: return "WriteError";
    case ZIPCODERESULT::Stopped: return "Stopped";
    case ZIPCODERESULT::Unsupported: return "Unsupported";
    case ZIPCODERESULT::BadParameter: return "BadParameter";
    case ZIPCODERESULT::NoMemory: return "NoMemory";
    case ZIPCODERESULT::MemoryLimit: return "MemoryLimit";
    }
    // Reached only for a value that none of the cases names.
    return "?";
}

} // namespace

// GoogleTest finds this by argument-dependent lookup, so it stands in the global namespace beside
// the enum. Inside the unnamed namespace it would not be found, and failures would not show the
// result names.
void PrintTo(ZIPCODERESULT r, std::ostream* os)
{
    *os << ResultName(r);
}

namespace {

// Computed with zlib directly, so the coders' own CRC totals are compared with an independent
// value. The cast to uInt holds for inputs of a few million bytes.
DWORD Crc(const std::string& s)
{
    return static_cast<DWORD>(::crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Words in a skewed distribution, so that the text compresses like prose.
std::string MakeText(std::size_t size, unsigned seed)
{
    static const char* const words[] = {"the", "archive", "entry", "of", "compressed", "data", "and",
                                        "folder", "window", "stream", "header", "block", "a", "to",
                                        "method", "level", "dictionary", "model", "range", "coder"};
    std::mt19937 rng(seed);
    std::string s;
    // The last round can overshoot by at most 11 bytes, a ten-letter word and two more characters
    // added at size - 1, so 32 spare bytes avoid a reallocation.
    s.reserve(size + 32);
    while (s.size() < size) {
        // The smaller of two draws favours low indices: word 0 comes up in 39 of 400 cases, word
        // 19 in 1 of 400. The 20 must equal the number of words.
        std::size_t i = rng() % 20;
        i = std::min(i, rng() % 20);
        s += words[i];
        s += (rng() % 13 == 0) ? ".\n" : " ";
    }
    // Cuts the overshoot, possibly in the middle of a word, so the length is exactly the one asked
    // for.
    s.resize(size);
    return s;
}

// Uniform bytes give the methods nothing to compress, and the seed makes the same bytes come back
// in each run.
std::string MakeRandom(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

// The name serves as the entry name in archives, as the file name given to outside tools, and as
// the key that matches their entries to the data.
struct INPUT
{
    const char* name;
    std::string data;
};

const std::vector<INPUT>& Inputs()
{
    // Built on the first call and then kept, so references to the strings stay valid between
    // tests. 262144 bytes are exactly two pieces of 128 KiB, which puts the end of the input on a
    // boundary.
    static const std::vector<INPUT> inputs = {
        {"text.txt", MakeText(1000000, 1)},
        {"random.bin", MakeRandom(300000, 2)},
        {"empty.txt", std::string()},
        {"block.txt", MakeText(262144, 3)},
        {"zeros.bin", std::string(3000000, '\0')}, // output far larger than input
    };
    return inputs;
}

// The data holds what was written even when the result is a failure, which lets tests check that a
// refused call wrote nothing.
struct CODED
{
    ZIPCODERESULT result = ZIPCODERESULT::Ok;
    std::string data;
    ZIPCODERTOTALS totals;
};

// A source over a string that gives at most `step` bytes a read.
ZIPCODERSTREAMS StringStreams(const std::string& in, std::size_t& pos, std::string& out,
                              std::size_t step = ZIP_CODER_BLOCK)
{
    // The lambdas hold in, pos and out by reference, so these must outlive the returned streams.
    // No progress callback is set; tests that want one assign it.
    ZIPCODERSTREAMS s;
    s.read = [&in, &pos, step](BYTE* buffer, std::size_t size) -> std::ptrdiff_t {
        // The smallest of buffer, step and remainder is given. With a step of 1000 and 2500 bytes,
        // ample buffers get 1000, 1000, 500 and then 0, which marks the end of the input.
        std::size_t n = std::min({size, step, in.size() - pos});
        std::memcpy(buffer, in.data() + pos, n);
        pos += n;
        return static_cast<std::ptrdiff_t>(n);
    };
    s.write = [&out](const BYTE* data, std::size_t size) {
        // Checks on each write that the coder hands over no more than one block at a time.
        EXPECT_LE(size, ZIP_CODER_BLOCK);
        out.append(reinterpret_cast<const char*>(data), size);
        return true;
    };
    return s;
}

// A temporary string may be passed as input, because the streams are used up before this call
// returns. The hint is only passed on and need not match the input's length.
CODED Encode(WORD method, int level, const std::string& in, std::size_t step = ZIP_CODER_BLOCK,
             QWORD hint = ZIP_CODER_UNKNOWN_SIZE)
{
    CZipMethodEncoder encoder;
    CODED c;
    std::size_t pos = 0;
    c.result = encoder.Encode(method, level, StringStreams(in, pos, c.data, step), hint);
    c.totals = encoder.GetTotals();
    return c;
}

// The size is the plain size the entry records, or ZIP_CODER_UNKNOWN_SIZE to let the stream itself
// mark the end.
CODED Decode(WORD method, QWORD size, const std::string& in, std::size_t step = ZIP_CODER_BLOCK)
{
    CZipMethodDecoder decoder;
    CODED c;
    std::size_t pos = 0;
    c.result = decoder.Decode(method, size, StringStreams(in, pos, c.data, step));
    c.totals = decoder.GetTotals();
    return c;
}

// Writes the low byte first, as ZIP fields require, and drops bits above the sixteenth.
void Put16(std::string& s, unsigned v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

// The low half goes first, so 0x04034b50 comes out as 50 4B 03 04, the local header signature that
// begins with PK.
void Put32(std::string& s, DWORD v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A one-entry ZIP archive around data coded with the method.
std::string WrapInZip(const std::string& name, WORD method, const std::string& packed,
                      const std::string& plain)
{
    // The version needed to extract, written as ten times the version number: 20 stands for 2.0
    // and 46 for 4.6.
    const unsigned version = method == ZIP_METHOD_STORE ? 10 : method == ZIP_METHOD_DEFLATE ? 20
                           : method == ZIP_METHOD_BZIP2 ? 46 : 63;
    const unsigned flags = method == ZIP_METHOD_LZMA ? 0x2 : 0; // LZMA: end marker present
    const DWORD crc = Crc(plain);
    // The local and the central header share this run of fields in the same order, from the
    // version needed to the extra field length, so one lambda serves both.
    auto common = [&](std::string& s) {
        Put16(s, version);
        Put16(s, flags);
        Put16(s, method);
        Put16(s, 0);          // 00:00:00
        // The day sits in the low five bits, the month in the next four, and the years since 1980
        // above them.
        Put16(s, (1 << 5) | 1); // 1980-01-01
        Put32(s, crc);
        Put32(s, static_cast<DWORD>(packed.size()));
        Put32(s, static_cast<DWORD>(plain.size()));
        Put16(s, static_cast<unsigned>(name.size()));
        Put16(s, 0);
    };
    std::string zip;
    Put32(zip, 0x04034b50);
    common(zip);
    zip += name;
    zip += packed;
    // Taken before the first central byte is appended. With an eight-letter name it is 30 + 8 +
    // the packed size.
    const DWORD cdOffset = static_cast<DWORD>(zip.size());
    Put32(zip, 0x02014b50);
    // The version made by, a field that the central header has ahead of the shared run.
    Put16(zip, 63);
    common(zip);
    Put16(zip, 0); // comment
    Put16(zip, 0); // disk
    Put16(zip, 0); // internal attributes
    Put32(zip, 0); // external attributes
    Put32(zip, 0); // local header offset
    zip += name;
    // Must be taken before the end record is appended; it comes to 46 bytes plus the name length.
    const DWORD cdSize = static_cast<DWORD>(zip.size()) - cdOffset;
    // The end record: two disk numbers, the entry count on this disk and in total, the directory's
    // size and offset, and an empty comment.
    Put32(zip, 0x06054b50);
    Put16(zip, 0);
    Put16(zip, 0);
    Put16(zip, 1);
    Put16(zip, 1);
    Put32(zip, cdSize);
    Put32(zip, cdOffset);
    Put16(zip, 0);
    return zip;
}

// What the level means depends on the method: for PPMd it is the model order, from 2 to 16, and
// not a compression level.
struct METHODLEVEL
{
    WORD method;
    int level;
};

std::string Label(const METHODLEVEL& m)
{
    return "method " + std::to_string(m.method) + " level " + std::to_string(m.level);
}

// PPMd and bzip2 appear with both ends of their accepted ranges.
const METHODLEVEL kMethods[] = {
    {ZIP_METHOD_STORE, 0}, {ZIP_METHOD_DEFLATE, 1}, {ZIP_METHOD_DEFLATE, 6}, {ZIP_METHOD_DEFLATE, 9},
    {ZIP_METHOD_BZIP2, 9}, {ZIP_METHOD_BZIP2, 1},   {ZIP_METHOD_LZMA, 5},    {ZIP_METHOD_LZMA, 9},
    {ZIP_METHOD_PPMD, 2},  {ZIP_METHOD_PPMD, 8},    {ZIP_METHOD_PPMD, 16},
};

// Every method and level on every input: decodes back byte for byte, and 7z
// (and unzip, for the methods it knows) accepts the data in a ZIP entry.
TEST(ZipMethodCoder, RoundTripsAndOutsideToolAcceptsEveryMethod)
{
    CScratchFolder scratch;
    for (const METHODLEVEL& m : kMethods) {
        for (const INPUT& input : Inputs()) {
            SCOPED_TRACE(Label(m) + " " + input.name);
            // With the size hint, as the writer codes its files.
            CODED packed = Encode(m.method, m.level, input.data, ZIP_CODER_BLOCK, input.data.size());
            ASSERT_EQ(packed.result, ZIPCODERESULT::Ok);
            // On success the plain total counts the bytes read and the packed total the bytes
            // written, parameter headers included. The CRC is that of the plain data.
            EXPECT_EQ(packed.totals.qwPlain, input.data.size());
            EXPECT_EQ(packed.totals.qwPacked, packed.data.size());
            EXPECT_EQ(packed.totals.dwCRC32, Crc(input.data));

            CODED plain = Decode(m.method, input.data.size(), packed.data);
            ASSERT_EQ(plain.result, ZIPCODERESULT::Ok);
            EXPECT_TRUE(plain.data == input.data);
            EXPECT_EQ(plain.totals.dwCRC32, Crc(input.data));
            // The decoder must take in the packed data to its last byte, not merely produce enough
            // output.
            EXPECT_EQ(plain.totals.qwPacked, packed.data.size());

            CString zip = scratch.WriteFile(L"t.zip", WrapInZip(input.name, m.method, packed.data, input.data));
            std::string out;
            EXPECT_EQ(RunCommand({"7z", "t", zip.ToUtf8()}, &out), 0) << out;
            EXPECT_NE(out.find("Everything is Ok"), std::string::npos) << out;
            if (m.method == ZIP_METHOD_STORE || m.method == ZIP_METHOD_DEFLATE || m.method == ZIP_METHOD_BZIP2) {
                EXPECT_EQ(RunCommand({"unzip", "-tq", zip.ToUtf8()}, &out), 0) << out;
            }
        }
    }
}

// Sources that give a few bytes a read are as good as full blocks, and the
// unknown-size mode runs to the stream's end.
TEST(ZipMethodCoder, CodesFromSmallReadsAndWithoutSize)
{
    const std::string& text = Inputs()[0].data;
    for (WORD method : {ZIP_METHOD_DEFLATE, ZIP_METHOD_BZIP2, ZIP_METHOD_LZMA, ZIP_METHOD_PPMD}) {
        SCOPED_TRACE(method);
        // The last argument limits each read to 1000 bytes. No size hint is given, so the encoder
        // works without knowing how much will come.
        CODED packed = Encode(method, method == ZIP_METHOD_PPMD ? 6 : 5, text, 1000);
        ASSERT_EQ(packed.result, ZIPCODERESULT::Ok);
        EXPECT_EQ(packed.totals.dwCRC32, Crc(text));
        CODED a = Decode(method, ZIP_CODER_UNKNOWN_SIZE, packed.data);
        EXPECT_EQ(a.result, ZIPCODERESULT::Ok);
        EXPECT_TRUE(a.data == text);
        // Seven bytes a read split even the 9-byte LZMA header over two reads, so the decoder has
        // to collect its parameters across calls.
        CODED b = Decode(method, text.size(), packed.data, 7);
        EXPECT_EQ(b.result, ZIPCODERESULT::Ok);
        EXPECT_TRUE(b.data == text);
    }
}

TEST(ZipMethodCoder, LzmaHeaderNamesVersionPropertiesAndPinnedDictionary)
{
    // Two version bytes, the properties size 5 in little-endian order, the properties byte, and
    // the dictionary size. 0x5D is 93 = (2 * 5 + 0) * 9 + 3, meaning pb 2, lp 0 and lc 3. The
    // dictionary bytes read 0x01000000, which is 16 MiB.
    const unsigned char expected[] = {0x09, 0x23, 0x05, 0x00, 0x5D, 0x00, 0x00, 0x00, 0x01};
    // The hints are none, the true length of the input, and one that is too small.
    for (QWORD hint : {ZIP_CODER_UNKNOWN_SIZE, QWORD(3), QWORD(1)}) {
        // The size hint shrinks the encoder's tables, not the header, even
        // when the source gives more than it said.
        CODED five = Encode(ZIP_METHOD_LZMA, 5, "abc", ZIP_CODER_BLOCK, hint);
        ASSERT_EQ(five.result, ZIPCODERESULT::Ok);
        ASSERT_GE(five.data.size(), sizeof expected);
        EXPECT_EQ(0, std::memcmp(five.data.data(), expected, sizeof expected));
        EXPECT_EQ(Decode(ZIP_METHOD_LZMA, 3, five.data).data, "abc");
    }
    const std::string text = MakeText(300000, 10);
    // The hint of 5000 is far below the 300000 bytes that follow, so the input outgrows what the
    // encoder was told and must still survive the round trip.
    CODED grown = Encode(ZIP_METHOD_LZMA, 5, text, ZIP_CODER_BLOCK, 5000);
    ASSERT_EQ(grown.result, ZIPCODERESULT::Ok);
    EXPECT_TRUE(Decode(ZIP_METHOD_LZMA, text.size(), grown.data).data == text);

    for (int level = 0; level <= 9; ++level) {
        SCOPED_TRACE(level);
        // Even an empty input yields the full header, which is all this loop reads.
        CODED c = Encode(ZIP_METHOD_LZMA, level, std::string());
        ASSERT_EQ(c.result, ZIPCODERESULT::Ok);
        DWORD dict = 0;
        // The dictionary size lies in bytes 5 to 8, lowest first, so it is put together from byte
        // 8 downwards.
        for (int i = 3; i >= 0; --i)
            dict = (dict << 8) | static_cast<unsigned char>(c.data[5 + i]);
        // Level 0 gives 1 << 14, or 16 KiB, and each level up to 5 multiplies that by four,
        // reaching 1 << 24, or 16 MiB. Level 6 has 32 MiB and levels 7 to 9 have 64 MiB.
        DWORD pinned = level <= 5 ? DWORD(1) << (2 * level + 14) : level == 6 ? DWORD(32) << 20 : DWORD(64) << 20;
        EXPECT_EQ(dict, pinned);
        EXPECT_EQ(static_cast<unsigned char>(c.data[4]), 0x5D);
    }
}

// The word holds order - 1 in its low four bits, the memory in MiB less one in the next eight, and
// the restore method in the top four.
TEST(ZipMethodCoder, PPMdParameterWordCarriesOrderMemoryAndRestart)
{
    for (int order : {2, 8, 16}) {
        CODED c = Encode(ZIP_METHOD_PPMD, order, "hello");
        ASSERT_EQ(c.result, ZIPCODERESULT::Ok);
        unsigned word = static_cast<unsigned char>(c.data[0]) | (static_cast<unsigned char>(c.data[1]) << 8);
        // 783 is 0x310 - 1: memory field 0x31 for 50 MiB, restore method 0, and the 1 taken off
        // the order. Order 8 gives 791, or 0x317.
        EXPECT_EQ(word, static_cast<unsigned>(order + 783)) << order;
    }
    CODED eight = Encode(ZIP_METHOD_PPMD, 8, "hello");
    // The same word spelled out as bytes, low byte first, which pins the byte order without the
    // arithmetic above.
    EXPECT_EQ(static_cast<unsigned char>(eight.data[0]), 0x17);
    EXPECT_EQ(static_cast<unsigned char>(eight.data[1]), 0x03);
}

// Levels and orders outside the methods' ranges are refused before anything
// is written.
TEST(ZipMethodCoder, EncoderRefusesLevelsOutOfRangeWithoutWriting)
{
    // For each known method here the levels lie just outside its range, one below and one above.
    // The last two rows name methods the encoder does not have.
    struct CASE
    {
        WORD method;
        int level;
        ZIPCODERESULT expected;
    } cases[] = {
        {ZIP_METHOD_PPMD, 1, ZIPCODERESULT::BadParameter},   {ZIP_METHOD_PPMD, 17, ZIPCODERESULT::BadParameter},
        {ZIP_METHOD_LZMA, -1, ZIPCODERESULT::BadParameter},  {ZIP_METHOD_LZMA, 10, ZIPCODERESULT::BadParameter},
        {ZIP_METHOD_BZIP2, 0, ZIPCODERESULT::BadParameter},  {ZIP_METHOD_BZIP2, 10, ZIPCODERESULT::BadParameter},
        {ZIP_METHOD_DEFLATE, 10, ZIPCODERESULT::BadParameter}, {ZIP_METHOD_DEFLATE, -2, ZIPCODERESULT::BadParameter},
        {1, 0, ZIPCODERESULT::Unsupported},                  {99, 0, ZIPCODERESULT::Unsupported},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.method) + "/" + std::to_string(c.level));
        // The static check and the encoder itself must give the same answer, so a caller can ask
        // before it opens any stream.
        EXPECT_EQ(CZipMethodEncoder::CheckMethod(c.method, c.level), c.expected);
        CODED coded = Encode(c.method, c.level, "data");
        EXPECT_EQ(coded.result, c.expected);
        EXPECT_TRUE(coded.data.empty());
    }
    // The lowest levels that are still accepted; for Deflate, -1 is zlib's request for its default
    // level.
    EXPECT_EQ(CZipMethodEncoder::CheckMethod(ZIP_METHOD_LZMA, 0), ZIPCODERESULT::Ok);
    EXPECT_EQ(CZipMethodEncoder::CheckMethod(ZIP_METHOD_DEFLATE, -1), ZIPCODERESULT::Ok);
}

// Entries written by outside tools decode byte for byte with their CRC.
TEST(ZipMethodCoder, DecodesEntriesOfOutsideTools)
{
    CScratchFolder scratch;
    std::vector<std::string> files;
    for (const INPUT& input : Inputs())
        files.push_back(scratch.WriteFile(CString::FromUtf8(std::string("src/") + input.name), input.data).ToUtf8());
    const std::string dir = (scratch / L"").ToUtf8();

    // Only the fixed front part of the command is kept here. The archive path and the input files
    // are filled in when the tool is run.
    struct TOOL
    {
        const char* archive;
        std::vector<std::string> argv; // the files follow
        WORD method;
    };
    std::vector<TOOL> tools = {
        {"7z-deflate.zip", {"7z", "a", "-tzip", "-mm=Deflate", "-mx=9"}, ZIP_METHOD_DEFLATE},
        {"7z-bzip2.zip", {"7z", "a", "-tzip", "-mm=BZip2", "-mx=9"}, ZIP_METHOD_BZIP2},
        {"7z-lzma5.zip", {"7z", "a", "-tzip", "-mm=LZMA", "-mx=5"}, ZIP_METHOD_LZMA},
        {"7z-lzma9.zip", {"7z", "a", "-tzip", "-mm=LZMA", "-mx=9"}, ZIP_METHOD_LZMA},
        {"7z-ppmd5.zip", {"7z", "a", "-tzip", "-mm=PPMd", "-mx=5"}, ZIP_METHOD_PPMD},
        {"7z-ppmd9.zip", {"7z", "a", "-tzip", "-mm=PPMd", "-mx=9"}, ZIP_METHOD_PPMD},
        {"zip-bzip2.zip", {"zip", "-q", "-j", "-Z", "bzip2"}, ZIP_METHOD_BZIP2},
        {"zip-deflate.zip", {"zip", "-q", "-j", "-9"}, ZIP_METHOD_DEFLATE},
    };
    // After -c, sys.argv[1] is the archive, sys.argv[2] the method and the rest the files. Storing
    // the base name keeps the entry names equal to the input names.
    const char* python =
        "import sys, zipfile, os\n"
        "m = {'deflate': zipfile.ZIP_DEFLATED, 'bzip2': zipfile.ZIP_BZIP2, 'lzma': zipfile.ZIP_LZMA}[sys.argv[2]]\n"
        "with zipfile.ZipFile(sys.argv[1], 'w', m) as z:\n"
        "    for f in sys.argv[3:]: z.write(f, os.path.basename(f))\n";
    tools.push_back({"py-deflate.zip", {"python3", "-c", python, "", "deflate"}, ZIP_METHOD_DEFLATE});
    tools.push_back({"py-bzip2.zip", {"python3", "-c", python, "", "bzip2"}, ZIP_METHOD_BZIP2});
    tools.push_back({"py-lzma.zip", {"python3", "-c", python, "", "lzma"}, ZIP_METHOD_LZMA});

    for (TOOL& tool : tools) {
        SCOPED_TRACE(tool.archive);
        const std::string archive = dir + tool.archive;
        std::vector<std::string> argv = tool.argv;
        // For Python the archive path belongs in front of the method name, at index 3 of the
        // command. The other tools take it right after their options.
        if (argv[0] == "python3")
            argv[3] = archive;
        else
            argv.push_back(archive);
        argv.insert(argv.end(), files.begin(), files.end());
        std::string out;
        ASSERT_EQ(RunCommand(argv, &out), 0) << out;

        std::vector<RawZipEntry> entries;
        ASSERT_TRUE(ReadRawZipEntries(archive, entries));
        ASSERT_EQ(entries.size(), Inputs().size());
        // Using it again also checks that totals and state left by one entry do not leak into the
        // next.
        CZipMethodDecoder decoder; // one decoder for all entries, as the reader uses it
        for (const RawZipEntry& e : entries) {
            SCOPED_TRACE(e.name);
            // Entries are looked up by name, because a tool may store the files in another order
            // than the one given.
            auto input = std::find_if(Inputs().begin(), Inputs().end(), [&](const INPUT& i) {
                return e.name == i.name;
            });
            ASSERT_NE(input, Inputs().end());
            // Tools store empty and incompressible files as they are.
            if (input->name != std::string("empty.txt") && input->name != std::string("random.bin")) {
                EXPECT_EQ(e.method, tool.method);
            }
            std::string plain;
            std::size_t pos = 0;
            // The method comes from the entry and not from the tool's row, since a tool may have
            // stored this file without compression.
            ZIPCODERESULT r = decoder.Decode(e.method, e.size, StringStreams(e.data, pos, plain));
            EXPECT_EQ(r, ZIPCODERESULT::Ok);
            EXPECT_TRUE(plain == input->data);
            // Compared with the CRC the tool recorded, so both the data and the decoder's own sum
            // are confirmed from outside.
            EXPECT_EQ(decoder.GetTotals().dwCRC32, e.crc32);
        }
    }
}

// Damaged data fails cleanly: a result other than Ok, or (where the method
// cannot tell) a CRC that differs; never a crash or a hang.
TEST(ZipMethodCoder, DamagedDataFailsCleanly)
{
    const std::string text = MakeText(600000, 9);
    for (const METHODLEVEL& m : kMethods) {
        SCOPED_TRACE(Label(m));
        CODED packed = Encode(m.method, m.level, text);
        ASSERT_EQ(packed.result, ZIPCODERESULT::Ok);
        const std::string& p = packed.data;
        // The length of the parameters before the payload: 4 + 5 bytes for LZMA, 2 for PPMd, and
        // none for the others.
        const std::size_t head = m.method == ZIP_METHOD_LZMA ? 9 : m.method == ZIP_METHOD_PPMD ? 2 : 0;

        // mustFail: the method itself must notice; otherwise the damage may
        // also show only in the CRC, or hit bytes the payload does not need.
        struct DAMAGE
        {
            // The size is what the decoder is told to expect, which may differ from the real plain
            // size even though the data is intact.
            const char* what;
            std::string data;
            QWORD size;
            bool mustFail;
        };
        // Wrong sizes must be noticed from both sides: output that goes on past the recorded size,
        // and a stream that ends one byte short of it. For methods without parameters, the
        // header-only case equals the empty one.
        std::vector<DAMAGE> damages = {
            {"truncated to half", p.substr(0, p.size() / 2), text.size(), true},
            {"header only", p.substr(0, head), text.size(), true},
            {"nothing", std::string(), text.size(), true},
            {"recorded size too small", p, text.size() / 3, true},
            {"recorded size too large", p, text.size() + 1, true},
            {"last byte missing", p.substr(0, p.size() - 1), text.size(), false},
            {"all zero", std::string(p.size(), '\0'), text.size(), false},
            {"all 0xFF", std::string(p.size(), '\xFF'), text.size(), false},
        };
        // The offsets reach the start of the payload, a place a little further in, the middle and
        // the last bytes, counted from behind the parameters so that these stay intact.
        for (std::size_t at : {head + 1, head + 40, p.size() / 2, p.size() - 3}) {
            std::string flipped = p;
            // XOR with a nonzero value changes the byte whatever it held, so the data is sure to
            // differ.
            flipped[at] = static_cast<char>(flipped[at] ^ 0x55);
            damages.push_back({"byte flipped", flipped, text.size(), false});
        }
        for (const DAMAGE& d : damages) {
            SCOPED_TRACE(std::string(d.what));
            CODED out = Decode(m.method, d.size, d.data);
            // Holds for failed runs too: a decoder must not give out more bytes than the entry
            // records.
            EXPECT_LE(out.totals.qwPlain, d.size);
            if (d.mustFail) {
                EXPECT_NE(out.result, ZIPCODERESULT::Ok);
            }
            // Damage that leaves both result and CRC in order must have hit bytes without effect
            // on the output, so the text has to be the original.
            if (out.result == ZIPCODERESULT::Ok && out.totals.dwCRC32 == Crc(text)) {
                EXPECT_TRUE(out.data == text);
            }
            // The string streams did not fail here, so damage must not be blamed on the caller's
            // reading or writing. Running out of data is not a read error.
            EXPECT_NE(out.result, ZIPCODERESULT::ReadError);
            EXPECT_NE(out.result, ZIPCODERESULT::WriteError);
        }
        // Where the method can tell, it does so in its own terms.
        if (m.method != ZIP_METHOD_STORE) {
            EXPECT_EQ(Decode(m.method, text.size(), p.substr(0, p.size() / 2)).result, ZIPCODERESULT::DataError);
        } else {
            // Half of a stored entry is valid data in itself; only the count of bytes shows that
            // something is missing.
            EXPECT_EQ(Decode(m.method, text.size(), p.substr(0, p.size() / 2)).result,
                      ZIPCODERESULT::SizeMismatch);
        }
    }
}

TEST(ZipMethodCoder, DecoderRefusesParametersItCannotUse)
{
    CODED ppmd = Encode(ZIP_METHOD_PPMD, 6, "some text");
    ASSERT_EQ(ppmd.result, ZIPCODERESULT::Ok);
    std::string orderOne = ppmd.data;
    // Clearing the low four bits leaves order - 1 at 0, which is order 1 and below the minimum of
    // 2. For order 6 the byte goes from 0x15 to 0x10.
    orderOne[0] = static_cast<char>(orderOne[0] & 0xF0);
    EXPECT_EQ(Decode(ZIP_METHOD_PPMD, 9, orderOne).result, ZIPCODERESULT::Unsupported);
    std::string restoreTwo = ppmd.data;
    // The restore method fills the high four bits of the second byte, so 0x03 becomes 0x23 and
    // asks for method 2, while the memory bits stay.
    restoreTwo[1] = static_cast<char>((restoreTwo[1] & 0x0F) | 0x20);
    EXPECT_EQ(Decode(ZIP_METHOD_PPMD, 9, restoreTwo).result, ZIPCODERESULT::Unsupported);

    CODED lzma = Encode(ZIP_METHOD_LZMA, 3, "some text");
    ASSERT_EQ(lzma.result, ZIPCODERESULT::Ok);
    std::string propsSize = lzma.data;
    // Offset 2 is the low byte of the properties size, which must be 5 for LZMA.
    propsSize[2] = 4;
    EXPECT_EQ(Decode(ZIP_METHOD_LZMA, 9, propsSize).result, ZIPCODERESULT::Unsupported);
    std::string badProps = lzma.data;
    // The byte is (pb * 5 + lp) * 9 + lc, so 225 = 5 * 45 is the first value past the largest
    // valid one, 224.
    badProps[4] = static_cast<char>(225); // pb 5
    EXPECT_EQ(Decode(ZIP_METHOD_LZMA, 9, badProps).result, ZIPCODERESULT::Unsupported);

    // Method numbers without a decoder here are refused by number, whatever the data holds.
    for (WORD method : {1, 6, 9, 99})
        EXPECT_EQ(Decode(method, 1, "x").result, ZIPCODERESULT::Unsupported) << method;
    EXPECT_FALSE(CZipMethodDecoder::IsSupportedMethod(99));
}

// A header that claims a 4 GiB dictionary costs no more than the entry needs;
// for an entry that large the claim is refused by the decoders' memory limit.
TEST(ZipMethodCoder, LzmaDictionaryIsBoundedByTheEntrySize)
{
    const std::string text = MakeText(50000, 4);
    CODED packed = Encode(ZIP_METHOD_LZMA, 5, text);
    ASSERT_EQ(packed.result, ZIPCODERESULT::Ok);
    std::string huge = packed.data;
    // Bytes 5 to 8 are the dictionary size, which becomes 0xFFFFFFFF, one byte short of 4 GiB.
    for (int i = 5; i < 9; ++i)
        huge[static_cast<std::size_t>(i)] = '\xFF';
    CODED out = Decode(ZIP_METHOD_LZMA, text.size(), huge);
    // No match can reach back further than the 50000 bytes of output, so a smaller window decodes
    // the same data correctly.
    EXPECT_EQ(out.result, ZIPCODERESULT::Ok);
    EXPECT_TRUE(out.data == text);
    // An entry size of 8 GiB no longer lowers the claim. The result is MemoryLimit and not
    // DataError, so the refusal comes before the short data is found out.
    EXPECT_EQ(Decode(ZIP_METHOD_LZMA, QWORD(8) << 30, huge).result, ZIPCODERESULT::MemoryLimit);
}

// Failures of the caller's streams and a stop request each come back as
// their own result, in both directions and for every method.
TEST(ZipMethodCoder, StreamFailuresAndStopAreReportedApart)
{
    // The random part does not shrink, so the packed side also stays above half a megabyte. Both
    // directions then need several reads and writes, and the failures below are reached before the
    // data ends.
    const std::string data = MakeText(1000000, 5) + MakeRandom(600000, 6);
    // LZMA 1 reads on the caller's thread, LZMA 5 on the match finder's.
    const METHODLEVEL methods[] = {{ZIP_METHOD_STORE, 0}, {ZIP_METHOD_DEFLATE, 6}, {ZIP_METHOD_BZIP2, 9},
                                   {ZIP_METHOD_LZMA, 1},  {ZIP_METHOD_LZMA, 5},    {ZIP_METHOD_PPMD, 8}};
    for (const METHODLEVEL& m : methods) {
        SCOPED_TRACE(Label(m));
        CODED packed = Encode(m.method, m.level, data);
        ASSERT_EQ(packed.result, ZIPCODERESULT::Ok);

        for (int direction = 0; direction < 2; ++direction) {
            SCOPED_TRACE(direction == 0 ? "encode" : "decode");
            const std::string& from = direction == 0 ? data : packed.data;
            // A fresh coder for each run keeps a failed one from affecting the next. Decoding is
            // given the true plain size, so the size cannot be the cause of a failure.
            auto run = [&](const ZIPCODERSTREAMS& s) {
                if (direction == 0) {
                    CZipMethodEncoder e;
                    return e.Encode(m.method, m.level, s);
                }
                CZipMethodDecoder d;
                return d.Decode(m.method, data.size(), s);
            };
            std::string out;
            std::size_t pos = 0;

            ZIPCODERSTREAMS failingRead = StringStreams(from, pos, out);
            // Atomic because LZMA at level 5 calls the read callback from another thread.
            std::atomic<int> reads{0};
            // The original callback is copied before it is replaced; calling it through the member
            // would make the new lambda call itself.
            auto goodRead = failingRead.read;
            failingRead.read = [&](BYTE* b, std::size_t n) -> std::ptrdiff_t {
                // The first read succeeds and later ones return -1, so the failure strikes while
                // the coder is already at work.
                return ++reads > 1 ? -1 : goodRead(b, n);
            };
            EXPECT_EQ(run(failingRead), ZIPCODERESULT::ReadError);

            // The streams refer to pos and out, which the last run left advanced; without the
            // reset the next run would start in the middle of the source.
            pos = 0;
            out.clear();
            ZIPCODERSTREAMS failingWrite = StringStreams(from, pos, out);
            int writes = 0;
            // Two writes are accepted and the third is refused, which shows that a failure after
            // some output is still reported as such.
            failingWrite.write = [&](const BYTE*, std::size_t) { return ++writes < 3; };
            EXPECT_EQ(run(failingWrite), ZIPCODERESULT::WriteError);

            pos = 0;
            out.clear();
            ZIPCODERSTREAMS stopping = StringStreams(from, pos, out);
            int calls = 0;
            QWORD lastPlain = 0;
            // The first call lets the run go on and the second asks it to stop. The plain count
            // may repeat between calls but must not fall.
            stopping.progress = [&](QWORD plain, QWORD) {
                EXPECT_GE(plain, lastPlain);
                lastPlain = plain;
                return ++calls < 2;
            };
            EXPECT_EQ(run(stopping), ZIPCODERESULT::Stopped);
            // Exactly two calls show that progress is not reported again once a stop was asked
            // for.
            EXPECT_EQ(calls, 2);
        }
    }
}

// Levels 5 to 9 run the LZMA match finder on a second thread, which reads
// the source; writes and progress stay on the caller's thread.
TEST(ZipMethodCoder, LzmaMatchFinderThreadReadsAtLevelsFiveToNine)
{
    const std::string data = MakeText(600000, 8);
    // Level 4 is the counter-check: there the reads must stay on the caller's thread.
    for (int level : {4, 5, 9}) {
        SCOPED_TRACE(level);
        const std::thread::id caller = std::this_thread::get_id();
        std::string packed;
        std::size_t pos = 0;
        ZIPCODERSTREAMS s = StringStreams(data, pos, packed);
        // Atomic because the read callback may set it from the match finder's thread while this
        // thread goes on.
        std::atomic<bool> readElsewhere{false};
        bool writeElsewhere = false;
        // Copied first, so that the wrapper below calls the string source and not itself.
        auto read = s.read;
        s.read = [&](BYTE* b, std::size_t n) {
            if (std::this_thread::get_id() != caller)
                readElsewhere = true;
            return read(b, n);
        };
        auto write = s.write;
        s.write = [&](const BYTE* d, std::size_t n) {
            writeElsewhere = writeElsewhere || std::this_thread::get_id() != caller;
            return write(d, n);
        };
        // Progress shares the flag with the writes, so a call to either one from another thread
        // fails the check below.
        s.progress = [&](QWORD, QWORD) {
            writeElsewhere = writeElsewhere || std::this_thread::get_id() != caller;
            return true;
        };
        CZipMethodEncoder encoder;
        ASSERT_EQ(encoder.Encode(ZIP_METHOD_LZMA, level, s), ZIPCODERESULT::Ok);
        // The comparison works both ways: reads elsewhere are required from level 5 and forbidden
        // at level 4.
        EXPECT_EQ(readElsewhere.load(), level >= 5);
        EXPECT_FALSE(writeElsewhere);
        EXPECT_EQ(encoder.GetTotals().dwCRC32, Crc(data));
        EXPECT_TRUE(Decode(ZIP_METHOD_LZMA, data.size(), packed).data == data);
    }
}

// Progress counts rise to the totals, once per block, while data moves.
TEST(ZipMethodCoder, ProgressFollowsTheBlocks)
{
    // The text is seven full pieces of 131072 bytes and a rest of 82496, which is why the last
    // step in the expected list is shorter.
    const std::string data = MakeText(1000000, 7);
    CZipMethodEncoder encoder;
    std::string packed;
    std::size_t pos = 0;
    ZIPCODERSTREAMS s = StringStreams(data, pos, packed);
    std::vector<QWORD> seen;
    s.progress = [&](QWORD plain, QWORD) {
        seen.push_back(plain);
        return true;
    };
    ASSERT_EQ(encoder.Encode(ZIP_METHOD_DEFLATE, 6, s), ZIPCODERESULT::Ok);
    // Deflate reads a piece of 128 KiB ahead of the one it compresses.
    EXPECT_EQ(seen, (std::vector<QWORD>{262144, 393216, 524288, 655360, 786432, 917504, 1000000}));

    CZipMethodDecoder decoder;
    std::string plain;
    // The read position is shared with the finished encoder run and must return to 0 before the
    // packed data is read.
    pos = 0;
    ZIPCODERSTREAMS d = StringStreams(packed, pos, plain);
    seen.clear();
    d.progress = [&](QWORD written, QWORD) {
        seen.push_back(written);
        return true;
    };
    ASSERT_EQ(decoder.Decode(ZIP_METHOD_DEFLATE, data.size(), d), ZIPCODERESULT::Ok);
    ASSERT_FALSE(seen.empty());
    // The final report must cover the whole output, so a caller's display ends at the full size.
    EXPECT_EQ(seen.back(), data.size());
    // Equal neighbours pass here, so the decoder may report the same count twice but must not go
    // back.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

} // namespace
