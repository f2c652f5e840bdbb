#pragma once

#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/Types.h"
#include "platform/Window.h"
#include "veskzipcore/VeskZipCoreExport.h"
#include "veskzipcore/common/Messages.h"
#include "veskzipcore/common/Records.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <unordered_set>
#include <vector>

class CSafeFolder;
class CSafeWriteFolder;

// The folders counted by an information text: distinct folder paths.
using CFolderMap = std::unordered_set<CString>;

// Grouped number: decimal digits with a space before every complete group of
// three that has a digit to its left ("1 234 567"); the locale plays no part.
VESKZIPCORE_API CString FormatOfNumber64(std::uint64_t value);
VESKZIPCORE_API double ConvUInt64ToDouble(std::uint64_t value);
// Integer part of done / total x 100; 0 when total is 0. Not clamped to 100
// (only to the range of the result type).
VESKZIPCORE_API std::uint32_t CalcPercent(std::uint64_t done, std::uint64_t total);
// Integer part of packed / size x 100; 0 when size is 0.
VESKZIPCORE_API int CalcRatio(std::uint64_t packedSize, std::uint64_t size);
// "(The archive is damaged after "<lastEntry>": <reason>.)", or "at its
// first entry" when lastEntry is empty.
VESKZIPCORE_API CString FormatDamageText(const CString& lastEntry, const CString& reason);
// "(The archive is damaged at "<entry>": <cause>.)": an entry of a batch
// extraction whose data is damaged (a CRC that does not match, data that
// cannot be decoded or ends early), with the reader's own text of the cause.
// A batch's text names the entry this way; the caller of a one-entry
// extraction names it already and keeps the reader's text.
VESKZIPCORE_API CString FormatEntryDamageText(const CString& entry, const CString& cause);
// The text that the last WM_FILETREE_UPDATE pointed to (process-wide).
VESKZIPCORE_API CString GetLastReportedPath();

// Progress, stop and tree-update protocol shared by the engines. Everything
// runs on the caller's user-interface thread: the engine reports to its
// progress window, pumps messages between blocks, and notices the stop
// message that the progress window posts to itself.
class VESKZIPCORE_API CEngineProtocol
{
public:
    // What differs between engine kinds.
    struct KIND
    {
        UINT nProgressMessage;   // WM_UNPACK_PROGRESS or WM_PACK_PROGRESS
        UINT nStopMessage;       // the stop this engine reacts to
        UINT nOtherStopMessage;  // a second one (0 when none)
        const wchar_t* pszInterruptQuestion;
        bool bEveryReport;       // progress without a name also when the percent is unchanged
    };
    static const KIND kUnpackKind; // "Interrupt the unpack?" on WM_UNPACK_STOP
    static const KIND kUnpackEveryReportKind; // the same, every report sent (readers that report per block)
    static const KIND kPackKind;   // "Interrupt the pack?" on WM_PACK_STOP; every report sent
    static const KIND kCopyKind;   // "Interrupt the copy?" on WM_UNPACK_STOP or WM_COPY_STOP

    explicit CEngineProtocol(const KIND& kind) : m_kind(kind) {}
    virtual ~CEngineProtocol() = default;
    CEngineProtocol(const CEngineProtocol&) = delete;
    CEngineProtocol& operator=(const CEngineProtocol&) = delete;

    // The window that receives progress messages and whose stop message
    // interrupts; null for none.
    void SetHandleDialogProgress(HWND hWnd) { m_hWndProgress = hWnd; }
    // The reports that follow belong to item done (counted from 0) of total
    // items of one selection: a percent p of the item shows as
    // (done + p / 100) / total of the whole, so the bar runs once over the
    // selection. total 0: reports are the item's own percent again.
    void SetProgressSpan(std::uint64_t done, std::uint64_t total)
    {
        m_qwSpanDone = done;
        m_qwSpanTotal = total;
    }
    // The tree told of each folder created and file written; borrowed. Only
    // its handle is kept, so a tree that closes meanwhile is simply no longer told.
    void SetWndFileTree(CWnd* pWnd)
    {
        m_pWndFileTree = pWnd;
        m_hWndFileTree = pWnd ? pWnd->GetSafeHwnd() : nullptr;
    }

    // Whether the last failed operation left a detailed text, and that text
    // (in parentheses). Every operation that returns false leaves one, except
    // where its documentation says otherwise; an operation that starts clears
    // the previous one.
    bool IsDetailedError() const { return m_bDetailedError != 0; }
    CString GetDetailedErrorMessage() const { return m_strDetailedError; }
    // The user answered Yes to the interruption question during the last
    // operation: its false is a stop the user asked for, not a failure.
    bool IsAborted() const { return m_bAborted != 0; }
    // Damage found in the archive since it was opened (a header that cannot
    // be read, data or a directory that ends early): a walk that met it
    // ended there, not at the archive's end.
    bool IsDamaged() const { return !m_strDamage.IsEmpty(); }
    // "(The archive is damaged after "docs/b.txt": <what failed>.)"; empty
    // when no damage was found.
    CString GetDamageText() const { return m_strDamage; }

    static std::uint32_t HashKey(const wchar_t* text);
    // Enters the folders above path (all text before each "/") into the map;
    // returns how many were new.
    static std::uint32_t CheckFolderMap(CFolderMap& map, const CString& path);

