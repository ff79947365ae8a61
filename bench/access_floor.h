// The floor of element access: calls with Value's signatures through a
// function table, whose bodies look the element up in a plain 2-D vector of
// VARIANTs and copy it with VariantCopy. What no component reached through
// that interface can go below; made in its own translation unit so that the
// compiler cannot see through the call.
#pragma once

#include "platform/automation.h"

namespace bench {

class AccessFloor {
public:
    virtual HRESULT STDMETHODCALLTYPE get_Value(LONG Index1, VARIANT index2, VARIANT index3,
                                                VARIANT index4, VARIANT index5, VARIANT index6,
                                                VARIANT index7, VARIANT index8, VARIANT index9,
                                                VARIANT index10, VARIANT* pVar) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Value(LONG Index1, VARIANT index2, VARIANT index3,
                                                VARIANT index4, VARIANT index5, VARIANT index6,
                                                VARIANT index7, VARIANT index8, VARIANT index9,
                                                VARIANT index10, VARIANT newValue) = 0;
    virtual void Release() = 0;

protected:
    ~AccessFloor() = default;
};

// Over `elements`, `rows` x `cols`, indices from 1, dimension 1 fastest; the
// caller keeps the elements. Null when no memory is left.
AccessFloor* MakeAccessFloor(VARIANT* elements, LONG rows, LONG cols);

}  // namespace bench
