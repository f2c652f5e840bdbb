#pragma once

#include "veskzipadd/sevenzip/SevenZipInterfaces.h"

#include <atomic>
#include <utility>

namespace SevenZip {

// Holds one counted reference to an interface and releases it.
template <class I>
class CComPtr
{
public:
    CComPtr() = default;
    ~CComPtr() { Reset(); }
    CComPtr(const CComPtr& other) : m_p(other.m_p)
    {
        if (m_p)
            m_p->lpVtbl->AddRef(m_p);
    }
    CComPtr(CComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CComPtr& operator=(CComPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }

    // Takes a pointer and counts one more reference to it.
    static CComPtr AddRefOf(I* p)
    {
        CComPtr result;
        result.m_p = p;
        if (p)
            p->lpVtbl->AddRef(p);
        return result;
    }

    I* Get() const { return m_p; }
    I* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void Reset()
    {
        if (I* p = std::exchange(m_p, nullptr))
            p->lpVtbl->Release(p);
    }
    // For an out parameter that hands over a reference of its own
    // (CreateObject, QueryInterface, GetStream).
    I** Receive()
    {
        Reset();
        return &m_p;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }
    // Hands the reference over to an out parameter.
    I* Detach() { return std::exchange(m_p, nullptr); }

    // Another interface of the same object; empty when it has none.
    template <class J>
    CComPtr<J> Query(const GUID& iid) const
    {
        CComPtr<J> result;
        if (m_p && m_p->lpVtbl->QueryInterface(m_p, &iid, result.ReceiveVoid()) != S_OK)
            result.Reset();
        return result;
    }

private:
    I* m_p = nullptr;
};

class CComObject;

// One interface of an object of ours as the library sees it: the table of
// functions first, then the way back to the object.
template <class I>
struct TComSlot : I
{
    CComObject* pOwner = nullptr;
};

// An object of ours handed to the library, counted the library's way:
// created with count 0, deleted when the count falls back to 0.
class CComObject
{
public:
    CComObject(const CComObject&) = delete;
    CComObject& operator=(const CComObject&) = delete;

    HRESULT QueryInterface(const GUID* iid, void** out)
    {
        if (!out)
            return E_INVALIDARG;
        *out = iid ? FindInterface(*iid) : nullptr;
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() { return ++m_nRefs; }
    ULONG Release()
    {
        const ULONG left = --m_nRefs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    CComObject() = default;
    virtual ~CComObject() = default;
    // The slot for the interface, or null.
    virtual void* FindInterface(const GUID& iid) = 0;

    // Makes slot an interface of this object with the table vtbl.
    template <class I, class V>
    void Bind(TComSlot<I>& slot, const V& vtbl)
    {
        slot.lpVtbl = &vtbl;
        slot.pOwner = this;
    }

private:
    std::atomic<ULONG> m_nRefs{0};
};

// The object behind an interface pointer that one of ours handed out.
template <class T, class I>
T* OwnerOf(I* self)
{
    return static_cast<T*>(static_cast<TComSlot<I>*>(self)->pOwner);
}

// The three IUnknown slots of every table of ours.
template <class I>
HRESULT SlotQueryInterface(I* self, const GUID* iid, void** out)
{
    return static_cast<TComSlot<I>*>(self)->pOwner->QueryInterface(iid, out);
}
template <class I>
ULONG SlotAddRef(I* self)
{
    return static_cast<TComSlot<I>*>(self)->pOwner->AddRef();
}
template <class I>
ULONG SlotRelease(I* self)
{
    return static_cast<TComSlot<I>*>(self)->pOwner->Release();
}
#define SEVENZIP_SLOT_IUNKNOWN(I) &SevenZip::SlotQueryInterface<I>, &SevenZip::SlotAddRef<I>, &SevenZip::SlotRelease<I>

} // namespace SevenZip
