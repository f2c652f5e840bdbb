#pragma once

#include "platform/CString.h"
#include "platform/Collections.h"

// Archiving plans as the options hold them: a plan entry is "#NN name", a
// rule entry is the plan's three-character prefix "#NN", the extension in
// upper case (or "DEFAULT"), "#", the method digit, ",", the level, "=" and
// "1" (in force) or "0" (kept, not used).

constexpr int kMaxPlans = 10;

struct PLANRULE
{
    CString strExtension;
    CString strMethod; // the digit as stored, possibly empty
    CString strLevel;
    bool bOn = false;
};

// Takes a rule entry apart from the right: the value after the last "=", the
// level after the last ",", the method after the last "#"; the extension is
// the text between the prefix and that last "#".
PLANRULE ParsePlanRule(const CString& rule);
CString FormatPlanRule(const CString& prefix, const PLANRULE& rule);
CString FormatPlanEntry(int nNumber, const CString& name);

// "Store" ... "PPMd" for the digits 0 to 4, empty for anything else; and back.
CString MethodNameFromDigit(const CString& digit);
CString MethodDigitFromName(const CString& name);

// The decimal number after the "#" of a plan entry (0 when there is none).
int GetPlanNumber(const CString& plan);
// The number of a new plan: one more than the highest in use (1 with no
// plans); when that would pass the last number the file keeps, the lowest
// free one. 0 when every number is taken.
int GetNewPlanNumber(const CStringArray& plans);

// Removes the first plan entry of that prefix from plans, or every rule of it from rules.
void RemovePlan(CStringArray& plans, const CString& prefix);
void RemovePlanRules(CStringArray& rules, const CString& prefix);

// A rule extension that the options file can hold as a key and the plan map
// can split: not empty and without "#", "=", "[", "]", ";", blanks or line breaks.
bool IsUsableRuleExtension(const CString& extension);
// A plan name that survives the options file: something besides blanks.
bool IsUsablePlanName(const CString& name);

// The plan map: empties map, then maps the extension of every rule of the
// plan "#NN" that is in force to its method digit, "," and level.
void BuildPlanMethodMap(const CStringArray& rules, const CString& plan, CMapStringToString& map);
