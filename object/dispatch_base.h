// IDispatch for the server's automation object, driven entirely by the type
// library.
//
// The type information of each interface (the interface form of the dual
// interface, so that ITypeInfo::Invoke calls members by function-table
// position) and the table of its members come from the one cache of
// object/type_info_cache.h: read once, by the first call of any object that
// needs them, and kept until module detach.
#pragma once

#include "object/type_info_cache.h"
#include "object/unknown_base.h"

// One interface of the object and the face that implements it.
struct DispatchFace {
    Interface which;
    IDispatch* face;
};

class DispatchBase : public UnknownBase {
public:
    // The IDispatch members of the object: the type information of the
    // primary face, the names of every face's interface (the primary's
    // first), and each call routed to the face whose interface's member
    // table has its identifier (the primary's, unless only another's has
    // it).
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo);
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo);
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                                    LCID lcid, DISPID* rgDispId);
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid,
                                             WORD wFlags, DISPPARAMS* pDispParams,
                                             VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                             UINT* puArgErr);

protected:
    // `primary` implements `primaryInterface`; `second`, when given, another
    // dual interface of the same object, whose identifiers are none of the
    // primary's.
    DispatchBase(IUnknown* outer, IDispatch* primary, Interface primaryInterface,
                 DispatchFace second = {Interface::Plexum, nullptr});
    ~DispatchBase() override = default;

    // IID_IDispatch: the primary face.
    HRESULT LookupInterface(REFIID riid, void** ppv) override;

    IDispatch* PrimaryDispatch() const { return static_cast<IDispatch*>(primaryInterface); }
    // GetTypeInfo's answer for any interface of the object.
    static HRESULT TypeInfoOf(Interface which, UINT iTInfo, ITypeInfo** ppTInfo);

private:
    // The face whose interface answers a call of `id`, with its type
    // information.
    HRESULT RouteOf(DISPID id, const InterfaceTypeInfo** info, IDispatch** face) const;
    // A call of a member of `info`'s interface on `face`. A call with more
    // arguments than the member takes is refused here (CheckArgumentCounts),
    // before anything runs; vararg methods and the members of whole VARIANTs
    // are called here (object/vararg_call.h, object/value_call.h); every
    // other call is the type information's.
    static HRESULT InvokeThrough(const InterfaceTypeInfo& info, IDispatch* face,
                                 DISPID dispIdMember, WORD wFlags, DISPPARAMS* pDispParams,
                                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr);

    const Interface primary_;
    const DispatchFace second_;
};