    // How one entry of an extraction ended.
    enum class ENTRYRESULT { Done, Skipped, Failed, Cancelled };

protected:
    void SetDetailedError(const wchar_t* text)
    {
        m_bDetailedError = 1;
        m_strDetailedError = text;
    }
    void SetDetailedError(const CString& text)
    {
        m_bDetailedError = !text.IsEmpty();
        m_strDetailedError = text;
    }
    void ClearDetailedError()
    {
        m_bDetailedError = 0;
        m_strDetailedError.Empty();
    }
    // Keeps the first damage found: lastEntry is the path of the last entry
    // read before it (empty: none was), reason says what failed, in words
    // that follow a colon ("the header at offset 3072 has a wrong checksum").
    void SetDamage(const CString& lastEntry, const CString& reason);
    void ClearDamage() { m_strDamage.Empty(); }
    // Keeps the text (none: the one already kept stays) and returns Failed,
    // for "return FailEntry(text);".
    ENTRYRESULT FailEntry(const wchar_t* text)
    {
        if (text)
            SetDetailedError(text);
        return ENTRYRESULT::Failed;
    }
    // Keeps the text and returns false, for "return Fail(text);".
    bool Fail(const wchar_t* text)
    {
        SetDetailedError(text);
        return false;
    }

    // The replace rule (ReplaceRule.h) for the file an entry is about to
    // become at targetPath, its answer as the entry's result with the
    // detailed text set here: Done (write it; the text is left alone),
    // Skipped (No: kReplaceTextKept), Cancelled (Cancel: kReplaceTextCancelled,
    // and m_bAborted is set), Failed (a folder stands there:
    // kReplaceTextFolderInTheWay). modified is a local calendar time (DOS
    // times) or an instant (tar, ISO and gzip times). folder, when given, is
    // the target's open folder: a free name there is told without a path walk.
    ENTRYRESULT DecideReplace(const CString& targetPath, const CString& fileName, std::uint64_t size,
                              const std::tm& modified, const INIUNPACK& ini, INIYESTOALL& yesToAll,
                              const CSafeFolder* folder = nullptr);
    ENTRYRESULT DecideReplace(const CString& targetPath, const CString& fileName, std::uint64_t size,
                              const CTime& modified, const INIUNPACK& ini, INIYESTOALL& yesToAll,
                              const CSafeFolder* folder = nullptr);

    // Start of an entry's data: resets the stop state and the last percent and
    // reports percent 0 with the name (without a name when it is empty).
    void BeginEntryProgress(const CString& fileName);
    // With a name: always sends (percent, name). Without: only when the
    // percent differs from the last one sent, or always for a kind with
    // bEveryReport (the writer's).
    void UpdateProgress(std::uint64_t done, std::uint64_t total, const CString& itemName);
    // Pumps the message queue once and notices this engine's stop message.
    void DoEvents();
    // Notices this engine's stop message if it was posted (no pump).
    void NoticeStop();
    // After a pump: when a stop was requested, asks the interruption question;
    // Yes sets m_bAborted, No forgets the request. Returns m_bAborted.
    bool CheckInterruption();
    // DoEvents and CheckInterruption; true when the work must stop.
    bool PumpAndCheck()
    {
        DoEvents();
        return CheckInterruption();
    }
    // CheckInterruption after a look for a stop message already posted,
    // without a pump: for the reports between two pumps.
    bool CheckWithoutPump()
    {
        NoticeStop();
        return CheckInterruption();
    }
    // Stores the path process-wide and tells the file tree.
    void UpdateFileTree(const CString& path);
    // Makes the folders of a cleaned relative path below target, outermost
    // first and never through a symbolic link (SafeCreateFolders), reporting
    // each one made to the file tree and remembering it for
    // RemoveCreatedEmptyFolders; true when the path is (or becomes) a folder.
    // False leaves errno: ELOOP when a link, ENOTDIR when a file stands in
    // the way.
    bool CreateTargetFolders(const CString& target, const CString& relative);
    // The same through a folder walker that keeps the folders open for the
    // next entry; it is left in target/relative.
    bool CreateTargetFolders(CSafeWriteFolder& folder, const CString& target, const CString& relative);
    // Start of a run that writes to disk: forgets the folders of the last run.
    void BeginCreatedFolders()
    {
        m_createdFolders.clear();
        m_keptFolders.clear();
    }
    // A folder entry of the archive now stands at target/relative (relative
    // cleaned): it is written like any entry, so RemoveCreatedEmptyFolders
    // leaves it even when it is empty.
    void KeepCreatedFolder(const CString& target, const CString& relative);
    // After a failed or interrupted run: removes the folders this run made
    // that are empty now, deepest first, never a folder that existed before
    // the run and never through a link; a folder that holds anything stays.
    void RemoveCreatedEmptyFolders();

    const KIND& m_kind;
    HWND m_hWndProgress = nullptr;
    CWnd* m_pWndFileTree = nullptr;
    HWND m_hWndFileTree = nullptr;
    BYTE m_bStopRequested = 0;
    BYTE m_bAborted = 0;
    std::uint32_t m_nLastPercent = 0;
    std::uint64_t m_qwSpanDone = 0;  // SetProgressSpan
    std::uint64_t m_qwSpanTotal = 0;
    CString m_strLastPath;
    BYTE m_bDetailedError = 0;
    CString m_strDetailedError;
    CString m_strDamage;

private:
    // A percent of the current item as a percent of the whole selection.
    std::uint32_t SpanPercent(std::uint32_t percent) const;
    struct CREATEDFOLDER
    {
        CString strTarget;
        CString strRelative;
    };
    std::vector<CREATEDFOLDER> m_createdFolders; // in the order made (outermost first)
    std::unordered_set<CString> m_keptFolders;  // full paths of folder entries written
    ENTRYRESULT DecideReplace(const CString& targetPath, const CString& fileName, std::uint64_t size,
                              const std::function<CString()>& modified, const INIUNPACK& ini,
                              INIYESTOALL& yesToAll, const CSafeFolder* folder);
    void NoteCreatedFolder(const CString& target, const CString& made);
};
