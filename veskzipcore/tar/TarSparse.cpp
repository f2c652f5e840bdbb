/*
 * Turns the description of a sparse tar member into a checked list of runs, each saying where a
 * piece of the stored data belongs in the file. The pax keys must be gathered first, one call of
 * ParsePaxSparseKey per record, because they build up state in one TARSPARSEKEYS. ReadSparseMap
 * then picks the source of the map: the old GNU header with its extension records, decimal lines
 * in front of the data, or the gathered keys. Whichever it was, the runs pass through CheckMap
 * before the entry is marked sparse. On the way the entry's data start moves past extension
 * records or an in-data map.
 */
#include "veskzipcore/tar/TarSparse.h"

#include <algorithm>
#include <limits>

namespace {

constexpr QWORD kMaxOffset = static_cast<QWORD>(std::numeric_limits<std::int64_t>::max());

// The old GNU header: four runs of 24 bytes (offset and size, 12 each) at
// 386, the flag that extension records follow at 482 and the real size at
// 483. An extension record holds 21 runs and its own flag at 504.
constexpr std::size_t kGnuRuns = 386, kGnuHeaderRuns = 4, kGnuExtended = 482, kGnuRealSize = 483;
constexpr std::size_t kExtensionRuns = 21, kExtensionExtended = 504;
constexpr std::size_t kRunWidth = 24, kNumberWidth = 12;

enum class RUNS { Read, CutOff, Bad };

// The runs of one record; an all-zero run ends the record's list. bad says
// why a run is not valid.
bool AddGnuRuns(const BYTE* runs, std::size_t count, std::vector<TARSPARSECHUNK>& chunks, const wchar_t*& what)
{
    for (std::size_t i = 0; i < count; ++i) {
        const BYTE* run = runs + i * kRunWidth;
        // Looks at the first byte of each of the two fields, bytes 0 and 12 of the run, not at all
        // 24.
        if (run[0] == 0 && run[kNumberWidth] == 0)
            break;
        std::int64_t offset = 0, size = 0;
        if (!GetTarNumber(run, static_cast<int>(kNumberWidth), offset) ||
            !GetTarNumber(run + kNumberWidth, static_cast<int>(kNumberWidth), size) || offset < 0 || size < 0) {
            what = L"holds a number that does not fit";
            return false;
        }
        // chunks is shared by the header and its extension records, so this bounds the whole map
        // and not one record's share.
        if (chunks.size() >= TAR_MAX_SPARSE_CHUNKS) {
            what = L"has too many parts";
            return false;
        }
        chunks.push_back({static_cast<QWORD>(offset), static_cast<QWORD>(size)});
    }
    return true;
}

// A bad run does not end the reading: the extension records are counted to
// the last, so that dataStart says where the data begins all the same.
RUNS ReadGnuMap(CFileHandle& file, CTarReadWindow& window, QWORD pos, const BYTE* header,
                std::vector<TARSPARSECHUNK>& chunks, QWORD& dataStart, QWORD& realSize, const wchar_t*& what)
{
    bool bad = false;
    std::int64_t real = 0;
    if (!GetTarNumber(header + kGnuRealSize, static_cast<int>(kNumberWidth), real) || real < 0) {
        what = L"has a real size that does not fit";
        bad = true;
    }
    // A negative number would become a huge QWORD in the cast, so it is raised to 0 first.
    realSize = static_cast<QWORD>(std::max<std::int64_t>(real, 0));
    // The short circuit keeps the first reason: once bad is set, no later call can overwrite what.
    bad = bad || !AddGnuRuns(header + kGnuRuns, kGnuHeaderRuns, chunks, what);
    // Data starts right behind the header unless extension records follow, each of which pushes it
    // one record further. A header at 1024 with two of them gives 1536, then 2048, then 2560.
    dataStart = pos + TAR_RECORD_SIZE;
    for (bool extended = header[kGnuExtended] != 0; extended;) {
        // Tested before the addition below, so that dataStart never passes kMaxOffset.
        if (dataStart > kMaxOffset - TAR_RECORD_SIZE)
            return RUNS::CutOff;
        const BYTE* record = window.Get(file, dataStart, TAR_RECORD_SIZE);
        if (!record)
            return RUNS::CutOff;
        bad = bad || !AddGnuRuns(record, kExtensionRuns, chunks, what);
        // Read even when the runs were bad, as this flag alone says whether another record
        // follows.
        extended = record[kExtensionExtended] != 0;
        dataStart += TAR_RECORD_SIZE;
    }
    return bad ? RUNS::Bad : RUNS::Read;
}

// The 1.0 map: decimal lines, each ended by a line feed: the count, then
// offset and size of each run; padded with zeros to a whole record.
RUNS ReadDataMap(CFileHandle& file, CTarReadWindow& window, QWORD pos, QWORD size,
                 std::vector<TARSPARSECHUNK>& chunks, QWORD& mapLength, const wchar_t*& what)
{
    what = L"is not a list of numbers";
    std::uint64_t value = 0;
    bool digits = false;
    std::uint64_t count = 0, numbers = 0;
    // A record at a time: a map that is whole is read even when the data
    // behind it is cut off.
    for (QWORD at = 0; at < size;) {
        // The last block is shorter when size is no multiple of a record, so nothing behind the
        // member's data is asked for.
        const std::size_t want = static_cast<std::size_t>(std::min<QWORD>(TAR_RECORD_SIZE, size - at));
        const BYTE* block = window.Get(file, pos + at, want);
        if (!block)
            return RUNS::CutOff;
        for (std::size_t i = 0; i < want; ++i) {
            const BYTE c = block[i];
            if (c >= '0' && c <= '9') {
                value = value * 10 + static_cast<std::uint64_t>(c - '0');
                if (value > kMaxOffset)
                    return RUNS::Bad;
                digits = true;
                continue;
            }
            // A number must have at least one digit and end in a line feed, so an empty line, a
            // sign, a space or a carriage return makes the map bad.
            if (c != '\n' || !digits)
                return RUNS::Bad;
            if (numbers == 0) {
                if (value > TAR_MAX_SPARSE_CHUNKS) {
                    what = L"has too many parts";
                    return RUNS::Bad;
                }
                count = value;
            } else if (numbers % 2 == 1) {
                chunks.push_back({value, 0});
            } else {
                chunks.back().qwSize = value;
            }
            ++numbers;
            value = 0;
            digits = false;
            // A count of 2 ends the map after 5 numbers, a count of 0 right after the count
            // itself.
            if (numbers == 2 * count + 1) {
                const QWORD length = at + i + 1;
                // Rounds up to whole records: the five lines of the example above take 17 bytes,
                // and (17 + 511) / 512 * 512 is 512.
                mapLength = (length + (TAR_RECORD_SIZE - 1)) / TAR_RECORD_SIZE * TAR_RECORD_SIZE;
                // Data that ends inside the padding is refused here; the caller subtracts
                // mapLength from size, which would wrap otherwise.
                if (mapLength > size) {
                    what = L"is longer than the member's data";
                    return RUNS::Bad;
                }
                return RUNS::Read;
            }
        }
        at += want;
    }
    what = L"is longer than the member's data";
    return RUNS::Bad;
}

// The rules each accepted map keeps: runs ascend without overlap, stay within realSize, and their
// sizes add up to the bytes stored. An empty list passes only when nothing is stored.
bool CheckMap(const std::vector<TARSPARSECHUNK>& chunks, QWORD realSize, QWORD stored, const wchar_t*& what)
{
    QWORD end = 0, total = 0;
    for (const TARSPARSECHUNK& chunk : chunks) {
        // Runs may touch: after {0, 512} an offset of 512 is accepted, 511 is not.
        if (chunk.qwOffset < end) {
            what = L"lists its parts out of order or overlapping";
            return false;
        }
        // The offset is compared first so that the subtraction cannot wrap. With a real size of
        // 1000, a run at 600 may hold 400 bytes but not 401, and an empty run at 1000 is still
        // valid.
        if (chunk.qwOffset > realSize || chunk.qwSize > realSize - chunk.qwOffset) {
            what = L"lists a part beyond the file's size";
            return false;
        }
        end = chunk.qwOffset + chunk.qwSize;
        total += chunk.qwSize; // at most end, which is at most realSize
    }
    if (total != stored) {
        what = L"does not add up to the data stored";
        return false;
    }
    return true;
}

// A list of decimal numbers separated by commas (the 0.1 map).
bool ParseNumberList(std::string_view text, std::vector<std::int64_t>& numbers)
{
    // Empty text skips the loop and gives an empty list, which counts as success.
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        std::int64_t value = 0;
        // ParseTarDecimal stops at the first character that is no digit and would take "12.5" as
        // 12, so the whole item is searched for other characters too.
        if (!ParseTarDecimal(item, value, false) || value < 0 || item.find_first_not_of("0123456789") != item.npos)
            return false;
        if (numbers.size() >= 2 * TAR_MAX_SPARSE_CHUNKS)
            return false;
        numbers.push_back(value);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
        // A comma at the very end, as in "1,2,", would otherwise just end the loop and be
        // accepted.
        if (text.empty())
            return false;
    }
    return true;
}

} // namespace

