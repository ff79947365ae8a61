// Text sort keys from the platform's own locale service.
#include "platform/text_order.h"

namespace platform {

HRESULT TextSortKey(const OLECHAR* text, UINT length, BYTE* key, UINT capacity, UINT* size) {
    if (!size || (length && !text)) return E_POINTER;
    // The service refuses an empty source; the empty text orders first.
    if (length == 0) {
        *size = 0;
        return S_OK;
    }
    const DWORD flags = LCMAP_SORTKEY | NORM_IGNORECASE;
    const int source = static_cast<int>(length);
    if (capacity) {
        const int written = LCMapStringW(LOCALE_USER_DEFAULT, flags, text, source,
                                         reinterpret_cast<LPWSTR>(key), static_cast<int>(capacity));
        if (written > 0) {
            *size = static_cast<UINT>(written);
            return S_OK;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return HRESULT_FROM_WIN32(GetLastError());
    }
    const int needed = LCMapStringW(LOCALE_USER_DEFAULT, flags, text, source, nullptr, 0);
    if (needed <= 0) return HRESULT_FROM_WIN32(GetLastError());
    *size = static_cast<UINT>(needed);
    return S_FALSE;
}

}  // namespace platform
