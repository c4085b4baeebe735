// Reference counting of the stand-in's objects, as COM counts: an object
// starts with one reference, its caller's, and deletes itself when the last
// one is released; a release of an object already at zero does nothing.
#pragma once
#include "platform/d3d8/D3D8.h"

// The count, apart from the interface, so that a test can read it on any
// object without knowing its kind.
class CRefCount {
public:
    virtual ~CRefCount() = default;
    ULONG m_refs = 1;
};

template <class Interface>
class TRefCounted : public Interface, public CRefCount {
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        if (m_refs == 0)
            return 0;
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
};
