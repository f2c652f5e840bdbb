#pragma once

#include "platform/Collections.h"

// A string array that sorts itself ascending without regard to case.
class CSortStringArray : public CStringArray
{
public:
    // Strings that compare equal keep their order.
    void Sort();
};

// Both arrays hold the same strings (compared exactly), as many times each,
// in any order.
bool HoldSameStrings(const CStringArray& a, const CStringArray& b);
