#pragma once

#include "platform/Window.h"

// Messages between the engines, the tools and their progress dialogs.
constexpr UINT WM_UNPACK_PROGRESS = WM_USER + 100;    // wParam percent, lParam item name or 0
constexpr UINT WM_UNPACK_STOP = WM_USER + 101;        // posted to the unpack progress dialog
constexpr UINT WM_FILETREE_UPDATE = WM_USER + 102;    // lParam path of the folder or file written
constexpr UINT WM_PACK_PROGRESS = WM_USER + 103;      // wParam percent, lParam item name or 0
constexpr UINT WM_PACK_STOP = WM_USER + 104;          // posted to the pack progress dialog
constexpr UINT WM_ARCHIVETREE_UPDATE = WM_USER + 105; // to the archive tree, lParam archive path
constexpr UINT WM_FIND_PROGRESS = WM_USER + 105;      // to the find progress dialog (same value)
constexpr UINT WM_FIND_STOP = WM_USER + 106;
constexpr UINT WM_COPY_PROGRESS = WM_USER + 107;      // wParam percent, lParam text or 0
constexpr UINT WM_COPY_STOP = WM_USER + 108;
constexpr UINT WM_SPLIT_PROGRESS = WM_USER + 109;
constexpr UINT WM_SPLIT_STOP = WM_USER + 110;
constexpr UINT WM_UNPACK_TICK = WM_USER + 111;
constexpr UINT WM_PACK_TICK = WM_USER + 112;
