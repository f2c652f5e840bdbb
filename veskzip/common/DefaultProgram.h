#pragma once

#include "platform/CString.h"

// Hands a file to the desktop's default program for its type. False when no
// program takes it; reason then holds the desktop's words, in parentheses.
bool OpenWithDefaultProgram(const CString& path, CString& reason);
