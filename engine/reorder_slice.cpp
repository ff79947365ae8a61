// Slice: a new native array of a run of one dimension's indices.
#include "engine/reorder.h"
#include "platform/raii.h"
#include "platform/result.h"

namespace reorder {

HRESULT Slice(const View& view, UINT d, LONG first, LONG last, const ElementCopier& copier,
              SAFEARRAY** out) {
    const shape::Extents& e = view.layout.extents;
    if (d >= e.dims) return DISP_E_BADINDEX;
    if (first < e.lower[d] || last > e.Upper(d) || last < first) return DISP_E_BADINDEX;
    SAFEARRAYBOUND bounds[MaxDimensions];
    for (UINT k = 0; k < e.dims; ++k) {
        bounds[k].lLbound = e.lower[k];
        bounds[k].cElements = e.count[k];
    }
    const size_t taken = static_cast<size_t>(static_cast<LONGLONG>(last) - first + 1);
    bounds[d].lLbound = first;
    bounds[d].cElements = static_cast<ULONG>(taken);
    platform::unique_safearray made(SafeArrayCreate(VT_VARIANT, e.dims, bounds));
    if (!made) return E_OUTOFMEMORY;
    VARIANT* to = static_cast<VARIANT*>(made.get()->pvData);
    // Storage order on both sides: per block of the later dimensions, the
    // taken indices' runs one after the other.
    const size_t inner = view.layout.stride[d];
    const size_t count = e.count[d];
    const size_t block = inner * count;
    const size_t outer = block != 0 ? view.layout.Elements() / block : 0;
    const size_t skip = static_cast<size_t>(static_cast<LONGLONG>(first) - e.lower[d]) * inner;
    size_t n = 0;
    for (size_t b = 0; b < outer; ++b) {
        const VARIANT* from = view.elements + b * inner * count + skip;
        for (size_t k = 0; k < taken * inner; ++k) {
            RETURN_IF_FAILED(copier.copy(copier.context, from[k], &to[n++]));
        }
    }
    *out = made.release();
    return S_OK;
}

}  // namespace reorder
