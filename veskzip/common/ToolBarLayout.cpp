/*
 * Converts a tool bar's arrangement to and from the texts kept in the profile, matching commands
 * by name there and by id in the state. Parsing fills a separate state and hands it over only
 * after the last check, so a damaged text gives the complete default and not a half-read
 * arrangement.
 */
#include "veskzip/common/ToolBarLayout.h"

#include <algorithm>
#include <set>

namespace {

// Blanks around a name and empty pieces are dropped: "a, ,b," gives "a" and "b". The last piece
// has no comma and runs to the end of the text, which puts start past the length and ends the
// loop.
std::vector<CString> SplitNames(const CString& text)
{
    std::vector<CString> names;
    int start = 0;
    while (start <= text.GetLength()) {
        int comma = text.Find(L',', start);
        if (comma < 0)
            comma = text.GetLength();
        CString name = text.Mid(start, comma - start);
        name.Trim();
        if (!name.IsEmpty())
            names.push_back(name);
        start = comma + 1;
    }
    return names;
}

// The result points into tools, so it holds only while that vector is unchanged; null means no
// such command.
const TOOLDEF* FindTool(const std::vector<TOOLDEF>& tools, const CString& name)
{
    auto it = std::find_if(tools.begin(), tools.end(), [&](const TOOLDEF& tool) { return name == tool.pszName; });
    return it == tools.end() ? nullptr : &*it;
}

const TOOLDEF* FindTool(const std::vector<TOOLDEF>& tools, int nId)
{
    auto it = std::find_if(tools.begin(), tools.end(), [&](const TOOLDEF& tool) { return tool.nId == nId; });
    return it == tools.end() ? nullptr : &*it;
}

} // namespace

TOOLBARSTATE DefaultToolBarState(const std::vector<TOOLDEF>& tools)
{
    TOOLBARSTATE state;
    for (const TOOLDEF& tool : tools)
        state.arrTools.push_back({tool.nId, true});
    return state;
}

bool ShowsAnyTool(const TOOLBARSTATE& state)
{
    return std::any_of(state.arrTools.begin(), state.arrTools.end(), [](const auto& tool) { return tool.bShown; });
}

bool ParseToolBarState(const std::vector<TOOLDEF>& tools, const TOOLBARTEXTS& texts, TOOLBARSTATE& state,
                       CString& reason)
{
    TOOLBARSTATE parsed;
    std::set<int> seen;
    for (const CString& name : SplitNames(texts.strOrder)) {
        const TOOLDEF* tool = FindTool(tools, name);
        if (!tool)
            continue;
        if (!seen.insert(tool->nId).second) {
            reason = L"the order names \"" + name + L"\" twice";
            state = DefaultToolBarState(tools);
            return false;
        }
        parsed.arrTools.push_back({tool->nId, true});
    }
    if (parsed.arrTools.empty()) {
        reason = texts.strOrder.IsEmpty() ? CString(L"the order is empty")
                                          : L"the order \"" + texts.strOrder + L"\" names no command of the tool bar";
        state = DefaultToolBarState(tools);
        return false;
    }
    // With commands A, B, C and the order "C,A", the result is C, A, B. This must follow the check
    // for an empty order, which the added commands would otherwise mask.
    for (const TOOLDEF& tool : tools) {
        if (!seen.count(tool.nId))
            parsed.arrTools.push_back({tool.nId, true});
    }
    for (const CString& name : SplitNames(texts.strHidden)) {
        if (const TOOLDEF* tool = FindTool(tools, name)) {
            // Entries only ever go from shown to hidden, so a name repeated in the hidden list
            // does no harm.
            for (auto& entry : parsed.arrTools)
                entry.bShown = entry.bShown && entry.nId != tool->nId;
        }
    }
    // Commands appended above count as shown, so hiding every command the order names is still
    // accepted when the order lacks one.
    if (!ShowsAnyTool(parsed)) {
        reason = L"every command is hidden";
        state = DefaultToolBarState(tools);
        return false;
    }
    parsed.bTextLabels = texts.strTextLabels == L"1";
    state = parsed;
    return true;
}

TOOLBARTEXTS FormatToolBarState(const std::vector<TOOLDEF>& tools, const TOOLBARSTATE& state)
{
    TOOLBARTEXTS texts;
    // Hidden commands stay in the order too, which keeps their place: C shown and A hidden give
    // "C,A" and "A".
    for (const auto& entry : state.arrTools) {
        const TOOLDEF* tool = FindTool(tools, entry.nId);
        if (!tool)
            continue;
        texts.strOrder += (texts.strOrder.IsEmpty() ? L"" : L",") + CString(tool->pszName);
        if (!entry.bShown)
            texts.strHidden += (texts.strHidden.IsEmpty() ? L"" : L",") + CString(tool->pszName);
    }
    texts.strTextLabels = state.bTextLabels ? L"1" : L"0";
    return texts;
}
