#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <wx/defs.h>
#include <wx/string.h>

// Command ids of the main menu and the frame's accelerators: the frame's
// command numbers less 20000 (the pane and pane-cycling commands less 40000),
// as wx takes menu ids only below 32767.
enum : int {
    // Visual styles: the whole range works as a command, the menu offers 215 to 218 and 220.
    ID_VIEW_APPLOOK_FIRST = 210,
    ID_VIEW_APPLOOK_OFF_2007_BLUE = 215,
    ID_VIEW_APPLOOK_OFF_2007_BLACK = 216,
    ID_VIEW_APPLOOK_OFF_2007_SILVER = 217,
    ID_VIEW_APPLOOK_OFF_2007_AQUA = 218,
    ID_VIEW_APPLOOK_WINDOWS_7 = 220,
    ID_VIEW_APPLOOK_LAST = 220,
    ID_VIEW_APPLOOK_DEFAULT = ID_VIEW_APPLOOK_OFF_2007_AQUA,

    ID_VIEW_SHOW_ARCHIVE_FINDER = 12773,
    ID_VIEW_SHOW_FILE_FINDER = 12774,
    ID_HELP_HOME_PAGE = 12776,
    ID_FILE_HISTORY_BACK = 12807,
    ID_FILE_HISTORY_FORWARD = 12808,
    ID_FILE_HISTORY_CLEAR = 12809,
    ID_ARCHIVE_HISTORY_BACK = 12817,
    ID_ARCHIVE_HISTORY_FORWARD = 12818,
    ID_ARCHIVE_HISTORY_CLEAR = 12819,
    ID_TOOLS_FILE_BOOKMARKS_MANAGER = 12873,
    ID_TOOLS_ARCHIVE_BOOKMARKS_MANAGER = 12874,
    ID_TOOLS_OPTIONS = 12875,
    ID_TOOLS_SPLIT_FILE = 12905,
    ID_TOOLS_MERGE_FILES = 12906,
    ID_NEXT_PANE = 17680,
    ID_PREV_PANE = 17681,
};

// The dynamic items of the history and bookmark drop-downs share one range
// of command ids, 2024 to 32766. wx reserves 4999 to 5999 for its stock ids,
// so the numbering jumps over that block; a position past the range has no
// id (its item is not offered).
namespace DynamicCommandId {

constexpr int kFirst = 2024;
constexpr int kLast = 32766;
constexpr int kNone = -1;

// The id of the item at a position of its list (0 is the first); kNone past the range.
constexpr int FromIndex(std::int64_t nIndex)
{
    if (nIndex < 0)
        return kNone;
    std::int64_t id = kFirst + nIndex;
    if (id >= wxID_LOWEST)
        id += wxID_HIGHEST - wxID_LOWEST + 1;
    return id > kLast ? kNone : static_cast<int>(id);
}

// The position that FromIndex gave the id; -1 for an id it never gives.
constexpr std::int64_t ToIndex(int nId)
{
    if (nId < kFirst || nId > kLast || (nId >= wxID_LOWEST && nId <= wxID_HIGHEST))
        return -1;
    std::int64_t index = static_cast<std::int64_t>(nId) - kFirst;
    if (nId > wxID_HIGHEST)
        index -= wxID_HIGHEST - wxID_LOWEST + 1;
    return index;
}

// The id that follows nId in the range; kNone after the last or for an id outside it.
constexpr int Next(int nId)
{
    const std::int64_t index = ToIndex(nId);
    return index < 0 ? kNone : FromIndex(index + 1);
}

} // namespace DynamicCommandId

// A menu text that shows "&" as itself and never takes a tab for the start
// of an accelerator.
inline wxString MenuLabel(const CString& text)
{
    wxString label(text.GetString());
    label.Replace(wxS("&"), wxS("&&"));
    label.Replace(wxS("\t"), wxS(" "));
    return label;
}
