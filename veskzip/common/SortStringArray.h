#pragma once

#include "platform/Collections.h"

// A string array that sorts itself ascending without regard to case.
class CSortStringArray : public CStringArray
{
public:
    // Strings that compare equal keep their order.
    void Sort();
};