// Text behind the digits is ignored, so callers that need a pure number must check for it
// themselves. With allowNegative "-12.5" gives -12; without it the minus sign fails. value is
// written only on success.
bool ParseTarDecimal(std::string_view text, std::int64_t& value, bool allowNegative)
{
    bool negative = false;
    std::size_t i = 0;
    if (allowNegative && i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    std::uint64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
    }
    // v is at most the largest int64 here, so neither the cast nor the negation can overflow.
    value = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    return true;
}

// The result only says whether the key has the prefix: a bad value or an unknown key behind it
// still returns true. Bad values are remembered in bBad, which ReadSparseMap later reports as
// damage to this member's map.
bool ParsePaxSparseKey(std::string_view key, std::string_view value, TARSPARSEKEYS& keys)
{
    constexpr std::string_view prefix = "GNU.sparse.";
    if (!key.starts_with(prefix))
        return false;
    key.remove_prefix(prefix.size());
    std::int64_t number = 0;
    auto numberOf = [&]() {
        if (ParseTarDecimal(value, number, false) && value.find_first_not_of("0123456789") == value.npos)
            return true;
        keys.bBad = true;
        return false;
    };
    if (key == "name") {
        keys.bName = true;
        keys.name = std::string(value);
    } else if (key == "major") {
        if (numberOf())
            keys.nMajor = number;
    } else if (key == "minor") {
        if (numberOf())
            keys.nMinor = number;
    } else if (key == "realsize" || key == "size") {
        if (numberOf()) {
            keys.bRealSize = true;
            keys.nRealSize = number;
        }
    } else if (key == "numblocks") {
        if (numberOf()) {
            keys.bNumBlocks = true;
            keys.nNumBlocks = number;
        }
    } else if (key == "offset") {
        // 0.0: offset and size records alternate, one pair per run.
        keys.bChunks = true;
        // A second offset before the first one got its size is an error, as is one run too many.
        // Nothing is added in either case.
        if (keys.bPendingOffset || keys.chunks.size() >= TAR_MAX_SPARSE_CHUNKS || !numberOf()) {
            keys.bBad = true;
            return true;
        }
        // The size stays 0 until the numbytes record that follows fills it in, so the order of the
        // records matters.
        keys.chunks.push_back({static_cast<QWORD>(number), 0});
        keys.bPendingOffset = true;
    } else if (key == "numbytes") {
        if (!keys.bPendingOffset || !numberOf()) {
            keys.bBad = true;
            return true;
        }
        keys.chunks.back().qwSize = static_cast<QWORD>(number);
        keys.bPendingOffset = false;
    } else if (key == "map") {
        keys.bChunks = true;
        std::vector<std::int64_t> numbers;
        // An odd count would leave the last offset without a size. Parsing goes into a local list,
        // so a bad map leaves the runs gathered before as they were.
        if (!ParseNumberList(value, numbers) || numbers.size() % 2 != 0) {
            keys.bBad = true;
            return true;
        }
        keys.chunks.clear();
        for (std::size_t i = 0; i < numbers.size(); i += 2)
            keys.chunks.push_back({static_cast<QWORD>(numbers[i]), static_cast<QWORD>(numbers[i + 1])});
    }
    return true;
}

