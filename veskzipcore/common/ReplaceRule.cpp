/*
 * Decides whether an archive entry may be written to a path that may already be taken, asking the
 * user through the engine host when the settings call for it. The two forms taking a time value
 * wrap it in a callback and pass it to the first ApplyReplaceRule, which looks up the target,
 * sorts the existing file into a kind and consults that kind's remembered answer. Yes To All and
 * Cancel travel back through the caller's yesToAll and bAborted, so answers carry over a batch
 * only if the same objects are passed for its entries.
 */
#include "veskzipcore/common/ReplaceRule.h"

#include "platform/EngineHost.h"
#include "platform/FileSystem.h"
#include "veskzipcore/common/EngineProtocol.h"

namespace {

// Returns a reference into the caller's record: setting it to 1 in ApplyReplaceRule is what
// remembers the answer, which a copy would lose.
BYTE& YesToAllOf(INIYESTOALL& yesToAll, REPLACEKIND kind)
{
    switch (kind) {
    case REPLACEKIND::System:
        return yesToAll.bYesToAllSystem;
    case REPLACEKIND::ReadOnly:
        return yesToAll.bYesToAllReadOnly;
    case REPLACEKIND::Hidden:
        return yesToAll.bYesToAllHidden;
    case REPLACEKIND::Normal:
        break;
    }
    return yesToAll.bYesToAllNormal;
}

CString SizeLine(std::uint64_t size)
{
    return L"size: " + FormatOfNumber64(size) + L" bytes";
}

} // namespace

REPLACEACTION ApplyReplaceRule(const CString& targetPath, const CString& entryFileName, std::uint64_t entrySize,
                               const std::function<CString()>& entryDate, const INIUNPACK& ini,
                               INIYESTOALL& yesToAll, BYTE& bAborted)
{
    FILESTATUS existing = GetFileStatus(targetPath);
    if (!existing.bExists)
        return REPLACEACTION::Write;
    // A file cannot take the place of a folder (a link to one is replaced
    // itself, never its folder).
    if (existing.bIsFolder && !existing.bIsLink)
        return REPLACEACTION::Fail;

    REPLACEKIND kind = GetReplaceKind(existing.dwAttributes);
    BYTE& answer = YesToAllOf(yesToAll, kind);
    // With a remembered answer for this kind, or with asking turned off, control falls through to
    // Write. Yes To All given for an ordinary file does not cover a read-only one, which is asked
    // about separately.
    if (!answer && ini.bAskBeforeOverwriting) {
        // The status is read again for the size and date shown; if the file has gone meanwhile,
        // there is nothing to ask and the entry is written.
        FILESTATUS now = GetFileStatus(targetPath);
        if (now.bExists) {
            REPLACEQUESTION question;
            question.strMessage = GetReplaceMessage(kind);
            question.strFileName = L"'" + entryFileName + L"'.";
            question.strPath = targetPath;
            question.strExistingSize = SizeLine(now.qwSize);
            CString existingDate = CTime(now.nModified).Format(L"%x, %X");
            question.strExistingDate = L"modified: " + existingDate;
            question.strNewSize = SizeLine(entrySize);
            question.strNewDate = L"modified: " + entryDate();
            switch (GetEngineHost().ConfirmReplace(question)) {
            case REPLACE_YES:
                break;
            case REPLACE_YESTOALL:
                answer = 1;
                break;
            case REPLACE_CANCEL:
                bAborted = 1;
                return REPLACEACTION::Cancel;
            default: // No, or a question that could not be asked
                return REPLACEACTION::Skip;
            }
        }
    }
    // The existing file is left as it is: the new one is written beside it
    // and renamed over it only when complete, so a failed entry changes
    // nothing, not even the old file's attributes.
    return REPLACEACTION::Write;
}

REPLACEKIND GetReplaceKind(DWORD attributes)
{
    // The first matching bit wins: a file both system and hidden (0x4 | 0x2) counts as System and
    // uses that answer and text.
    if (attributes & FILE_ATTRIBUTE_SYSTEM)
        return REPLACEKIND::System;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return REPLACEKIND::ReadOnly;
    if (attributes & FILE_ATTRIBUTE_HIDDEN)
        return REPLACEKIND::Hidden;
    return REPLACEKIND::Normal;
}

const wchar_t* GetReplaceMessage(REPLACEKIND kind)
{
    switch (kind) {
    case REPLACEKIND::System:
        return L"This folder already contains a system file named";
    case REPLACEKIND::ReadOnly:
        return L"This folder already contains a read-only file named";
    case REPLACEKIND::Hidden:
        return L"This folder already contains a hidden file named";
    case REPLACEKIND::Normal:
        break;
    }
    return L"This folder already contains a file named";
}

REPLACEACTION ApplyReplaceRule(const CString& targetPath, const CString& entryFileName, std::uint64_t entrySize,
                               const std::tm& entryModified, const INIUNPACK& ini, INIYESTOALL& yesToAll,
                               BYTE& bAborted)
{
    // Capturing by reference is enough because the callback runs, if at all, before this call
    // returns.
    return ApplyReplaceRule(
        targetPath, entryFileName, entrySize, [&] { return FormatTimeInUserLocale(entryModified, L"%x, %X"); }, ini,
        yesToAll, bAborted);
}

REPLACEACTION ApplyReplaceRule(const CString& targetPath, const CString& entryFileName, std::uint64_t entrySize,
                               const CTime& entryModified, const INIUNPACK& ini, INIYESTOALL& yesToAll,
                               BYTE& bAborted)
{
    return ApplyReplaceRule(
        targetPath, entryFileName, entrySize, [&] { return entryModified.Format(L"%x, %X"); }, ini, yesToAll,
        bAborted);
}
