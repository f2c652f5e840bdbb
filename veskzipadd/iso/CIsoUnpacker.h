#pragma once

#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/FileSystem.h"
#include "platform/Types.h"
#include "veskzipadd/VeskZipAddExport.h"
#include "veskzipadd/common/AddRecords.h"
#include "veskzipadd/common/CAddReaderBase.h"
#include "veskzipadd/iso/CIsoItemInfo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <tuple>
#include <vector>

class CSafeWriteFolder;

// The disc image reader: ISO 9660 (the primary volume's tree; Joliet, Rock
// Ridge and path tables are not read) and UDF (type 1 partition maps, basic
// file entries, short, long and embedded allocation descriptors), with its
// own parsers. An image carrying both (a bridge image) is read as UDF.
//
// OpenArchive reads the whole tree once into a list of items, depth first,
// a folder before its contents; walks, records, LocateFile, IsFolder and the
// texts work on that list, extraction reads the data straight from the open
// image. Every size and position taken from the image is checked against the
// image (and, for UDF, the partition) before it is used: a damaged image
// fails the open or the one entry, never more. Paths inside the image use
// "/" and no trailing "/". Nothing throws; a false result leaves a detailed
// text (GetDetailedErrorMessage) for the caller's report.
class VESKZIPADD_API CIsoUnpacker : public CAddReaderBase
{
public:
    // The scan's bounds: a deeper folder or a longer list ends the scan.
    static constexpr int kMaxDepth = 256;
    static constexpr std::size_t kMaxItems = 1000000;
    // The largest directory (or file entry) read into memory.
    static constexpr QWORD kMaxDirectorySize = 64u << 20;

    CIsoUnpacker();
    ~CIsoUnpacker() override;
    CIsoUnpacker(const CIsoUnpacker&) = delete;
    CIsoUnpacker& operator=(const CIsoUnpacker&) = delete;

    // Closes an image still open, recognises the file system and reads the
    // whole tree; clears the yes-to-all answers. False (nothing listed for
    // ISO 9660; for UDF the items read before the fault stay in the list):
    // empty path, the file cannot be opened, neither file system recognised,
    // no Primary Volume Descriptor or a bad block size, no UDF anchor at
    // sector 256 for any tried sector size (2048, 512, 256, 4096, 1024; a
    // bridge image whose ISO 9660 volume is longer than the file says it is
    // damaged: cut short), a
    // partition map other than type 1, a UDF root of a kind this reader does
    // not read (an extended file entry), or a tree deeper than kMaxDepth or
    // longer than kMaxItems. A folder whose directory cannot be read, and one
    // whose directory was read already (a loop back to a folder holding it,
    // or a second folder on one directory), is listed, not entered, and the
    // image is damaged; the scan goes on. Damage opens the image with
    // what could be read, IsDamaged() true, and makes a batch extraction
    // return false with GetDamageText() after writing the rest: a directory
    // or a file's data past the image's end or a volume longer than the file
    // (an image cut short; the file is not listed), an ISO 9660 directory
    // record that does not fit, and any UDF structure that cannot be read
    // (the UDF scan ends there). An empty file's extent is never looked at.
    // A folder is what its directory record (UDF: its file identifier) flags
    // as one.
    bool OpenArchive(const CString& path);
    // Closes the image; true when none was open or it closed. The items stay.
    bool CloseArchive();
    // Recognition only: sets IsIso9660 or IsUdf (neither when the file
    // cannot be opened or is no disc image). From byte 32768 the volume
    // recognition blocks are read: NSR02/NSR03 means UDF; else the first
    // Primary Volume Descriptor at a 2048-byte boundary means ISO 9660.
    void CheckIsoImage(const CString& path);
    bool IsIso9660() const { return m_bIso9660 != 0; }
    bool IsUdf() const { return m_bUdf != 0; }
    // UDF sector size found at open; 0 for ISO 9660.
    DWORD GetSectorSize() const { return m_dwSectorSize; }

