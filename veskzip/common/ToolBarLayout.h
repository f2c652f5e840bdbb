#pragma once

#include "platform/CString.h"

#include <vector>

// One command a tool bar can show: its id, the name the profile keeps for it
// (stable across versions, unlike ids) and its group (a separator stands
// between two neighbours of different groups).
struct TOOLDEF
{
    int nId;
    const wchar_t* pszName;
    int nGroup;
};

// What the user made of a tool bar: every command in order, each shown or
// hidden, and whether the tools carry text labels.
struct TOOLBARSTATE
{
    struct TOOL
    {
        int nId;
        bool bShown;
        bool operator==(const TOOL&) const = default;
    };
    std::vector<TOOL> arrTools;
    bool bTextLabels = false;
    bool operator==(const TOOLBARSTATE&) const = default;
};

// The tool bar as the program makes it: every command, in the table's order, shown.
TOOLBARSTATE DefaultToolBarState(const std::vector<TOOLDEF>& tools);

// Whether a state shows at least one command.
bool ShowsAnyTool(const TOOLBARSTATE& state);

// The profile's values of a tool bar's group: the order of the commands'
// names, the hidden ones (both comma-separated) and "1" for text labels.
struct TOOLBARTEXTS
{
    CString strOrder;
    CString strHidden;
    CString strTextLabels;
};

// Reads a state from its profile texts. A name the table does not know is
// dropped and a command the texts lack is appended, shown (a later or an
// earlier version wrote them). An order naming no known command, naming
// one twice, or hiding every command is damaged: the state is then the
// default one, and the result false with the reason.
bool ParseToolBarState(const std::vector<TOOLDEF>& tools, const TOOLBARTEXTS& texts, TOOLBARSTATE& state,
                       CString& reason);
TOOLBARTEXTS FormatToolBarState(const std::vector<TOOLDEF>& tools, const TOOLBARSTATE& state);
