#pragma once

#include "platform/CString.h"

#include <map>
#include <string>

// Link path to target path of one browser's Quick Access links, keyed by
// the whole link path (compared exactly, as paths on disk are).
using CQuickAccessMap = std::map<std::wstring, CString>;
