#pragma once

// Classes that libveskzipdialogs exports; all else is hidden.
#define VESKZIPDIALOGS_API __attribute__((visibility("default")))
