// IDispatch for every automation object of the server, driven entirely by the
// type library.
//
// The type information of an object's dual interface (its interface form, so
// that ITypeInfo::Invoke calls members by function-table position) is loaded
// once per class and cached in the class's AutomationObjectInfo record under
// ServerLock. The object whose call filled the cache is its holder; the cache
// is released when the holder goes, and the next call of any object of the
// class loads it again. The library it came from stays loaded with the
// module (ServerKeepTypeLibrary), so loading it again finds it alive.
#pragma once

#include "object/object_info.h"
#include "object/unknown_base.h"

class DispatchBase : public UnknownBase {
public:
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo);
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo);
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                                    LCID lcid, DISPID* rgDispId);
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid,
                                             WORD wFlags, DISPPARAMS* pDispParams,
                                             VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                             UINT* puArgErr);
    // S_OK for the record's interface, S_FALSE for any other.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid);
    virtual HINSTANCE ResourceModule();

    bool HoldsTypeInfo() const { return holdsTypeInfo; }

protected:
    // `record` describes the object's class; the object finds its cache there.
    DispatchBase(IUnknown* outer, IDispatch* primary, AutomationObjectInfo& record);
    ~DispatchBase() override;

    // IID_IDispatch: the primary face.
    HRESULT LookupInterface(REFIID riid, void** ppv) override;

    IDispatch* PrimaryDispatch() const { return static_cast<IDispatch*>(primaryInterface); }
    AutomationObjectInfo& record;
    bool holdsTypeInfo = false;

private:
    HRESULT LoadTypeInfo();
};
