// The enumerator that For Each takes from a Plexum: a server object of its
// own identity (IUnknown and IEnumVARIANT) that walks the elements of one
// object in storage order, dimension 1 fastest, handing each out as a copy,
// as Value hands it out.
//
// The walk is a position: the number of elements handed out or passed over,
// which is the storage position of the next element. Each element is copied
// from that position in the object's store as it is at that moment, so a
// reshape between two calls (from the body of the loop, say) is followed
// without notice: the walk goes on at the same position in the new storage
// order and ends at the new array's end. Nothing outside the current
// array is read, and the enumerator holds nothing of the old one.
#pragma once

#include "platform/automation.h"

class Plexum;

// A new enumerator at the start of `source`'s elements, holding a reference
// to it. *out receives the IEnumVARIANT face with one reference, or null with
// E_OUTOFMEMORY when no memory is left.
HRESULT CreateElementEnumerator(Plexum* source, IEnumVARIANT** out);
