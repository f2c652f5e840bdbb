#pragma once

// Classes and records that libveskzipadd exports; all else is hidden.
#define VESKZIPADD_API __attribute__((visibility("default")))
