#pragma once

#include "platform/CString.h"

#include <vector>

// The compression method lists of the creation page and the plan editor, in
// method index order: 0 Store, 1 DEFLATE, 2 BZIP2, 3 LZMA, 4 PPMd.
extern const wchar_t* const kCompressionMethodNames[5];
enum { methodStore, methodDeflate, methodBzip2, methodLzma, methodPpmd };

// The method index of a list text; -1 for another text.
int MethodIndexFromName(const CString& name);

// The level list of a method (the PPMd model orders for PPMd): its items and
// the index selected after filling (-1 with no items: Store or an unknown index).
struct LEVELLIST
{
    std::vector<CString> arrItems;
    int nDefaultIndex = -1;
};
LEVELLIST GetLevelList(int nMethod);

// List index to stored level and back: BZIP2 starts at 1, PPMd at order 2.
int LevelFromIndex(int nMethod, int nIndex);
int IndexFromLevel(int nMethod, int nLevel);

// The level text a rule stores for a level item: its first two characters
// without blanks ("6 - default" gives "6", "16" gives "16").
CString LevelTextFromItem(const CString& item);

// A history field as the History page reads it: the first line, at most 10
// characters, its leading decimal digits (0 when there are none).
int ReadHistorySteps(const CString& text);
inline bool IsHistoryStepsValid(int nSteps) { return nSteps >= 5 && nSteps <= 20; }
