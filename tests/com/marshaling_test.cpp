// Objects of the registered server used from two apartments: a Plexum made
// in one single-threaded apartment is marshaled into a second, and both call
// it in turns, late-bound through IDispatch or early-bound through IPlexum
// (which the platform's type-library marshaler carries, described by the
// registered library).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "object/guids.h"
#include "platform/raii.h"
#include "stress/member_calls.h"

namespace {

using testing_support::I4;
using member_calls::Call;
using member_calls::Missing;
using platform::com_ptr;
using platform::unique_variant;

constexpr int Calls = 1000;

// Element (1, 1) written and read back `Calls` times through `d`, with
// values of its own; the first failure.
HRESULT LateBoundCalls(IDispatch* d, LONG base) {
    for (LONG k = 0; k < Calls / 2; ++k) {
        HRESULT hr = Call(d, L"Value", DISPATCH_PROPERTYPUT, {I4(1), I4(1), I4(base + k)});
        if (FAILED(hr)) return hr;
        unique_variant v;
        hr = Call(d, L"Value", DISPATCH_PROPERTYGET, {I4(1), I4(1)}, v.put());
        if (FAILED(hr)) return hr;
        if (V_VT(v.get()) != VT_I4 || V_I4(v.get()) != base + k) return E_UNEXPECTED;
    }
    return S_OK;
}

HRESULT EarlyBoundCalls(IPlexum* p, LONG base) {
    const VARIANT m = Missing();
    for (LONG k = 0; k < Calls / 2; ++k) {
        HRESULT hr = p->put_Value(1, I4(1), m, m, m, m, m, m, m, m, I4(base + k));
        if (FAILED(hr)) return hr;
        unique_variant v;
        hr = p->get_Value(1, I4(1), m, m, m, m, m, m, m, m, v.put());
        if (FAILED(hr)) return hr;
        if (V_VT(v.get()) != VT_I4 || V_I4(v.get()) != base + k) return E_UNEXPECTED;
    }
    return S_OK;
}

// `riid` of `object` marshaled into a second apartment on a thread of its
// own, which runs `remote` on the proxy, while this apartment runs `local`
// on the object and serves the second one's calls.
struct TwoApartments {
    HRESULT marshaled = E_FAIL;
    HRESULT remote = E_FAIL;
    HRESULT local = E_FAIL;
};

template <class Remote, class Local>
TwoApartments InTwoApartments(IUnknown* object, REFIID riid, Remote remote, Local local) {
    TwoApartments r;
    IStream* stream = nullptr;
    r.marshaled = CoMarshalInterThreadInterfaceInStream(riid, object, &stream);
    if (FAILED(r.marshaled)) return r;
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        r.remote = CoInitialize(nullptr);
        if (SUCCEEDED(r.remote)) {
            com_ptr<IUnknown> proxy;
            r.remote = CoGetInterfaceAndReleaseStream(stream, riid, proxy.put_void());
            if (SUCCEEDED(r.remote)) r.remote = remote(proxy.get());
            proxy.reset();
            CoUninitialize();
        }
        SetEvent(done);
    });
    r.local = local();
    while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    other.join();
    CloseHandle(done);
    return r;
}

class Marshaling : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Plexum, nullptr, CLSCTX_INPROC_SERVER, IID_IPlexum,
                                         plexum.put_void()))
            << "the class is registered";
        SAFEARRAY* bounds = SafeArrayCreateVector(VT_VARIANT, 0, 4);
        for (LONG i = 0; i < 4; ++i) {
            VARIANT v = I4(1);
            SafeArrayPutElement(bounds, &i, &v);
        }
        ASSERT_EQ(S_OK, plexum->ReDim(&bounds));
        SafeArrayDestroy(bounds);
    }
    void TearDown() override {
        plexum.reset();
        CoUninitialize();
    }
    com_ptr<IPlexum> plexum;
};

TEST_F(Marshaling, DispatchCalledFromTwoApartments) {
    const TwoApartments r = InTwoApartments(
        plexum.get(), IID_IDispatch,
        [](IUnknown* proxy) {
            com_ptr<IDispatch> d;
            const HRESULT hr = proxy->QueryInterface(IID_IDispatch, d.put_void());
            return FAILED(hr) ? hr : LateBoundCalls(d.get(), 100000);
        },
        [&] { return LateBoundCalls(plexum.get(), 0); });
    EXPECT_EQ(S_OK, r.marshaled);
    EXPECT_EQ(S_OK, r.remote);
    EXPECT_EQ(S_OK, r.local);
}

// The type-library marshaler finds the library of IPlexum through the
// registry for the neutral locale; a lookup for any locale falls back to it.
TEST_F(Marshaling, TheRegisteredLibraryIsFoundForEveryLocale) {
    for (LCID locale : {LCID(0), LCID(0x409), LCID(0x407), LCID(0x411), LCID(0x419)}) {
        BSTR path = nullptr;
        EXPECT_EQ(S_OK, QueryPathOfRegTypeLib(LIBID_PlexumObject, 1, 0, locale, &path))
            << "locale 0x" << std::hex << locale;
        const std::wstring found(path ? path : L"", path ? SysStringLen(path) : 0);
        SysFreeString(path);
        const wchar_t* module = sizeof(void*) == 8 ? L"Plexum64.dll" : L"Plexum32.dll";
        EXPECT_NE(std::wstring::npos, found.find(module)) << "locale 0x" << std::hex << locale;
    }
}

// With the library found, Wine's type-library marshaler still refuses
// IPlexum (E_NOTIMPL): it describes no member that returns nothing, and
// AboutBox and Clear return nothing. Where the marshaler takes the interface,
// both apartments call the object early-bound.
TEST_F(Marshaling, PlexumCalledFromTwoApartments) {
    IStream* probe = nullptr;
    const HRESULT marshaled = CoMarshalInterThreadInterfaceInStream(IID_IPlexum, plexum.get(), &probe);
    if (SUCCEEDED(marshaled)) {
        CoReleaseMarshalData(probe);
        probe->Release();
    } else {
        ASSERT_EQ(E_NOTIMPL, marshaled) << "anything else means the library was not found";
        GTEST_SKIP() << "Wine's type-library marshaler: no member that returns nothing";
    }
    const TwoApartments r = InTwoApartments(
        plexum.get(), IID_IPlexum,
        [](IUnknown* proxy) {
            com_ptr<IPlexum> p;
            const HRESULT hr = proxy->QueryInterface(IID_IPlexum, p.put_void());
            return FAILED(hr) ? hr : EarlyBoundCalls(p.get(), 100000);
        },
        [&] { return EarlyBoundCalls(plexum.get(), 0); });
    EXPECT_EQ(S_OK, r.marshaled);
    EXPECT_EQ(S_OK, r.remote);
    EXPECT_EQ(S_OK, r.local);
}

}  // namespace