    // The walk: ok = FindFile(); while (ok) { ok = FindNextFileW();
    // GetFileShortInfo(r); use r; }.
    // FindFile rewinds; true when the image holds any entry.
    bool FindFile();
    // Makes the next entry current; false when the entry now current is the
    // last one (still current and readable) or when there is none.
    bool FindNextFileW();
    // Fill the record of the current entry (cleared first); false when none
    // is current. Name parts come from the entry's own name; folders get them
    // too. ISO 9660 sets dwExtent and dwSize, UDF qwSize and qwPackedSize
    // (blocks recorded x sector size, or qwSize when none are recorded).
    bool GetFileShortInfo(ISOFILESHORTINFO& record);
    bool GetFileFullInfo(ISOFILEFULLINFO& record);
    // Makes the first entry whose path equals path ignoring case current.
    bool LocateFile(const CString& path);
    // True at the first folder entry whose path equals path or begins with
    // path and "/" (case counts); that entry stays current.
    bool IsFolder(const CString& path);

    // "Modified - ..., Size - ... bytes, Packed - ... bytes, Ratio - n%"
    // (UDF: ", Accessed - ..." after the modification time) of the entry
    // whose path equals path ignoring case; empty when there is none.
    CString GetFileOutputInfo(const CString& path);
    // "Files - n, Folders - n, Size - n bytes, Packed - n bytes, Ratio - n%"
    // over the entries below the folder (case counts); the ratio may pass 100.
    CString GetFolderOutputInfo(const CString& folder);
    // The same over the whole image.
    CString GetArchiveOutputInfo();

    // Extraction, in blocks of 256 KiB straight from the image. Targets are
    // joined safely below the destination (never outside it, never through
    // a symbolic link); a file gets its name only when complete (unnamed or
    // under a temporary name beside it until then, renamed over an existing
    // file).
    // A file whose data lies outside the image or its partition, or ends
    // before its size, fails and leaves no partial file. Written files get
    // the entry's modification time; a hidden entry is a plain file.
    //
    // UnpackCurrentFile: the current entry into destination under the last
    // component of name. False when the user answered No (kReplaceTextKept)
    // or Cancel (kReplaceTextCancelled; it sets the abort state of a running
    // batch), on interruption, or failure.
    bool UnpackCurrentFile(const CString& name, const CString& destination);
    // One entry with its folders (only its name with bFilesWithoutPaths); a
    // folder entry creates the folder.
    bool UnpackFile(const CString& path, const CString& destination);
    // Every entry below the folder and the folder itself, empty folders too
    // (bFoldersWithoutPaths keeps the folder's own name and what lies below).
    // True when an entry matched and none failed; a No answer is not a
    // failure; Cancel and a confirmed interruption end the batch with false.
    bool UnpackFolder(const CString& folder, const CString& destination);
    // Every entry, empty folders too (bArchivesWithoutPaths: every file
    // straight into the destination, no folders); results as UnpackFolder.
    bool UnpackArchive(const CString& destination);

