#pragma once

// The UnRAR library's published interface (libunrar), declared by its own
// header. The header names its Windows types only where _UNIX is defined,
// as macros that would clash with ours, so they are given here for the
// header alone.
#include "platform/Types.h"

#define CALLBACK
#define PASCAL
#define LONG long
#define HANDLE void*
#include <unrar/dll.hpp>
#undef CALLBACK
#undef PASCAL
#undef LONG
#undef HANDLE
