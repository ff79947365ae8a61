// The members IPlexumArrays2 adds to the arrays face: Sort, Find, Search,
// Reverse, Transpose, Slice, InsertRange and DeleteRange (object/reorder_members.cpp).
//
// Each that may run client code holds the object while it runs, since that
// code may drop every other reference: converting an argument (an object's
// default property), copying elements out (an object's AddRef, in Slice), and
// releasing removed ones (DeleteRange). InsertRange converts nothing and
// releases nothing.
#include "object/plexum.h"

HRESULT Plexum::Arrays::Sort(VARIANT nDim, VARIANT keys, VARIANT descending, VARIANT compare) {
    const CallGrip grip = owner_->Grip();
    return owner_->members.Sort(nDim, keys, descending, compare);
}

HRESULT Plexum::Arrays::Find(VARIANT value, VARIANT nDim, VARIANT key, VARIANT compare,
                             VARIANT* pIndex) {
    const CallGrip grip = owner_->Grip();
    return owner_->members.Find(value, nDim, key, compare, pIndex);
}

HRESULT Plexum::Arrays::Search(VARIANT value, VARIANT nDim, VARIANT key, VARIANT compare,
                               LONG* pIndex) {
    const CallGrip grip = owner_->Grip();
    return owner_->members.Search(value, nDim, key, compare, pIndex);
}

HRESULT Plexum::Arrays::Reverse(VARIANT nDim) {
    const CallGrip grip = owner_->Grip();
    return owner_->members.Reverse(nDim);
}

HRESULT Plexum::Arrays::Transpose(VARIANT dim1, VARIANT dim2) {
    const CallGrip grip = owner_->Grip();
    return owner_->members.Transpose(dim1, dim2);
}

HRESULT Plexum::Arrays::Slice(SHORT nDim, LONG first, LONG last, VARIANT* pArray) {
    const CallGrip grip = owner_->Grip();
    return owner_->members.Slice(nDim, first, last, pArray);
}

HRESULT Plexum::Arrays::InsertRange(SHORT nDim, LONG index, LONG count) {
    return owner_->members.InsertRange(nDim, index, count);
}

HRESULT Plexum::Arrays::DeleteRange(SHORT nDim, LONG index, LONG count) {
    const CallGrip grip = owner_->Grip();
    return owner_->members.DeleteRange(nDim, index, count);
}
