/*
 * Turns the running state of an extraction, packing or copy into window messages, questions and
 * result texts. An entry starts with BeginEntryProgress, UpdateProgress then reports its percent,
 * and DoEvents pumps messages and notes a stop request, which CheckInterruption turns into an
 * abort once the user confirms it. Folders made on the way are recorded so that
 * RemoveCreatedEmptyFolders can later take back the ones that stayed empty and were not marked by
 * KeepCreatedFolder. DecideReplace maps the replace rule's answer to an entry result and a
 * detailed text. The free functions format numbers, percents and damage texts.
 */
#include "veskzipcore/common/EngineProtocol.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "platform/SafePath.h"
#include "veskzipcore/common/ReplaceRule.h"

#include <algorithm>
#include <cwctype>
#include <limits>
#include <string_view>

namespace {

// The text the last WM_FILETREE_UPDATE points to; it stays valid until the
// next report. All engines run on the one user-interface thread.
CString& LastReportedPath()
{
    static CString path;
    return path;
}

// CalcPercent stops one below this value, so no computed percent equals it and the first unnamed
// report after a reset is not taken for a repeat.
constexpr std::uint32_t kNoPercent = 0xFFFFFFFFu;

} // namespace

// The fields are the progress message, the stop message, a second stop message (0: none), the
// question asked before an abort, and whether an unchanged percent is sent again.
const CEngineProtocol::KIND CEngineProtocol::kUnpackKind = {WM_UNPACK_PROGRESS, WM_UNPACK_STOP, 0,
                                                            L"Interrupt the unpack?", false};
const CEngineProtocol::KIND CEngineProtocol::kUnpackEveryReportKind = {WM_UNPACK_PROGRESS, WM_UNPACK_STOP, 0,
                                                                       L"Interrupt the unpack?", true};
const CEngineProtocol::KIND CEngineProtocol::kPackKind = {WM_PACK_PROGRESS, WM_PACK_STOP, 0,
                                                          L"Interrupt the pack?", true};
// The only kind that listens for two stop messages; either one leads to the same question.
const CEngineProtocol::KIND CEngineProtocol::kCopyKind = {WM_UNPACK_PROGRESS, WM_UNPACK_STOP, WM_COPY_STOP,
                                                          L"Interrupt the copy?", false};

// Puts a space between groups of three digits: 1234567 becomes "1 234 567". The largest value has
// 20 digits and 6 spaces, which fits the 32 characters.
CString FormatOfNumber64(std::uint64_t value)
{
    // Listings call this per entry: the digits and their group spaces are
    // written backwards into one buffer.
    wchar_t buffer[32];
    wchar_t* end = buffer + 32;
    wchar_t* p = end;
    int inGroup = 0;
    do {
        // The space is written only when another digit follows, so 999 gets no leading space.
        if (inGroup == 3) {
            *--p = L' ';
            inGroup = 0;
        }
        *--p = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
        ++inGroup;
    } while (value);
    return CString(p, static_cast<int>(end - p));
}

double ConvUInt64ToDouble(std::uint64_t value)
{
    return static_cast<double>(value);
}

std::uint32_t CalcPercent(std::uint64_t done, std::uint64_t total)
{
    // An empty total gives 0 instead of a division by zero.
    if (total == 0)
        return 0;
    double p = ConvUInt64ToDouble(done) / ConvUInt64ToDouble(total) * 100.0;
    // Checked before the cast, because converting a double outside the target type's range is
    // undefined. The fraction is cut off: 3 of 8 gives 37.
    if (p >= static_cast<double>(std::numeric_limits<std::uint32_t>::max() - 1))
        return std::numeric_limits<std::uint32_t>::max() - 1;
    return static_cast<std::uint32_t>(p);
}

