// Automation types and services for builds that do not run on Windows.
//
// Names, values and layouts follow the published automation ABI so that the
// engine and the object code compile unchanged against either this header or
// the real Windows headers. Only the services the engine and the members use
// are provided; anything else is deliberately absent.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Scalar types
// ---------------------------------------------------------------------------
#define STDMETHODCALLTYPE
#define STDAPICALLTYPE
#define WINAPI

// The widths are fixed because a plain long has 64 bits on most 64-bit Unix systems, while LONG,
// ULONG and DWORD must stay at 32 for the structures below to keep their layout.
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int8_t CHAR;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int32_t BOOL;
typedef float FLOAT;
typedef double DOUBLE;
typedef void* PVOID;
typedef void* LPVOID;
typedef size_t SIZE_T;
typedef DWORD LCID;
typedef LONG DISPID;

// Signed, so that a code with its top bit set is negative; SUCCEEDED and FAILED rest on that.
typedef LONG HRESULT;
typedef LONG SCODE;

// Two bytes on the usual platforms, where wchar_t often has four, so string lengths and layouts
// match the automation ABI.
typedef char16_t OLECHAR;
typedef OLECHAR WCHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;
// The same type as LPOLESTR to the compiler, so it cannot catch a plain character pointer passed
// as a BSTR. Only pointers from the SysAllocString family may go to SysFreeString or the length
// functions.
typedef OLECHAR* BSTR;
#define OLESTR(s) u##s

typedef const char* LPCSTR;
typedef char* LPSTR;

typedef USHORT VARTYPE;
typedef SHORT VARIANT_BOOL;
typedef double DATE;

// True is -1, all 16 bits set, so a bitwise not turns it into VARIANT_FALSE and back. It does not
// equal TRUE, which is 1; test against VARIANT_FALSE instead.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// ---------------------------------------------------------------------------
// Result codes
// ---------------------------------------------------------------------------
#define _HRESULT_TYPEDEF_(x) ((HRESULT)(x))
// The cast matters where long has 64 bits: 0x80004005L is then the positive number 2147500037, and
// only as a 32-bit HRESULT does it become -2147467259 and compare equal to a returned code.
#define S_OK _HRESULT_TYPEDEF_(0x00000000L)
// A success code: SUCCEEDED accepts it, so a caller that must tell it from S_OK has to compare
// directly.
#define S_FALSE _HRESULT_TYPEDEF_(0x00000001L)
#define E_NOTIMPL _HRESULT_TYPEDEF_(0x80004001L)
#define E_NOINTERFACE _HRESULT_TYPEDEF_(0x80004002L)
#define E_POINTER _HRESULT_TYPEDEF_(0x80004003L)
#define E_FAIL _HRESULT_TYPEDEF_(0x80004005L)
#define E_UNEXPECTED _HRESULT_TYPEDEF_(0x8000FFFFL)
#define E_OUTOFMEMORY _HRESULT_TYPEDEF_(0x8007000EL)
#define E_INVALIDARG _HRESULT_TYPEDEF_(0x80070057L)
#define DISP_E_UNKNOWNINTERFACE _HRESULT_TYPEDEF_(0x80020001L)
#define DISP_E_MEMBERNOTFOUND _HRESULT_TYPEDEF_(0x80020003L)
#define DISP_E_PARAMNOTFOUND _HRESULT_TYPEDEF_(0x80020004L)
#define DISP_E_TYPEMISMATCH _HRESULT_TYPEDEF_(0x80020005L)
#define DISP_E_UNKNOWNNAME _HRESULT_TYPEDEF_(0x80020006L)
#define DISP_E_BADVARTYPE _HRESULT_TYPEDEF_(0x80020008L)
#define DISP_E_EXCEPTION _HRESULT_TYPEDEF_(0x80020009L)
#define DISP_E_OVERFLOW _HRESULT_TYPEDEF_(0x8002000AL)
#define DISP_E_BADINDEX _HRESULT_TYPEDEF_(0x8002000BL)
#define DISP_E_ARRAYISLOCKED _HRESULT_TYPEDEF_(0x8002000DL)
#define DISP_E_BADPARAMCOUNT _HRESULT_TYPEDEF_(0x8002000EL)
#define CLASS_E_NOAGGREGATION _HRESULT_TYPEDEF_(0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE _HRESULT_TYPEDEF_(0x80040111L)

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// ---------------------------------------------------------------------------
// GUIDs
// ---------------------------------------------------------------------------
struct GUID {
    // The fields add up to 16 bytes without padding, exactly the prefix safearray.cpp keeps in
    // front of a descriptor, into which it copies a whole IID.
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

bool IsEqualGUID(REFGUID a, REFGUID b);
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

extern const IID IID_NULL;
extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IMalloc;

// ---------------------------------------------------------------------------
// Interfaces
// ---------------------------------------------------------------------------
struct IUnknown {
    // The declaration order fixes the virtual table, and each derived interface continues after
    // these three slots. A virtual destructor or a reordered method would shift the slots for
    // callers built against the published layout; objects end through Release instead.
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;
};

struct ITypeInfo;
struct VARIANT;
typedef VARIANT VARIANTARG;

struct DISPPARAMS {
    // Arguments are stored last first: for f(a, b), rgvarg[0] holds b and rgvarg[1] holds a. Named
    // arguments come before the positional ones, paired by index with rgdispidNamedArgs.
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)
// These are bits, not alternatives: a call that may be a method or a property read passes 0x1 |
// 0x2 = 0x3.
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

struct IDispatch : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                                    LCID lcid, DISPID* rgDispId) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                             DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                             EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};

