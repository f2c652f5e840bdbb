/*
 * Sorts strings in place without regard to case, and compares two arrays as collections in which
 * order does not matter.
 */
#include "veskzip/common/SortStringArray.h"

#include <algorithm>

void CSortStringArray::Sort()
{
    std::stable_sort(items().begin(), items().end(),
                     [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
}

bool HoldSameStrings(const CStringArray& a, const CStringArray& b)
{
    return std::is_permutation(a.begin(), a.end(), b.begin(), b.end());
}
