// The element enumerator: its state, its identity, then IEnumVARIANT in
// interface order.
#include "object/element_enumerator.h"

#include "object/plexum.h"
#include "object/unknown_base.h"
#include "platform/raii.h"

using platform::com_ptr;

namespace {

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

// Each element is copied from its storage position in the array as it is
// at that moment: a copy can run client code (an object element's AddRef),
// and the next element is then found in whatever array that code left. That
// code may drop every other reference to this enumerator: it is held for
// the call.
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
        if (position >= Source().ElementCount()) break;
        VARIANT* slot = &rgVar[fetched];
        VariantInit(slot);
        hr = Source().CopyElementAt(static_cast<size_t>(position), slot);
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
    const ULONGLONG total = source ? Source().ElementCount() : 0;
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