struct IMalloc : IUnknown {
    virtual void* STDMETHODCALLTYPE Alloc(SIZE_T cb) = 0;
    virtual void* STDMETHODCALLTYPE Realloc(void* pv, SIZE_T cb) = 0;
    virtual void STDMETHODCALLTYPE Free(void* pv) = 0;
    virtual SIZE_T STDMETHODCALLTYPE GetSize(void* pv) = 0;
    virtual int STDMETHODCALLTYPE DidAlloc(void* pv) = 0;
    virtual void STDMETHODCALLTYPE HeapMinimize() = 0;
};

#define MEMCTX_TASK 1

// VariantChangeType flags
#define VARIANT_NOVALUEPROP 0x01

#define LOCALE_USER_DEFAULT ((LCID)0x0400)

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------
union CY {
    // An integer scaled by 10,000, so 1.5 is stored as 15000. Lo and Hi match the halves of int64
    // only on a little-endian machine; the sign lives in Hi.
    struct {
        ULONG Lo;
        LONG Hi;
    };
    LONGLONG int64;
};

struct DECIMAL {
    // Inside a VARIANT this field shares its bytes with vt, so storing a DECIMAL there overwrites
    // the type tag.
    USHORT wReserved;
    union {
        struct {
            // The number of decimal places, 0 to 28: 12.34 is the integer 1234 with scale 2. The
            // sign is kept apart in DECIMAL_NEG, so the 96-bit integer itself is unsigned.
            BYTE scale;
            BYTE sign;
        };
        USHORT signscale;
    };
    ULONG Hi32;
    union {
        struct {
            ULONG Lo32;
            ULONG Mid32;
        };
        ULONGLONG Lo64;
    };
};
#define DECIMAL_NEG ((BYTE)0x80)

struct SAFEARRAYBOUND {
    // SafeArrayCreate refuses counts above 0x7FFFFFFF. A lower bound of -2 with 5 elements gives
    // an upper bound of -2 + 5 - 1 = 2.
    ULONG cElements;
    LONG lLbound;
};

// Bounds are stored last dimension first, as the published layout has them.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    // While this is not zero, SafeArrayDestroy and SafeArrayDestroyDescriptor refuse with
    // DISP_E_ARRAYISLOCKED.
    ULONG cLocks;
    PVOID pvData;
    // Declared with one entry but allocated with cDims of them, so copying a SAFEARRAY by value
    // loses the rest. With three dimensions, dimension 1 is at rgsabound[2] and dimension 3 at
    // rgsabound[0].
    SAFEARRAYBOUND rgsabound[1];
};

// This flag and the next two describe where the array's memory lives, so CopyArray drops them from
// its heap-allocated copy.
#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
// The BSTR, UNKNOWN, DISPATCH and VARIANT flags decide whether SafeArrayDestroy releases the
// elements and how; without one of them the storage is freed as plain bytes.
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800
// This flag and the next tell what the 16 bytes before the descriptor hold: a whole IID, or the
// element type in the last four bytes. SafeArrayCreate sets one or the other.
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
#define FADF_CREATEVECTOR 0x2000

enum VARENUM {
    // Must stay zero: array storage is allocated zeroed, and each VARIANT element counts as empty
    // from the start because of it.
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    // Combined with an element type: an array of VT_I4 is 0x2000 | 3 = 0x2003, and masking with
    // VT_TYPEMASK gives 3 back.
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0xfff
};

struct VARIANT {
    union {
        struct {
            // Names the union member that is valid; reading another one reinterprets the same
            // bytes.
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            union {
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                FLOAT fltVal;
                DOUBLE dblVal;
                VARIANT_BOOL boolVal;
                SCODE scode;
                CY cyVal;
                DATE date;
                BSTR bstrVal;
                IUnknown* punkVal;
                IDispatch* pdispVal;
                SAFEARRAY* parray;
                // The pointer members from here on serve VT_BYREF values and refer to storage the
                // VARIANT does not own.
                BYTE* pbVal;
                SHORT* piVal;
                LONG* plVal;
                LONGLONG* pllVal;
                FLOAT* pfltVal;
                DOUBLE* pdblVal;
                VARIANT_BOOL* pboolVal;
                SCODE* pscode;
                CY* pcyVal;
                DATE* pdate;
                BSTR* pbstrVal;
                IUnknown** ppunkVal;
                IDispatch** ppdispVal;
                SAFEARRAY** pparray;
                VARIANT* pvarVal;
                PVOID byref;
                CHAR cVal;
                USHORT uiVal;
                ULONG ulVal;
                ULONGLONG ullVal;
                INT intVal;
                UINT uintVal;
                DECIMAL* pdecVal;
                CHAR* pcVal;
                USHORT* puiVal;
                ULONG* pulVal;
                ULONGLONG* pullVal;
                INT* pintVal;
                UINT* puintVal;
                // Two pointers make this the widest payload on 64-bit targets, where a VARIANT
                // takes 24 bytes instead of 16.
                struct {
                    PVOID pvRecord;
                    void* pRecInfo;
                };
            };
        };
        // Covers the tag as well as the payload, so assign decVal first and set vt to VT_DECIMAL
        // afterwards.
        DECIMAL decVal;
    };
};

