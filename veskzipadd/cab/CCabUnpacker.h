#pragma once

#include "platform/CString.h"
#include "platform/Types.h"
#include "veskzipadd/VeskZipAddExport.h"
#include "veskzipadd/common/AddRecords.h"
#include "veskzipadd/common/CAddReaderBase.h"

#include <cstdint>
#include <memory>
#include <vector>

// One file of the cabinet as the last scan listed it.
class VESKZIPADD_API CCabItemInfo
{
public:
    WORD m_wAttributes = 0; // the cabinet's attribute word
    WORD m_wTime = 0;       // DOS time
    WORD m_wDate = 0;       // DOS date
    DWORD m_dwSize = 0;     // uncompressed size
    CString m_strName;      // path in the cabinet, "/" between folders; a folder entry ends with "/"
};

struct CABCONTEXT;
struct CABPASS;

// The cabinet reader (Microsoft .cab), over the copy pass of
// veskzipadd/cab/CabinetFdi.h. Lives for one operation of its caller:
// construct, OpenArchive, scans, walks, texts and extractions, CloseArchive
// (or destroy it). Entry names are the stored names with "\" read as "/":
// UTF-8 when the entry's attribute 0x80 says so, else CP1252; the same text
// is listed, matched and written. The reader holds no file open between
// operations. Nothing throws and nothing is shown but the replace and
// interruption questions; a false result leaves a detailed text
// (GetDetailedErrorMessage). Two readers may work side by side.
class VESKZIPADD_API CCabUnpacker : public CAddReaderBase
{
public:
    CCabUnpacker();
    ~CCabUnpacker() override;
    CCabUnpacker(const CCabUnpacker&) = delete;
    CCabUnpacker& operator=(const CCabUnpacker&) = delete;

    // Closes what is open, then tests the file: true when it is a cabinet or
    // holds one further in (a program file with the cabinet behind its stub;
    // the first cabinet found is the one read). Lists nothing yet; clears the
    // yes-to-all answers.
    bool OpenArchive(const CString& path);
    // False when no cabinet was ever opened; else true (also when none is
    // open now).
    bool CloseArchive();
    bool DestroyFDIContext() { return CloseArchive(); }

    // Scans the cabinet into the item list and rewinds the walk (no entry is
    // current). True when the scan ran and listed at least one file. A
    // cabinet lists its own files, also the one continued from an earlier
    // cabinet of a set and the one continued in the next.
    bool FindFile();
    bool InitScan() { return FindFile(); }
    // The walk: ok = FindFile(); while (ok) { ok = FindNextFileW();
    // GetFileShortInfo(r); use r; }. Makes the next item current; false when
    // the item now current is the last one (it is still readable) or none
    // was listed. The index is 16 bits wide, as a cabinet's file count.
    bool FindNextFileW();
    // Fill the record of the current item (cleared first); false when no
    // cabinet is open (record unchanged) or no item is current. A path that
    // ends with "/" is a folder entry: bIsFolder and only its path.
    bool GetFileShortInfo(CABFILESHORTINFO& record);
    bool GetFileFullInfo(CABFILEFULLINFO& record);

    // True when an item that is a folder entry or lies in a folder has a path
    // beginning with path + "/" (case counts). Scans anew.
    bool IsFolder(const CString& path);

    // "Modified - ..., Size - ... bytes" of the item whose path equals path
    // ignoring case; empty when there is none.
    CString GetFileOutputInfo(const CString& path);
    // "Files - n, Folders - n, Size - n bytes" over the items below the
    // folder (folders: the distinct folder paths below it); empty when the
    // cabinet cannot be scanned.
    CString GetFolderOutputInfo(const CString& folder);
    // The same over the whole cabinet.
    CString GetArchiveOutputInfo();

    // Extraction: one copy pass over the cabinet per call. Every target is
    // joined safely below the destination (a name that leads outside, such
    // as "..\e", fails that entry) and never reached through a symbolic link.
    // A file gets its name only when complete (unnamed or under a temporary
    // name beside it until then, renamed over an existing file); a write
    // error, a confirmed interruption, a missing next cabinet or a kill
    // leaves no partial file. Written files get the entry's DOS time as modification
    // time; the read-only attribute removes the write bits. A folder entry
    // makes its folder. A file continued in the next cabinet of a set is
    // written when that cabinet lies beside this one under the bare name
    // this one gives.
    //
    // UnpackFile: the item whose path equals path ignoring case (the first
    // such), with its folders below destination (only its name with
    // bFilesWithoutPaths). False when it is not found, on No
    // (kReplaceTextKept) or Cancel (kReplaceTextCancelled) to the replace
    // question, on interruption or failure. A batch counts No as no failure.
    bool UnpackFile(const CString& path, const CString& destination);
    // The current item of the walk, named by the last component of name,
    // straight into destination. False as UnpackFile.
    bool UnpackCurrentFile(const CString& name, const CString& destination);
    // Every item below the folder (bFoldersWithoutPaths keeps the folder's
    // own name and what lies below it). True when at least one item was
    // written and none failed; No skips an item without failing; Cancel and a
    // confirmed interruption end the pass with false.
    bool UnpackFolder(const CString& folder, const CString& destination);
    // Every item (bArchivesWithoutPaths: every file straight into the
    // destination, no folders); results as UnpackFolder.
    bool UnpackArchive(const CString& destination);

    bool IsDetailedError() const { return !m_strDetailedError.IsEmpty(); }
    CString GetDetailedErrorMessage() const { return m_strDetailedError; }

    // The one decoding of a stored name: UTF-8 when the attribute word has
    // 0x80, else CP1252; "\" becomes "/".
    static CString DecodeName(const char* bytes, WORD attributes);

protected:
    friend struct CABPASS;

    // Makes the first item whose path equals path ignoring case current;
    // false when there is none. Scans anew.
    bool LocateFile(const CString& path);

    // The item list of the cabinet as it is on disk now: kept from the last
    // scan while the file is unchanged, else scanned again. False when the
    // scan failed.
    bool Scan();
    // Runs one extraction pass (pass.mode and selection set); the result of
    // the batch.
    bool RunCopyPass(CABPASS& pass, const CString& destination);
    // The totals text over the items whose path begins with prefix.
    CString SumItemsBelow(const CString& prefix);
    void SetDetailedError(const CString& text) { m_strDetailedError = text; }
    bool IsOpen() const;

    std::unique_ptr<CABCONTEXT> m_pContext; // the FDI context and the scan's cache
    CString m_strArchivePath;
    std::vector<CCabItemInfo> m_arrItems;
    int m_nCurrentItem = -1;        // index into m_arrItems, -1 for none
    std::uint16_t m_nWalkIndex = 0; // the item the next walk step makes current
    CString m_strCabinetName;       // m_strArchivePath after its last "/"
    CString m_strCabinetFolder;     // up to and including its last "/"
    bool m_bContextEverMade = false;
};
