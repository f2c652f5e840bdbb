// ISO 9660: the Primary Volume Descriptor and the directory tree of the
// primary volume. Numbers of both byte orders are read from their
// little-endian half.
#include "veskzipadd/iso/CIsoUnpacker.h"

#include "platform/CodePage.h"

#include <string>
#include <vector>

namespace {

constexpr std::size_t kDescriptorSize = 2048;
constexpr std::size_t kRecordHeader = 33; // fixed part before the file identifier
constexpr BYTE kMultiExtent = 0x80;       // more records of this file follow

} // namespace

DWORD CIsoUnpacker::GetLittleEndian32Bit(const BYTE* bytes)
{
    return static_cast<DWORD>(bytes[0]) | static_cast<DWORD>(bytes[1]) << 8 | static_cast<DWORD>(bytes[2]) << 16 |
           static_cast<DWORD>(bytes[3]) << 24;
}

bool CIsoUnpacker::OpenISO9660(const CString& path)
{
    CString refusal;
    if (!OpenArchiveFile(m_fileImage, path, refusal)) {
        SetDetailedError(refusal.IsEmpty() ? CString(L"(The image file cannot be opened.)") : refusal);
        return false;
    }
    const std::int64_t length = m_fileImage.GetLength();
    m_qwImageSize = length < 0 ? 0 : static_cast<QWORD>(length);
    BYTE sector[kDescriptorSize];
    for (QWORD offset = 0;; offset += kDescriptorSize) {
        if (!ReadImage(offset, sizeof sector, sector)) {
            SetDetailedError(L"(The image has no Primary Volume Descriptor.)");
            return false;
        }
        if (IsPrimaryVolumeDescriptor(sector))
            break;
    }
    m_dwBlockSize = static_cast<DWORD>(sector[128]) | static_cast<DWORD>(sector[129]) << 8;
    // The root directory record stands at byte 156: extent at 2, length at 10.
    m_dwRootExtent = GetLittleEndian32Bit(sector + 156 + 2);
    m_dwRootSize = GetLittleEndian32Bit(sector + 156 + 10);
    // A logical block is 2^n bytes, at least 512 and at most the sector.
    if (m_dwBlockSize < 512 || m_dwBlockSize > kDescriptorSize || (m_dwBlockSize & (m_dwBlockSize - 1)) != 0) {
        SetDetailedError(L"(The image's logical block size is not valid.)");
        return false;
    }
    // The volume space size (in logical blocks) tells an image cut short.
    m_qwDeclaredSize = static_cast<QWORD>(GetLittleEndian32Bit(sector + 80)) * m_dwBlockSize;
    return true;
}

CString CIsoUnpacker::GetNameItemISO9660(const BYTE* record)
{
    std::size_t length = record[32];
    const char* id = reinterpret_cast<const char*>(record + kRecordHeader);
    for (std::size_t i = 0; i < length; ++i) {
        if (id[i] == 0) {
            length = i;
            break;
        }
    }
    CString name = DecodeCodePage(std::string_view(id, length), CP_ANSI1252);
    const int n = name.GetLength();
    if (n >= 2 && name[n - 2] == L';' && name[n - 1] == L'1') {
        name = name.Left(n - 2);
        if (name.GetLength() > 0 && name[name.GetLength() - 1] == L'.')
            name = name.Left(name.GetLength() - 1);
    }
    return name;
}

CTime CIsoUnpacker::GetISO9660FileTime(const BYTE* record) const
{
    const BYTE* t = record + 18;
    if (t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0 && t[4] == 0 && t[5] == 0)
        return m_timeOpened;
    return MakeRecordingTime(1900 + t[0], t[1], t[2], t[3], t[4], t[5]);
}

