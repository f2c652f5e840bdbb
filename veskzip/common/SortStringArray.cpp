#include "veskzip/common/SortStringArray.h"

#include <algorithm>
#include <string>
#include <vector>

void CSortStringArray::Sort()
{
    std::stable_sort(items().begin(), items().end(),
                     [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
}

bool HoldSameStrings(const CStringArray& a, const CStringArray& b)
{
    if (a.GetSize() != b.GetSize())
        return false;
    std::vector<std::wstring> left, right;
    for (const CString& s : a)
        left.push_back(s.str());
    for (const CString& s : b)
        right.push_back(s.str());
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    return left == right;
}
