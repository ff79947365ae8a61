// A Plexum in a few lines: dimension a grid, fill it, re-dimension it and
// watch every value keep its row and column.
#include <cstdio>
#include <string>

#include "object/plexum_members.h"
#include "platform/raii.h"

namespace {

using platform::unique_safearray;
using platform::unique_variant;

VARIANT Long(LONG value) {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = value;
    return v;
}

// Automation marks an optional argument as left out with VT_ERROR and this code; VT_EMPTY would be
// an actual value.
VARIANT Omitted() {
    VARIANT v;
    VariantInit(&v);
    V_VT(&v) = VT_ERROR;
    V_ERROR(&v) = DISP_E_PARAMNOTFOUND;
    return v;
}

// The caller owns the returned BSTR. Each char is widened on its own, which suits ASCII such as
// "2,3"; text past 63 characters is cut.
VARIANT Text(const std::string& text) {
    VARIANT v;
    VariantInit(&v);
    OLECHAR wide[64];
    UINT n = 0;
    for (; n < text.size() && n < 63; ++n) wide[n] = static_cast<OLECHAR>(text[n]);
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocStringLen(wide, n);
    return v;
}

// Anything but a string, an empty cell included, gives ".". A null BSTR has length 0, so it gives
// an empty text.
std::string TextOf(const VARIANT& v) {
    if (V_VT(&v) != VT_BSTR) return ".";
    std::string out;
    for (UINT i = 0; i < SysStringLen(V_BSTR(&v)); ++i) out.push_back(static_cast<char>(V_BSTR(&v)[i]));
    return out;
}

// The bound pairs of ReDim, as a late-bound caller's parameter list arrives.
HRESULT ReDim(PlexumMembers& grid, LONG rowLower, LONG rowUpper, LONG colLower, LONG colUpper) {
    // Lower comes before upper, the first dimension first: rows 0..4 and columns 2..5 become 0, 4,
    // 2, 5.
    const LONG bounds[4] = {rowLower, rowUpper, colLower, colUpper};
    unique_safearray pairs(SafeArrayCreateVector(VT_VARIANT, 0, 4));
    if (!pairs) return E_OUTOFMEMORY;
    VARIANT* values = nullptr;
    const HRESULT hr = SafeArrayAccessData(pairs.get(), reinterpret_cast<void**>(&values));
    if (FAILED(hr)) return hr;
    for (LONG i = 0; i < 4; ++i) values[i] = Long(bounds[i]);  // numbers: nothing to own
    // Ends the lock that SafeArrayAccessData took, so the list is unlocked when the grid receives
    // it.
    SafeArrayUnaccessData(pairs.get());
    SAFEARRAY* list = pairs.get();
    return grid.ReDim(&list);
}

// A non-null `in` writes the cell and `out` goes unused; a null `in` reads into `out`. The row is
// a plain LONG, the column a VARIANT, and the eight further indices are passed as omitted.
HRESULT Cell(PlexumMembers& grid, LONG row, LONG col, VARIANT* out, const VARIANT* in) {
    VARIANT o = Omitted();
    VARIANT c = Long(col);
    return in ? grid.put_Value(row, c, o, o, o, o, o, o, o, o, *in)
              : grid.get_Value(row, c, o, o, o, o, o, o, o, o, out);
}

// Asks the grid for its bounds, so one function prints either shape. A failure to get a bound is
// answered as DISP_E_BADINDEX, whatever its own code was.
HRESULT Print(PlexumMembers& grid, const char* title) {
    LONG rowLower = 0, rowUpper = 0, colLower = 0, colUpper = 0;
    if (FAILED(grid.get_LowerBound(1, &rowLower)) || FAILED(grid.get_UpperBound(1, &rowUpper)) ||
        FAILED(grid.get_LowerBound(2, &colLower)) || FAILED(grid.get_UpperBound(2, &colUpper))) {
        return DISP_E_BADINDEX;
    }
    std::printf("%s: rows %ld..%ld, columns %ld..%ld\n", title, static_cast<long>(rowLower),
                static_cast<long>(rowUpper), static_cast<long>(colLower), static_cast<long>(colUpper));
    // Six blanks, the width of the row labels, keep the column numbers above their cells.
    std::printf("      ");
    for (LONG c = colLower; c <= colUpper; ++c) std::printf("%6ld", static_cast<long>(c));
    std::printf("\n");
    for (LONG r = rowLower; r <= rowUpper; ++r) {
        std::printf("%6ld", static_cast<long>(r));
        for (LONG c = colLower; c <= colUpper; ++c) {
            unique_variant value;
            HRESULT hr = Cell(grid, r, c, value.get(), nullptr);
            if (FAILED(hr)) return hr;
            // The temporary string lives until the printf call ends, so its c_str() stays valid.
            std::printf("%6s", TextOf(*value.get()).c_str());
        }
        std::printf("\n");
    }
    std::printf("\n");
    return S_OK;
}

int Fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "grid_example: %s failed: 0x%08lX\n", what, static_cast<unsigned long>(hr));
    return 1;
}

}  // namespace

int main() {
    PlexumMembers grid;
    HRESULT hr = ReDim(grid, 1, 3, 1, 4);
    if (FAILED(hr)) return Fail("ReDim 1..3 x 1..4", hr);

    for (LONG r = 1; r <= 3; ++r) {
        for (LONG c = 1; c <= 4; ++c) {
            unique_variant text;
            *text.get() = Text(std::to_string(r) + "," + std::to_string(c));
            hr = Cell(grid, r, c, nullptr, text.get());
            if (FAILED(hr)) return Fail("writing a cell", hr);
        }
    }
    hr = Print(grid, "Before");
    if (FAILED(hr)) return Fail("printing", hr);

    // Rows 0..4 and columns 2..5: rows 1..3 and columns 2..4 keep their
    // values, column 1 is released, the new cells are empty.
    hr = ReDim(grid, 0, 4, 2, 5);
    if (FAILED(hr)) return Fail("ReDim 0..4 x 2..5", hr);
    // The new grid has 5 * 4 = 20 cells: 9 still show their text, "1,2" to "3,4", and the other 11
    // print as dots.
    hr = Print(grid, "After ReDim");
    if (FAILED(hr)) return Fail("printing", hr);
    return 0;
}
