// The element enumerator: its state, its identity, then IEnumVARIANT in
// interface order.
#include "object/element_enumerator.h"

#include "object/plexum.h"
#include "object/unknown_base.h"
#include "platform/raii.h"

using platform::com_ptr;

namespace {

// The object's shape as it is now, read through its public members.
struct Shape {
    UINT dims = 0;
    LONG lower[MaxDimensions] = {};
    ULONGLONG count[MaxDimensions] = {};
    ULONGLONG total = 0;   // 0 without an array, or with an empty dimension
};

Shape ReadShape(Plexum& source) {
    Shape shape;
    const UINT dims = source.DimensionCount();
    if (dims == 0 || dims > static_cast<UINT>(MaxDimensions)) return shape;
    ULONGLONG total = 1;
    for (UINT d = 0; d < dims; ++d) {
        const SHORT dimension = static_cast<SHORT>(d + 1);
        LONG lower = 0;
        LONG upper = -1;
        if (FAILED(source.get_LowerBound(dimension, &lower)) ||
            FAILED(source.get_UpperBound(dimension, &upper))) {
            return Shape{};
        }
        const LONGLONG count = static_cast<LONGLONG>(upper) - lower + 1;
        if (count <= 0) return Shape{};
        shape.lower[d] = lower;
        shape.count[d] = static_cast<ULONGLONG>(count);
        total *= shape.count[d];   // at most 2^31 elements of at most 2^31 each: no wrap
    }
    shape.dims = dims;
    shape.total = total;
    return shape;
}

// The index vector of a position below shape.total, dimension 1 fastest: the
// order of the elements in memory, and the order For Each takes over a
// native multi-dimensional array.
void IndexOfPosition(const Shape& shape, ULONGLONG position, LONG* index) {
    for (UINT d = 0; d < shape.dims; ++d) {
        index[d] = static_cast<LONG>(shape.lower[d] + static_cast<LONGLONG>(position % shape.count[d]));
        position /= shape.count[d];
    }
}

// A copy of the element at `index`, through Value's own read.
HRESULT CopyElement(Plexum& source, UINT dims, const LONG* index, VARIANT* out) {
    VARIANT rest[MaxDimensions - 1];
    for (UINT k = 0; k < static_cast<UINT>(MaxDimensions - 1); ++k) {
        VariantInit(&rest[k]);
        if (k + 1 < dims) {
            V_VT(&rest[k]) = VT_I4;
            V_I4(&rest[k]) = index[k + 1];
        } else {
            V_VT(&rest[k]) = VT_ERROR;
            V_ERROR(&rest[k]) = DISP_E_PARAMNOTFOUND;
        }
    }
    return source.get_Value(index[0], rest[0], rest[1], rest[2], rest[3], rest[4], rest[5],
                            rest[6], rest[7], rest[8], out);
}

class ElementEnumerator final : public IEnumVARIANT, public UnknownBase {
public:
    // Null when no memory is left.
    static ElementEnumerator* Create(IPlexum* source, ULONGLONG position) {
        return new ElementEnumerator(source, position);
    }

    // IUnknown of the IEnumVARIANT face. The object is never aggregated, so
    // the controlling unknown is its own.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return ControllingQueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ControllingAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return ControllingRelease(); }

    HRESULT STDMETHODCALLTYPE Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT** ppEnum) override;

private:
    ElementEnumerator(IPlexum* object, ULONGLONG start)
        : UnknownBase(nullptr, static_cast<IEnumVARIANT*>(this)),
          source(com_ptr<IPlexum>::copy(object)), position(start) {}
    ~ElementEnumerator() override = default;
    // The object's reference goes in the final release, while this
    // enumerator is still alive and counted (the module stays loaded): the
    // object's own last release runs client code, which may call this
    // enumerator, or keep it; kept, it has no object and hands out nothing.
    bool FinalReleaseHook() override {
        com_ptr<IPlexum> last = std::move(source);
        return static_cast<bool>(last);
    }

    HRESULT LookupInterface(REFIID riid, void** ppv) override;

    Plexum& Source() const { return *Plexum::FromIPlexum(source.get()); }

    com_ptr<IPlexum> source;   // keeps the object alive as long as the walk
    ULONGLONG position;        // elements handed out or passed over
};

HRESULT ElementEnumerator::LookupInterface(REFIID riid, void** ppv) {
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IEnumVARIANT)) {
        AddRef();
        *ppv = static_cast<IEnumVARIANT*>(this);
        return S_OK;
    }
    return UnknownBase::LookupInterface(riid, ppv);
}

// Each element is located in the shape read just before it is copied: a
// copy can run client code (an object element's AddRef), and the next
// element is then found in whatever array that code left. That code may
// drop every other reference to this enumerator: it is held for the call.
HRESULT ElementEnumerator::Next(ULONG celt, VARIANT* rgVar, ULONG* pCeltFetched) {
    // Only a caller that asks for one element may leave the count unread.
    if (!pCeltFetched && celt != 1) return E_INVALIDARG;
    if (!rgVar && celt != 0) {
        if (pCeltFetched) *pCeltFetched = 0;
        return E_INVALIDARG;
    }
    const CallGrip grip = Grip();
    ULONG fetched = 0;
    HRESULT hr = S_OK;
    while (source && fetched < celt) {
        const Shape shape = ReadShape(Source());
        if (position >= shape.total) break;
        LONG index[MaxDimensions] = {};
        IndexOfPosition(shape, position, index);
        VARIANT* slot = &rgVar[fetched];
        VariantInit(slot);
        hr = CopyElement(Source(), shape.dims, index, slot);
        if (FAILED(hr)) break;
        ++position;
        ++fetched;
    }
    if (FAILED(hr)) {
        // Nothing is lost: the copies handed out so far go back and the walk
        // stays where it was.
        for (ULONG k = 0; k < fetched; ++k) VariantClear(&rgVar[k]);
        position -= fetched;
        fetched = 0;
    }
    if (pCeltFetched) *pCeltFetched = fetched;
    if (FAILED(hr)) return hr;
    return fetched == celt ? S_OK : S_FALSE;
}

// Past the end the walk stops at the end: it does not stay beyond an array
// that grows again.
HRESULT ElementEnumerator::Skip(ULONG celt) {
    const ULONGLONG total = source ? ReadShape(Source()).total : 0;
    const ULONGLONG left = position < total ? total - position : 0;
    if (celt <= left) {
        position += celt;
        return S_OK;
    }
    if (position < total) position = total;
    return S_FALSE;
}

HRESULT ElementEnumerator::Reset() {
    position = 0;
    return S_OK;
}

HRESULT ElementEnumerator::Clone(IEnumVARIANT** ppEnum) {
    if (!ppEnum) return E_POINTER;
    ElementEnumerator* copy = Create(source.get(), position);
    *ppEnum = copy;
    return copy ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT CreateElementEnumerator(Plexum* source, IEnumVARIANT** out) {
    if (!out) return E_POINTER;
    ElementEnumerator* created = ElementEnumerator::Create(source, 0);
    *out = created;
    return created ? S_OK : E_OUTOFMEMORY;
}
