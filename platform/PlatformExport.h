#pragma once

// Symbols of libveskplatform that other targets may use; all else is hidden.
#define VESK_PLATFORM_API __attribute__((visibility("default")))
