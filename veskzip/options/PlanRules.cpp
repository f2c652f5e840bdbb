/*
 * Converts plan and rule entries between their one-line text form and their parts, chooses plan
 * numbers, and edits or filters the entry lists. The lists are plain strings tied together by the
 * first three characters, "#NN", which the remove functions and BuildPlanMethodMap compare. A plan
 * and its rules are in separate lists, so removing both takes RemovePlan and RemovePlanRules.
 */
#include "veskzip/options/PlanRules.h"

#include "veskzip/options/LevelLists.h"

#include <algorithm>
#include <vector>

PLANRULE ParsePlanRule(const CString& rule)
{
    PLANRULE parsed;
    // For "#01TXT#1,9=1" this leaves "TXT#1,9=1"; the cuts below then give the extension "TXT",
    // the tail "1,9=1", bOn true, the method "1" and the level "9". A missing separator leaves its
    // part empty, or bOn false.
    CString rest = rule.Mid(3);
    int hash = rest.ReverseFind(L'#');
    CString tail = hash >= 0 ? rest.Mid(hash + 1) : rest;
    parsed.strExtension = hash >= 0 ? rest.Left(hash) : CString();
    int eq = tail.ReverseFind(L'=');
    parsed.bOn = eq >= 0 && tail.Mid(eq + 1) == L"1";
    CString methodLevel = eq >= 0 ? tail.Left(eq) : tail;
    int comma = methodLevel.ReverseFind(L',');
    parsed.strMethod = comma >= 0 ? methodLevel.Left(comma) : methodLevel;
    parsed.strLevel = comma >= 0 ? methodLevel.Mid(comma + 1) : CString();
    return parsed;
}

CString FormatPlanRule(const CString& prefix, const PLANRULE& rule)
{
    return prefix + rule.strExtension + L"#" + rule.strMethod + L"," + rule.strLevel + (rule.bOn ? L"=1" : L"=0");
}

CString FormatPlanEntry(int nNumber, const CString& name)
{
    CString entry;
    // Two digits keep the prefix at three characters for numbers up to 99, which the Left(3)
    // comparisons rely on.
    entry.Format(L"#%02d %s", nNumber, name);
    return entry;
}

CString MethodNameFromDigit(const CString& digit)
{
    if (digit.GetLength() == 1 && digit[0] >= L'0' && digit[0] <= L'4')
        return kCompressionMethodNames[digit[0] - L'0'];
    return CString();
}

CString MethodDigitFromName(const CString& name)
{
    const int index = MethodIndexFromName(name);
    CString digit;
    if (index >= 0)
        digit.Format(L"%d", index);
    return digit;
}

int GetPlanNumber(const CString& plan)
{
    int number = 0;
    // Reads at most three digits after the first character, which is not checked: "#07 Docs" stops
    // at the blank and gives 7.
    for (int i = 1; i < plan.GetLength() && i < 4 && plan[i] >= L'0' && plan[i] <= L'9'; ++i)
        number = number * 10 + (plan[i] - L'0');
    return number;
}

int GetNewPlanNumber(const CStringArray& plans)
{
    std::vector<bool> used(kMaxPlans + 1, false);
    int highest = 0;
    for (const CString& plan : plans) {
        int number = GetPlanNumber(plan);
        highest = std::max(highest, number);
        if (number >= 1 && number <= kMaxPlans)
            used[number] = true;
    }
    if (highest < kMaxPlans)
        return highest + 1;
    // Reached once a number of 10 or more is in use: with plans 1, 3 and 10 the result is 2.
    for (int number = 1; number <= kMaxPlans; ++number) {
        if (!used[number])
            return number;
    }
    return 0;
}

bool IsUsableRuleExtension(const CString& extension)
{
    return !extension.IsEmpty() && extension.FindOneOf(L"#=[];\r\n \t") < 0;
}

bool IsUsablePlanName(const CString& name)
{
    CString trimmed = name;
    return !trimmed.Trim(L" \t").IsEmpty();
}

void RemovePlan(CStringArray& plans, const CString& prefix)
{
    auto& items = plans.items();
    auto it = std::find_if(items.begin(), items.end(), [&](const CString& plan) { return plan.Left(3) == prefix; });
    if (it != items.end())
        items.erase(it);
}

void RemovePlanRules(CStringArray& rules, const CString& prefix)
{
    auto& items = rules.items();
    items.erase(std::remove_if(items.begin(), items.end(), [&](const CString& rule) { return rule.Left(3) == prefix; }),
                items.end());
}

void BuildPlanMethodMap(const CStringArray& rules, const CString& plan, CMapStringToString& map)
{
    map.RemoveAll();
    for (const CString& rule : rules) {
        if (rule.Left(3) != plan)
            continue;
        // The rest of "#01TXT#1,9=1" is cut at the last "=" and then at the first "#", so "TXT"
        // maps to "1,9".
        CString rest = rule.Mid(3);
        int eq = rest.ReverseFind(L'=');
        if (eq < 0 || rest.Mid(eq + 1) != L"1")
            continue;
        CString key = rest.Left(eq);
        int hash = key.Find(L'#');
        // A key without "#" maps the empty extension to the whole key.
        map.SetAt(hash < 0 ? CString() : key.Left(hash), key.Mid(hash + 1));
    }
}
