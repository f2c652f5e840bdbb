/* A stand-in for 7z.so that the reader must refuse: it announces a virtual
   destructor in its interfaces, or (FAKE_WITHOUT_VARIANTCLEAR) lacks one of
   the functions the reader calls. Nothing in it may ever be called beyond
   the module property and VariantClear. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct
{
    uint16_t vt, reserved1, reserved2, reserved3;
    uint64_t value;
} PROPVARIANT;

EXPORT int32_t GetModuleProp(uint32_t id, PROPVARIANT* value)
{
    memset(value, 0, sizeof *value);
    if (id == 0) {
        value->vt = 19; /* VT_UI4 */
        value->value = 1; /* a virtual destructor in IUnknown */
    }
    return 0;
}

EXPORT int32_t CreateObject(const void* classId, const void* interfaceId, void** object)
{
    (void)classId;
    (void)interfaceId;
    abort(); /* a refused library is never asked for objects */
    *object = NULL;
    return (int32_t)0x80004005u;
}

EXPORT wchar_t* SysAllocString(const wchar_t* text)
{
    (void)text;
    abort();
    return NULL;
}

EXPORT void SysFreeString(wchar_t* text)
{
    (void)text;
    abort();
}

#ifndef FAKE_WITHOUT_VARIANTCLEAR
EXPORT int32_t VariantClear(PROPVARIANT* value)
{
    memset(value, 0, sizeof *value);
    return 0;
}
#endif