int CalcRatio(std::uint64_t packedSize, std::uint64_t size)
{
    // An empty file has ratio 0. Data that grew when packed gives more than 100: 30 bytes packed
    // from 20 give 150.
    if (size == 0)
        return 0;
    double r = ConvUInt64ToDouble(packedSize) / ConvUInt64ToDouble(size) * 100.0;
    if (r >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

CString GetLastReportedPath()
{
    return LastReportedPath();
}

// Multiplies by 33 and adds each character, wrapping at 32 bits: "AB" gives 65 * 33 + 66 = 2211.
// Null and empty text both give 0, and different texts can share a key.
std::uint32_t CEngineProtocol::HashKey(const wchar_t* text)
{
    std::uint32_t key = 0;
    if (text) {
        for (; *text; ++text)
            key = key * 33u + static_cast<std::uint32_t>(*text);
    }
    return key;
}

namespace {

// A reader's detailed text "(Error reading ....)" reads as a reason after a
// colon without its parentheses and last full stop.
std::wstring DamageReason(const CString& given)
{
    std::wstring reason = given.str();
    if (reason.size() >= 2 && reason.front() == L'(' && reason.back() == L')')
        reason = reason.substr(1, reason.size() - 2);
    while (!reason.empty() && reason.back() == L'.')
        reason.pop_back();
    return reason;
}

} // namespace

// The reason is stripped first because the sentence brings its own parentheses and full stop.
CString FormatDamageText(const CString& lastEntry, const CString& given)
{
    const std::wstring reason = DamageReason(given);
    CString text;
    if (lastEntry.IsEmpty())
        text.Format(L"(The archive is damaged at its first entry: %s.)", reason.c_str());
    else
        text.Format(L"(The archive is damaged after \"%s\": %s.)", lastEntry.GetString(), reason.c_str());
    return text;
}

CString FormatEntryDamageText(const CString& entry, const CString& cause)
{
    // "Error reading ..." reads on as "error reading ..."; "CRC error" stays.
    std::wstring reason = DamageReason(cause);
    if (reason.size() >= 2 && std::iswupper(reason[0]) && std::iswlower(reason[1]))
        reason[0] = static_cast<wchar_t>(std::towlower(reason[0]));
    CString text;
    text.Format(L"(The archive is damaged at \"%s\": %s.)", entry.GetString(), reason.c_str());
    return text;
}

void CEngineProtocol::SetDamage(const CString& lastEntry, const CString& reason)
{
    // The first damage is kept; a later one does not overwrite it.
    if (m_strDamage.IsEmpty())
        m_strDamage = FormatDamageText(lastEntry, reason);
}

// Enters every parent folder of path and returns how many were new. For "docs/img/a.png" these are
// "docs/img" and "docs", so 2; "docs/img/b.png" after it gives 0. A path ending with "/" enters
// that folder too, and a leading "/" never enters an empty name.
std::uint32_t CEngineProtocol::CheckFolderMap(CFolderMap& map, const CString& path)
{
    // Deepest first: a folder already there came with its parents, so the
    // walk up stops at it (the map is only filled here).
    std::uint32_t entered = 0;
    std::wstring_view rest(path.str());
    for (std::size_t slash = rest.rfind(L'/'); slash != std::wstring_view::npos && slash > 0;
         slash = rest.rfind(L'/')) {
        rest = rest.substr(0, slash);
        if (!map.insert(CString(rest)).second)
            break;
        ++entered;
    }
    return entered;
}

// Places one entry's percent within a span of several: with 2 of 4 units done and the entry at 50,
// (200 + 50) / 400 gives 62. Without a span the percent passes unchanged.
std::uint32_t CEngineProtocol::SpanPercent(std::uint32_t percent) const
{
    if (m_qwSpanTotal == 0)
        return percent;
    const std::uint64_t within = std::min<std::uint32_t>(percent, 100);
    const std::uint64_t done = std::min(m_qwSpanDone, m_qwSpanTotal);
    return CalcPercent(done * 100 + within, m_qwSpanTotal * 100);
}

void CEngineProtocol::BeginEntryProgress(const CString& fileName)
{
    // Only the unanswered request is dropped; a confirmed abort in m_bAborted stays.
    m_bStopRequested = 0;
    m_nLastPercent = kNoPercent;
    if (!m_hWndProgress)
        return;
    const std::uint32_t percent = SpanPercent(0);
    // A report with a name leaves m_nLastPercent unset, so the first plain report that follows is
    // sent even at the same percent.
    if (!fileName.IsEmpty()) {
        ::SendMessage(m_hWndProgress, m_kind.nProgressMessage, percent,
                      reinterpret_cast<LPARAM>(fileName.GetString()));
    } else {
        ::SendMessage(m_hWndProgress, m_kind.nProgressMessage, percent, 0);
        m_nLastPercent = percent;
    }
}

void CEngineProtocol::UpdateProgress(std::uint64_t done, std::uint64_t total, const CString& itemName)
{
    if (!m_hWndProgress)
        return;
    std::uint32_t percent = SpanPercent(CalcPercent(done, total));
    if (!itemName.IsEmpty()) {
        ::SendMessage(m_hWndProgress, m_kind.nProgressMessage, percent,
                      reinterpret_cast<LPARAM>(itemName.GetString()));
        // Named reports are sent even at an unchanged percent, and do not count as the last
        // percent.
        return;
    }
    if (percent == m_nLastPercent && !m_kind.bEveryReport)
        return;
    m_nLastPercent = percent;
    ::SendMessage(m_hWndProgress, m_kind.nProgressMessage, percent, 0);
}

void CEngineProtocol::DoEvents()
{
    // While a request waits for its answer no messages are pumped; a No in CheckInterruption
    // clears it and pumping resumes.
    if (m_bStopRequested)
        return;
    PumpMessages();
    NoticeStop();
}

void CEngineProtocol::NoticeStop()
{
    if (m_bStopRequested || !m_hWndProgress)
        return;
    bool stop = TakePendingStop(m_hWndProgress, m_kind.nStopMessage);
    // Looked for even when the first message was found, so it is not left out of this check.
    if (m_kind.nOtherStopMessage && TakePendingStop(m_hWndProgress, m_kind.nOtherStopMessage))
        stop = true;
    if (stop)
        m_bStopRequested = 1;
}

bool CEngineProtocol::CheckInterruption()
{
    // After a Yes, later calls return true without asking again. After a No the work goes on until
    // a new stop arrives.
    if (m_bStopRequested && !m_bAborted) {
        int answer = GetEngineHost().MessageBox(m_kind.pszInterruptQuestion, L"Vesk-ZIP Archiver",
                                                MB_YESNO | MB_ICONQUESTION);
        if (answer == IDYES)
            m_bAborted = 1;
        else
            m_bStopRequested = 0;
    }
    return m_bAborted != 0;
}

void CEngineProtocol::UpdateFileTree(const CString& path)
{
    // Stored even without a tree, for GetLastReportedPath, and before sending, because the message
    // carries a pointer into the stored text.
    LastReportedPath() = path;
    if (m_hWndFileTree)
        ::SendMessage(m_hWndFileTree, WM_FILETREE_UPDATE, 0,
                      reinterpret_cast<LPARAM>(LastReportedPath().GetString()));
}

bool CEngineProtocol::CreateTargetFolders(const CString& target, const CString& relative)
{
    if (relative.IsEmpty())
        return true;
    return SafeCreateFolders(target, relative, [&](const CString& made) { NoteCreatedFolder(target, made); });
}

// Makes the folders through an already opened write folder; unlike the other overload, it also
// passes on an empty relative path.
bool CEngineProtocol::CreateTargetFolders(CSafeWriteFolder& folder, const CString& target, const CString& relative)
{
    return folder.Enter(target, relative, [&](const CString& made) { NoteCreatedFolder(target, made); });
}

void CEngineProtocol::NoteCreatedFolder(const CString& target, const CString& made)
{
    // made is target + "/" + the part of relative made so far.
    m_createdFolders.push_back({target, made.Mid(target.GetLength() + 1)});
    m_strLastPath = made;
    UpdateFileTree(made);
}

void CEngineProtocol::KeepCreatedFolder(const CString& target, const CString& relative)
{
    // The joined path must have the form that RemoveCreatedEmptyFolders looks up, and the mark
    // must be set before that call.
    if (!relative.IsEmpty())
        m_keptFolders.insert(JoinPath(target, relative));
}

void CEngineProtocol::RemoveCreatedEmptyFolders()
{
    // Made outermost first: the reverse order is deepest first.
    for (auto it = m_createdFolders.rbegin(); it != m_createdFolders.rend(); ++it) {
        // Going deepest first lets a parent go once its last child is removed. The tree is told of
        // the parent, since the folder itself is gone.
        if (!m_keptFolders.contains(JoinPath(it->strTarget, it->strRelative)) &&
            SafeRemoveEmptyFolder(it->strTarget, it->strRelative))
            UpdateFileTree(GetParentPath(JoinPath(it->strTarget, it->strRelative)));
    }
    // Both records are emptied so that a later clean-up does not touch this batch's folders.
    m_createdFolders.clear();
    m_keptFolders.clear();
}

// Done here means that the file may be written, not that it was. The time comes as a function, so
// a name that is free costs no formatting.
CEngineProtocol::ENTRYRESULT CEngineProtocol::DecideReplace(const CString& targetPath, const CString& fileName,
                                                            std::uint64_t size,
                                                            const std::function<CString()>& modified,
                                                            const INIUNPACK& ini, INIYESTOALL& yesToAll,
                                                            const CSafeFolder* folder)
{
    // A name known to be free in the opened folder skips the replace rule; with a null folder the
    // rule is applied every time.
    if (folder && folder->IsFree(fileName))
        return ENTRYRESULT::Done;
    switch (ApplyReplaceRule(targetPath, fileName, size, modified, ini, yesToAll, m_bAborted)) {
    case REPLACEACTION::Write:
        return ENTRYRESULT::Done;
    case REPLACEACTION::Skip:
        SetDetailedError(kReplaceTextKept);
        return ENTRYRESULT::Skipped;
    case REPLACEACTION::Cancel:
        SetDetailedError(kReplaceTextCancelled);
        return ENTRYRESULT::Cancelled;
    case REPLACEACTION::Fail:
        break;
    }
    SetDetailedError(kReplaceTextFolderInTheWay);
    return ENTRYRESULT::Failed;
}

// The function holds modified by reference, so it must not be kept beyond this call.
CEngineProtocol::ENTRYRESULT CEngineProtocol::DecideReplace(const CString& targetPath, const CString& fileName,
                                                            std::uint64_t size, const std::tm& modified,
                                                            const INIUNPACK& ini, INIYESTOALL& yesToAll,
                                                            const CSafeFolder* folder)
{
    return DecideReplace(
        targetPath, fileName, size, [&] { return FormatTimeInUserLocale(modified, L"%x, %X"); }, ini, yesToAll,
        folder);
}

CEngineProtocol::ENTRYRESULT CEngineProtocol::DecideReplace(const CString& targetPath, const CString& fileName,
                                                            std::uint64_t size, const CTime& modified,
                                                            const INIUNPACK& ini, INIYESTOALL& yesToAll,
                                                            const CSafeFolder* folder)
{
    return DecideReplace(
        targetPath, fileName, size, [&] { return modified.Format(L"%x, %X"); }, ini, yesToAll, folder);
}