    // Frees the UDF partition and logical volume records.
    void RemoveUDFAllItems();

protected:
    // UDF records of the volume descriptor sequence.
    struct UDFLONGAD
    {
        DWORD dwLength = 0;
        DWORD dwBlock = 0;
        WORD wPartition = 0;
    };
    struct UDFPARTITION
    {
        WORD wNumber = 0;
        DWORD dwStart = 0;  // sectors
        DWORD dwLength = 0; // sectors
        int nOwner = -1;    // logical volume, -1 until a map claims it
    };
    struct UDFPARTMAP
    {
        BYTE bType = 0;
        BYTE bLength = 0;
        WORD wVolumeSequence = 0;
        WORD wPartitionNumber = 0;
        DWORD dwPartition = 0; // index into m_arrPartitions
    };
    struct UDFVOLUME
    {
        BYTE identifier[128] = {};
        DWORD dwBlockSize = 0;
        UDFLONGAD fileSet;
        std::vector<UDFPARTMAP> maps;
        std::vector<UDFLONGAD> fileSets; // root directory ICBs
    };
    // ISO 9660.
    bool OpenISO9660(const CString& path);
    static bool IsPrimaryVolumeDescriptor(const BYTE* sector);
    static CString GetStandardIdentifier(const BYTE* descriptor);
    // Reads the directory at extent (size bytes) and appends its entries,
    // scanning each subdirectory at once; depth counts the levels.
    void InitScanISO9660(DWORD extent, DWORD size, const CString& parentPath, int depth);
    static CString GetNameItemISO9660(const BYTE* record);
    static bool IsDirISO9660(BYTE flags) { return (flags & 0x02) != 0; }
    static bool IsHiddenISO9660(BYTE flags) { return (flags & 0x01) != 0; }
    // Recording time of a directory record (7 bytes at 18) as local time;
    // all zero: the time of the open; out of range or before 1970: 0.
    CTime GetISO9660FileTime(const BYTE* record) const;
    static DWORD GetLittleEndian32Bit(const BYTE* bytes);

    // UDF.
    bool OpenUDF(const CString& path);
    bool IsUDFSectorSize(DWORD size);
    // The 16-byte tag at descriptor has the identifier and a right checksum.
    static bool UDFCheckTag(const BYTE* descriptor, std::size_t size, WORD tagIdentifier);
    bool InitScanUDF();
    // Reads length bytes at block of the volume's partition reference into
    // buffer; -1 when the range lies outside the partition or the image, or
    // the volume or map does not exist.
    std::int64_t ReadExtent(int volume, int partitionReference, DWORD block, DWORD length, BYTE* buffer);
    // Where that range starts in the image; false as ReadExtent's -1.
    bool ExtentStart(int volume, int partitionReference, DWORD block, QWORD length, QWORD& start) const;
    bool ReadDirUDF(const CString& name, const std::vector<BYTE>& entry, WORD partitionReference, bool hidden,
                    const CString& parentPath, int volume, const UDFLONGAD& icb, int depth);
    bool ReadInfoFileUDF(const CString& name, const std::vector<BYTE>& entry, WORD partitionReference, bool hidden,
                         const CString& parentPath, int volume);
    // Whether a file's recorded data reaches past the image's end.
    bool DataPastImageUDF(const CIsoItemInfo& item) const;
    // Reads the File Entry at icb: tag 261, type 4 or 5, L_EA and L_AD inside it.
    bool ReadFileEntryUDF(int volume, const UDFLONGAD& icb, std::vector<BYTE>& entry);
    // The allocation descriptors of a file entry, or its embedded data.
    bool ReadAllocationUDF(const std::vector<BYTE>& entry, WORD partitionReference, std::vector<ISOEXTENT>& extents,
                           std::vector<BYTE>& embedded, bool& isEmbedded);
    // A directory's data: embedded, or its extents one after another.
    bool ReadDirectoryDataUDF(int volume, const std::vector<BYTE>& entry, WORD partitionReference,
                              std::vector<BYTE>& data);
    // Walks the File Identifier Descriptors of a directory's data.
    bool ScanIdentifiersUDF(const std::vector<BYTE>& data, WORD partitionReference, const CString& parentPath,
                            int volume, int depth);
    static CString GetDString(const BYTE* bytes, WORD length);
    CTime GetUDFFileTime(const BYTE* timestamp) const;
    static WORD GetLittleEndian16Bit(const BYTE* bytes);
    static QWORD GetLittleEndian64Bit(const BYTE* bytes);