#define V_VT(X) ((X)->vt)
// Yields the masked bit, 0x4000 or 0, so use it as a condition and do not compare it with TRUE.
#define V_ISBYREF(X) (V_VT(X) & VT_BYREF)
#define V_ISARRAY(X) (V_VT(X) & VT_ARRAY)
// Selects the member without looking at vt; the caller must have checked the type.
#define V_UNION(X, Y) ((X)->Y)
#define V_UI1(X) V_UNION(X, bVal)
#define V_I1(X) V_UNION(X, cVal)
#define V_I2(X) V_UNION(X, iVal)
#define V_UI2(X) V_UNION(X, uiVal)
#define V_I4(X) V_UNION(X, lVal)
#define V_I4REF(X) V_UNION(X, plVal)
#define V_UI4(X) V_UNION(X, ulVal)
#define V_I8(X) V_UNION(X, llVal)
#define V_UI8(X) V_UNION(X, ullVal)
#define V_INT(X) V_UNION(X, intVal)
#define V_UINT(X) V_UNION(X, uintVal)
#define V_R4(X) V_UNION(X, fltVal)
#define V_R8(X) V_UNION(X, dblVal)
#define V_CY(X) V_UNION(X, cyVal)
#define V_DATE(X) V_UNION(X, date)
#define V_BSTR(X) V_UNION(X, bstrVal)
#define V_BSTRREF(X) V_UNION(X, pbstrVal)
#define V_DISPATCH(X) V_UNION(X, pdispVal)
#define V_ERROR(X) V_UNION(X, scode)
#define V_BOOL(X) V_UNION(X, boolVal)
#define V_UNKNOWN(X) V_UNION(X, punkVal)
#define V_UNKNOWNREF(X) V_UNION(X, ppunkVal)
#define V_ARRAY(X) V_UNION(X, parray)
#define V_ARRAYREF(X) V_UNION(X, pparray)
#define V_VARIANTREF(X) V_UNION(X, pvarVal)
#define V_BYREF(X) V_UNION(X, byref)
#define V_DECIMAL(X) ((X)->decVal)

// ---------------------------------------------------------------------------
// Services
// ---------------------------------------------------------------------------
// Strings
BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
// Array destruction passes null elements here too, so null has to be accepted.
void SysFreeString(BSTR bstrString);
UINT SysStringLen(BSTR pbstr);
// Counts bytes where SysStringLen counts characters: "abc" gives 6 here and 3 there.
UINT SysStringByteLen(BSTR bstr);

// Variants
void VariantInit(VARIANTARG* pvarg);
HRESULT VariantClear(VARIANTARG* pvarg);
// The destination must already be a valid VARIANT, since its old value is cleared first;
// SafeArrayGetElement passes its caller's buffer straight here for VARIANT arrays.
HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc);
HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc);
HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt);

// Safe arrays
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
// Releases the elements first, then the storage, then the descriptor, whose features and bounds
// the first step still reads. Null succeeds.
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
// nDim counts from 1. An empty dimension with lower bound 0 reports -1, so a loop from lower to
// upper bound runs zero times.
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
// Counts up to 0xFFFF and then fails with E_UNEXPECTED; each success needs its own
// SafeArrayUnlock.
HRESULT SafeArrayLock(SAFEARRAY* psa);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
// Dimension 1 varies fastest: with 3 elements from 0 and 4 from 1, the indices (2, 3) reach
// element 2 + (3 - 1) * 3 = 8. The caller owns the copied string, reference or VARIANT, and a null
// string arrives as an empty one.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// Success leaves the array locked until SafeArrayUnaccessData; failure leaves *ppvData untouched.
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
// A descriptor without storage: the caller sets the bounds and pvData, and
// destroying the descriptor leaves the storage and its elements alone.
HRESULT SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut);
// Frees the descriptor only, so the caller must still hold pvData by other means. Null succeeds,
// and a locked descriptor is refused.
HRESULT SafeArrayDestroyDescriptor(SAFEARRAY* psa);

// Task allocator
HRESULT CoGetMalloc(DWORD dwMemContext, IMalloc** ppMalloc);
void* CoTaskMemAlloc(SIZE_T cb);
void CoTaskMemFree(void* pv);
