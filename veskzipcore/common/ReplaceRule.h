#pragma once

#include "platform/CString.h"
#include "platform/CTime.h"
#include "platform/Types.h"
#include "veskzipcore/VeskZipCoreExport.h"
#include "veskzipcore/common/Records.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <functional>

// What a reader does with an entry whose target path may already exist.
enum class REPLACEACTION
{
    Write,  // nothing there, or overwriting is allowed: write the entry
    Skip,   // the user answered No: the entry reports false, the batch goes on
    Cancel, // the user answered Cancel (or Esc): m_bAborted is set, the batch stops
    Fail,   // a folder (or other non-file) stands at the target: the entry fails
};

// The detailed texts of the entry results the replace decision gives
// (CEngineProtocol::DecideReplace).
constexpr const wchar_t* kReplaceTextKept =
    L"(A file of that name exists and was kept. The file was not extracted.)";
constexpr const wchar_t* kReplaceTextCancelled = L"(The extraction was cancelled.)";
constexpr const wchar_t* kReplaceTextFolderInTheWay =
    L"(A folder of that name is in the way. The file was not extracted.)";
// The other way round: a file stands where an entry's folder goes (a file
// "x" extracted before the folder "x/").
constexpr const wchar_t* kReplaceTextFileInTheWay =
    L"(A file stands where the folder goes. The entry was not extracted.)";
// A symbolic-link entry whose link cannot be made (every reader that makes links).
constexpr const wchar_t* kEntryTextCreatingLink = L"(Error creating the symbolic link. The link was not extracted.)";

// The text of a failed step to an entry's folder, by the errno that the safe
// folder walk left (CSafeWriteFolder::Enter, CreateTargetFolders): a symbolic
// link in the way makes the entry's name unsafe (unsafeName), a file in the
// way is kReplaceTextFileInTheWay, anything else is the reader's own text for
// a folder it cannot make (cannotCreate).
constexpr const wchar_t* FolderStepFailureText(int error, const wchar_t* unsafeName, const wchar_t* cannotCreate)
{
    return error == ELOOP ? unsafeName : error == ENOTDIR ? kReplaceTextFileInTheWay : cannotCreate;
}

// The kinds of existing file, in the order they are tested.
enum class REPLACEKIND
{
    System,
    ReadOnly,
    Hidden,
    Normal,
};

// The kind of an existing file by its attributes: system before read-only
// before hidden before ordinary.
VESKZIPCORE_API REPLACEKIND GetReplaceKind(DWORD attributes);
// The question's first line for a kind ("This folder already contains a ...").
VESKZIPCORE_API const wchar_t* GetReplaceMessage(REPLACEKIND kind);

// The rule every reader applies before it writes a file. targetPath is the
// full path the entry goes to; entryFileName, entrySize and entryModified
// describe the entry (the std::tm is a local calendar time, as DOS times
// are; the CTime form is for instants such as tar times).
//
// When something exists there, the kind's Yes To All answer in yesToAll
// and ini.bAskBeforeOverwriting decide whether the installed engine host is
// asked with "Confirm File Replace"; Yes To All is remembered in yesToAll,
// Cancel sets bAborted. The existing file is never changed here.
//
// The rule never creates or truncates the target: on Write the caller writes
// the entry to a temporary file beside the target and renames it over the
// target once the entry succeeded.
VESKZIPCORE_API REPLACEACTION ApplyReplaceRule(const CString& targetPath, const CString& entryFileName,
                                               std::uint64_t entrySize, const std::tm& entryModified,
                                               const INIUNPACK& ini, INIYESTOALL& yesToAll, BYTE& bAborted);
VESKZIPCORE_API REPLACEACTION ApplyReplaceRule(const CString& targetPath, const CString& entryFileName,
                                               std::uint64_t entrySize, const CTime& entryModified,
                                               const INIUNPACK& ini, INIYESTOALL& yesToAll, BYTE& bAborted);
// The same with the entry's time text made only when the question is asked.
REPLACEACTION ApplyReplaceRule(const CString& targetPath, const CString& entryFileName, std::uint64_t entrySize,
                               const std::function<CString()>& entryDate, const INIUNPACK& ini,
                               INIYESTOALL& yesToAll, BYTE& bAborted);
