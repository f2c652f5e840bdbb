#pragma once

#include "platform/CString.h"

// Hands a file to the desktop's default program for its type. False when no
// program takes it; reason then holds the desktop's words, in parentheses.
bool OpenWithDefaultProgram(const CString& path, CString& reason);

// Hands a URI to the desktop's default program for its scheme (for a file
// URI, else for the file's type). False when none takes it; reason then holds
// the desktop's words, in parentheses.
bool LaunchDefaultForUri(const CString& uri, CString& reason);