void CIsoUnpacker::InitScanISO9660(DWORD extent, DWORD size, const CString& parentPath, int depth)
{
    if (m_bScanFull)
        return;
    if (depth >= kMaxDepth) {
        m_bScanFull = true;
        SetDetailedError(L"(The image's folders are nested deeper than this reader lists.)");
        return;
    }
    // A directory that cannot be read yields nothing and marks the image
    // damaged, as does one read before: a sound directory holds at least its
    // own two records and belongs to one folder.
    const QWORD offset = static_cast<QWORD>(extent) * m_dwBlockSize;
    if (size == 0) {
        SetDamage(LastItemPath(), FolderText(parentPath) + L" has no records");
        return;
    }
    if (offset > m_qwImageSize || size > m_qwImageSize - offset) {
        SetDamage(LastItemPath(), FolderText(parentPath) + L" lies past the image's end");
        return;
    }
    if (size > kMaxDirectorySize) {
        SetDamage(LastItemPath(), FolderText(parentPath) + L" is larger than a folder this reader reads");
        return;
    }
    CString first;
    if (!EnterDirectory(0, 0, extent, parentPath, first)) {
        SetFolderSeenDamage(parentPath, first);
        return;
    }
    if (!TakeScanBudget(size))
        return;
    std::vector<BYTE> data(size);
    if (!ReadImage(offset, size, data.data())) {
        SetDamage(LastItemPath(), FolderText(parentPath) + L" cannot be read from the image");
        return;
    }

    CIsoItemInfo* pOpenFile = nullptr; // a file whose last record has not come yet
    int recordIndex = 0;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t length = data[pos];
        if (length == 0) {
            // The rest of this logical block is padding.
            pos = (pos / m_dwBlockSize + 1) * m_dwBlockSize;
            if (pos >= data.size() || data[pos] == 0)
                break;
            continue;
        }
        const BYTE* record = data.data() + pos;
        if (length < kRecordHeader + 1 || length > data.size() - pos || kRecordHeader + record[32] > length) {
            SetDamage(LastItemPath(), L"a record of " + FolderText(parentPath) + L" is damaged");
            break; // a record that does not fit ends the directory
        }
        if (recordIndex++ < 2) {
            pos += length; // the directory itself and its parent
            continue;
        }
        const BYTE flags = record[25];
        const CString name = GetNameItemISO9660(record);
        const DWORD fileExtent = GetLittleEndian32Bit(record + 2);
        const DWORD fileSize = GetLittleEndian32Bit(record + 10);
        pos += length;

        // Further records of a file recorded in several extents add to it.
        if (pOpenFile && !IsDirISO9660(flags) && name == pOpenFile->m_strName) {
            if (fileSize > 0)
                pOpenFile->m_arrExtents.push_back({fileSize, fileExtent, 0});
            pOpenFile->m_qwIsoSize += fileSize;
            pOpenFile->m_dwSize = pOpenFile->m_qwIsoSize > 0xFFFFFFFFu ? 0xFFFFFFFFu
                                                                      : static_cast<DWORD>(pOpenFile->m_qwIsoSize);
            if (!(flags & kMultiExtent))
                pOpenFile = nullptr;
            continue;
        }
        pOpenFile = nullptr;
        if (name.IsEmpty())
            continue;
        // A file whose data lies past the image's end (an image cut short)
        // is not listed: it cannot be read. An empty file has no data: its
        // extent field means nothing (Rock Ridge links and relocated folders
        // of some makers point it past the image).
        const QWORD dataAt = static_cast<QWORD>(fileExtent) * m_dwBlockSize;
        if (!IsDirISO9660(flags) && fileSize > 0 && (dataAt > m_qwImageSize || fileSize > m_qwImageSize - dataAt)) {
            SetDamage(LastItemPath(), L"the data of \"" + (parentPath.IsEmpty() ? name : parentPath + L'/' + name) +
                                          L"\" lies past the image's end");
            continue;
        }

        auto item = std::make_unique<CIsoItemInfo>();
        item->m_strName = name;
        item->m_strPath = parentPath.IsEmpty() ? name : parentPath + L'/' + name;
        item->m_bIsFolder = IsDirISO9660(flags) ? 1 : 0;
        item->m_bHidden = IsHiddenISO9660(flags) ? 1 : 0;
        item->m_dwExtent = fileExtent;
        item->m_dwSize = fileSize;
        item->m_qwIsoSize = fileSize;
        item->m_timeModified = GetISO9660FileTime(record);
        if (!item->m_bIsFolder && fileSize > 0)
            item->m_arrExtents.push_back({fileSize, fileExtent, 0});
        CIsoItemInfo* added = item.get();
        if (!AppendItem(std::move(item)))
            return;
        if (added->m_bIsFolder) {
            InitScanISO9660(fileExtent, fileSize, added->m_strPath, depth + 1);
            if (m_bScanFull)
                return;
        } else if (flags & kMultiExtent) {
            pOpenFile = added;
        }
    }
}