TARREAD ReadSparseMap(CFileHandle& file, CTarReadWindow& window, const BYTE* header, bool bGnuHeader,
                      const TARSPARSEKEYS& keys, QWORD size, TARENTRY& entry, CString& reason)
{
    const bool gnu = bGnuHeader && entry.chTypeFlag == 'S';
    const bool regular = entry.chTypeFlag == '0' || entry.chTypeFlag == 0 || entry.chTypeFlag == '7';
    // Pax keys count only for regular file types; on any other entry they are ignored and the
    // entry is returned untouched.
    if (!gnu && (!regular || (!keys.IsMapInData() && !keys.IsMapInKeys())))
        return TARREAD::Entry;
    const QWORD pos = entry.qwHeader;
    const wchar_t* what = L"is not valid";
    QWORD realSize = 0, stored = size;
    // Tells fail whether realSize is known; until then a damaged map leaves the entry's size
    // alone.
    bool bRealSize = false;
    // A map cut off by the archive's end is damage of the archive; a map
    // that is there but cannot be read fails the member alone, as the
    // header's size (and the extension records) say where the next entry is.
    auto fail = [&](RUNS runs) {
        entry.sparseMap.clear();
        if (runs == RUNS::CutOff) {
            reason.Format(L"the sparse map of the header at offset %I64u is cut off", pos);
            return TARREAD::Damaged;
        }
        entry.strMapDamage.Format(L"the sparse map of the header at offset %I64u %s", pos, what);
        if (bRealSize)
            entry.qwSize = realSize;
        return TARREAD::Entry;
    };
    std::vector<TARSPARSECHUNK> chunks;
    if (gnu) {
        QWORD dataStart = 0;
        const RUNS runs = ReadGnuMap(file, window, pos, header, chunks, dataStart, realSize, what);
        if (runs == RUNS::CutOff)
            return fail(runs);
        // The extension records stand between the header and the data.
        const QWORD extension = dataStart - entry.qwData;
        // With the data start moving from 1536 to 2560, extension is 1024 and the next entry moves
        // by as much, since the header's size does not count these records.
        if (entry.qwNext > kMaxOffset - extension) {
            reason.Format(L"the header at offset %I64u has a size that does not fit", pos);
            return TARREAD::Damaged;
        }
        // Both positions are set before a bad map is reported, so that reading can go on at the
        // next entry.
        entry.qwData = dataStart;
        entry.qwNext += extension;
        bRealSize = true;
        if (runs != RUNS::Read)
            return fail(runs);
    } else {
        bRealSize = keys.bRealSize;
        realSize = static_cast<QWORD>(keys.nRealSize);
        if (keys.bBad) {
            what = L"holds a value that is not valid";
            return fail(RUNS::Bad);
        }
        if (keys.IsMapInData()) {
            QWORD mapLength = 0;
            if (const RUNS runs = ReadDataMap(file, window, entry.qwData, size, chunks, mapLength, what);
                runs != RUNS::Read)
                return fail(runs);
            // The map is part of the member's size, so qwNext stays. Of 1124 bytes with a map of
            // 512, 612 remain, which the example runs of 512 and 100 fill exactly.
            entry.qwData += mapLength;
            stored = size - mapLength;
        } else {
            if (keys.bPendingOffset) {
                what = L"lists an offset without its size";
                return fail(RUNS::Bad);
            }
            chunks = keys.chunks;
            // The announced number is only compared, never used to size anything.
            if (keys.bNumBlocks && static_cast<std::uint64_t>(keys.nNumBlocks) != chunks.size()) {
                what = L"holds another number of parts than it says";
                return fail(RUNS::Bad);
            }
        }
        // Without a stored real size the file ends with its last run: {4096, 100} gives 4196. Each
        // part is at most the largest int64, so the sum fits a QWORD.
        if (!keys.bRealSize)
            realSize = chunks.empty() ? 0 : chunks.back().qwOffset + chunks.back().qwSize;
        bRealSize = true;
    }
    // Runs for every form of map, and the entry gets its runs and bSparse only after it has
    // passed.
    if (!CheckMap(chunks, realSize, stored, what))
        return fail(RUNS::Bad);
    entry.bSparse = true;
    entry.qwSize = realSize;
    entry.sparseMap = std::move(chunks);
    return TARREAD::Entry;
}
