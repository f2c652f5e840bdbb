#pragma once

#include "platform/CString.h"

#include <cstdint>
#include <unordered_map>

// Link path to target path of one browser's Quick Access links. The key is
// a hash of the link path, so two link paths with the same hash are one link.
using CQuickAccessMap = std::unordered_map<std::uint32_t, CString>;

// hash = hash * 33 + c over the UTF-16 code units of the path, modulo 2^32.
std::uint32_t HashQuickAccessLink(const CString& linkPath);
