#pragma once

// Classes and records that libveskzipcore exports; all else is hidden.
#define VESKZIPCORE_API __attribute__((visibility("default")))
