/*
 * Bounds-checks an index pair, finds the element in a borrowed column-major vector and copies it
 * out or in with VariantCopy. Reads and writes share one lookup, and the factory hands the heap
 * object back through its abstract interface. Release ends the object but not the elements, which
 * must outlive it.
 */
#include "bench/access_floor.h"

#include <new>

namespace bench {
namespace {

class VectorFloor final : public AccessFloor {
public:
    VectorFloor(VARIANT* elements, LONG rows, LONG cols)
        : elements_(elements), rows_(rows), cols_(cols) {}

    HRESULT STDMETHODCALLTYPE get_Value(LONG Index1, VARIANT index2, VARIANT, VARIANT, VARIANT,
                                        VARIANT, VARIANT, VARIANT, VARIANT, VARIANT,
                                        VARIANT* pVar) override {
        VARIANT* element = At(Index1, index2);
        return element ? VariantCopy(pVar, element) : DISP_E_BADINDEX;
    }
    HRESULT STDMETHODCALLTYPE put_Value(LONG Index1, VARIANT index2, VARIANT, VARIANT, VARIANT,
                                        VARIANT, VARIANT, VARIANT, VARIANT, VARIANT,
                                        VARIANT newValue) override {
        VARIANT* element = At(Index1, index2);
        return element ? VariantCopy(element, &newValue) : DISP_E_BADINDEX;
    }
    void Release() override { delete this; }

private:
    VARIANT* At(LONG i, const VARIANT& j) const {
        if (V_VT(&j) != VT_I4 || i < 1 || i > rows_ || V_I4(&j) < 1 || V_I4(&j) > cols_) return nullptr;
        // With 1000 rows, (3, 2) lands at 1 * 1000 + 2 = 1002. Widening the column first keeps the
        // product out of LONG arithmetic.
        return elements_ + static_cast<size_t>(V_I4(&j) - 1) * rows_ + (i - 1);
    }

    VARIANT* elements_;
    LONG rows_, cols_;
};

}  // namespace

AccessFloor* MakeAccessFloor(VARIANT* elements, LONG rows, LONG cols) {
    return new (std::nothrow) VectorFloor(elements, rows, cols);
}

}  // namespace bench
