/*
 * Fills the level lists and converts between list index, stored level and item text. FirstLevel is
 * the shared offset: GetLevelList starts its loop there, and LevelFromIndex and IndexFromLevel add
 * and subtract it, so the three must stay in step. MethodIndexFromName and ReadHistorySteps stand
 * apart and turn other texts into numbers. Nothing is kept between calls.
 */
#include "veskzip/options/LevelLists.h"

const wchar_t* const kCompressionMethodNames[5] = {L"Store", L"DEFLATE", L"BZIP2", L"LZMA", L"PPMd"};

int MethodIndexFromName(const CString& name)
{
    for (int i = 0; i < 5; ++i) {
        if (name == kCompressionMethodNames[i])
            return i;
    }
    return -1;
}

namespace {

int FirstLevel(int nMethod)
{
    return nMethod == methodBzip2 ? 1 : nMethod == methodPpmd ? 2 : 0;
}

} // namespace

LEVELLIST GetLevelList(int nMethod)
{
    struct LABEL
    {
        int nLevel;
        const wchar_t* pszFormat;
    };
    static const LABEL kDeflate[] = {
        {0, L"%d - store"}, {1, L"%d - best speed"}, {6, L"%d - default"}, {9, L"%d - best compression"}};
    static const LABEL kDefault5[] = {{5, L"%d - default"}};
    static const LABEL kDefault8[] = {{8, L"%d - default"}};

    LEVELLIST list;
    const LABEL* labels = nullptr;
    std::size_t nLabels = 0;
    int last = 0;
    switch (nMethod) {
    case methodDeflate:
        labels = kDeflate, nLabels = 4, last = 9, list.nDefaultIndex = 6;
        break;
    case methodBzip2:
        last = 9, list.nDefaultIndex = 0;
        break;
    case methodLzma:
        labels = kDefault5, nLabels = 1, last = 9, list.nDefaultIndex = 5;
        break;
    case methodPpmd:
        // The default is a list index, not a level: the list starts at order 2, so order 8,
        // labelled as the default, stands at index 8 - 2 = 6.
        labels = kDefault8, nLabels = 1, last = 16, list.nDefaultIndex = 6;
        break;
    default:
        return list;
    }
    for (int level = FirstLevel(nMethod); level <= last; ++level) {
        const wchar_t* format = L"%d";
        for (std::size_t i = 0; i < nLabels; ++i) {
            if (labels[i].nLevel == level)
                format = labels[i].pszFormat;
        }
        CString item;
        item.Format(format, level);
        list.arrItems.push_back(item);
    }
    return list;
}

int LevelFromIndex(int nMethod, int nIndex)
{
    return nIndex + FirstLevel(nMethod);
}

int IndexFromLevel(int nMethod, int nLevel)
{
    return nLevel - FirstLevel(nMethod);
}

CString LevelTextFromItem(const CString& item)
{
    // Two characters are enough for the highest level, 16; for a one-digit level the second one is
    // the blank before the dash.
    CString text = item.Left(2);
    text.Remove(L' ');
    return text;
}

int ReadHistorySteps(const CString& text)
{
    CString line = text;
    int end = line.FindOneOf(L"\r\n");
    if (end >= 0)
        line = line.Left(end);
    line = line.Left(10);
    // Ten digits can exceed an int: anything that large is out of range anyway.
    long long value = 0;
    for (int i = 0; i < line.GetLength() && line[i] >= L'0' && line[i] <= L'9'; ++i)
        value = value * 10 + (line[i] - L'0');
    // The cap keeps the cast within int and stays above the 20 that IsHistoryStepsValid allows, so
    // "9999999999" gives 1000 and is still refused.
    return value > 1000 ? 1000 : static_cast<int>(value);
}