    // Shared.
    void RemoveAllItems();
    static void EmptyShortInfo(ISOFILESHORTINFO& record);
    static void EmptyFullInfo(ISOFILEFULLINFO& record);
    // A local calendar time; all zero: the time of the open; a field out of
    // range or a year before 1970: 0.
    CTime MakeRecordingTime(int year, int month, int day, int hour, int minute, int second) const;
    // Appends an item unless the list is full (then the scan must end).
    bool AppendItem(std::unique_ptr<CIsoItemInfo> item);
    // The path of the last item listed so far; empty when none.
    CString LastItemPath() const { return m_arrItems.empty() ? CString() : m_arrItems.back()->m_strPath; }
    // Marks the directory of the folder at path as read; false, with the
    // path of the folder read on it before (empty: the root), when it was.
    bool EnterDirectory(DWORD volume, DWORD partition, DWORD block, const CString& path, CString& first);
    // A folder whose records were read before under another folder: the
    // image is damaged (a loop back to a folder that holds it, or two
    // folders on one directory); it stays listed, not entered again.
    void SetFolderSeenDamage(const CString& path, const CString& first);
    // Why an image shorter than its volume is damaged.
    CString CutShortReason() const;
    // "the root folder", or "the folder "path"", for damage texts.
    static CString FolderText(const CString& path);
    // Takes a directory's size from what the scan may still read; false
    // (the scan must end) when folders that share or overlap their data
    // would make it read far more than the image holds.
    bool TakeScanBudget(QWORD size);
    bool ReadImage(QWORD offset, std::size_t size, BYTE* buffer);
    // The entry's size and packed size as the texts show them.
    void GetSizes(const CIsoItemInfo& item, QWORD& size, QWORD& packed) const;
    CString SumEntriesBelow(const CString& prefix);

    // Extraction.
    // Makes a missing destination folder and its missing parents, reporting
    // each one made to the file tree.
    bool MakeDestination(const CString& path);
    ENTRYRESULT UnpackItem(const CIsoItemInfo& item, const CString& destination, const CString& relative);
    ENTRYRESULT WriteItemFile(const CIsoItemInfo& item, const CString& destination, const CString& clean);
    // The byte ranges of the image holding the entry's data, in order, after
    // every check; false (with the text) when the data cannot be read whole.
    bool GetDataRanges(const CIsoItemInfo& item, std::vector<std::pair<QWORD, QWORD>>& ranges, QWORD& size);
    ENTRYRESULT CopyData(const CIsoItemInfo& item, const std::vector<std::pair<QWORD, QWORD>>& ranges, QWORD size,
                         CFileHandle& file);
    bool RunBatch(const CString& destination,
                  const std::function<bool(const CIsoItemInfo&, CString&)>& select);

    CFileHandle m_fileImage; // descriptor -1 when no image is open
    DWORD m_dwBlockSize = 0;
    DWORD m_dwRootExtent = 0;
    DWORD m_dwRootSize = 0;
    std::size_t m_nWalkIndex = 0;
    CIsoItemInfo* m_pCurrentItem = nullptr;
    std::vector<std::unique_ptr<CIsoItemInfo>> m_arrItems;
    BYTE m_bIso9660 = 0;
    BYTE m_bUdf = 0;
    DWORD m_dwSectorSize = 0;
    QWORD m_qwImageSize = 0;
    QWORD m_qwDeclaredSize = 0; // the volume's own size (UDF: its partitions' end); 0 when not known
    bool m_bUdfUnsupported = false; // the UDF scan met a sound structure of a kind it does not read
    std::vector<UDFPARTITION> m_arrPartitions;
    std::vector<UDFVOLUME> m_arrVolumes;

    CTime m_timeOpened;
    // (volume, partition, block) of the directories read, with the folder read on each
    std::map<std::tuple<DWORD, DWORD, DWORD>, CString> m_mapVisited;
    bool m_bScanFull = false; // the scan met a bound
    QWORD m_qwScanBudget = 0; // directory bytes the scan may still read
    std::vector<BYTE> m_copyBuffer;
    std::unique_ptr<CSafeWriteFolder> m_pWriteFolder;
};
