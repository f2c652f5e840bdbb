#include "veskzip/common/SortStringArray.h"

#include <algorithm>

void CSortStringArray::Sort()
{
    std::stable_sort(items().begin(), items().end(),
                     [](const CString& a, const CString& b) { return a.CompareNoCase(b) < 0; });
}
