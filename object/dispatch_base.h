// IDispatch for every automation object of the server, driven entirely by the
// type library.
//
// A class's type information (the interface form of its dual interface, so
// that ITypeInfo::Invoke calls members by function-table position) and the
// table of its members are read once, by the first call of any object of the
// class that needs them, and kept in a ClassTypeInfo that the class's
// AutomationObjectInfo record points to, until module detach
// (ReleaseClassTypeInfo). The library they come from stays loaded with the
// module (ServerKeepTypeLibrary).
#pragma once

#include "object/member_table.h"
#include "object/object_info.h"
#include "object/unknown_base.h"

// What the dispatch base reads once from a class's type information. Filled
// under ServerLock and not changed after; gone only at module detach, when no
// call runs.
struct ClassTypeInfo : ServerAllocated {
    ITypeInfo* typeInfo = nullptr;   // one reference
    MemberTable members;
    // The record that points here, and the class loaded before this one.
    AutomationObjectInfo* record = nullptr;
    ClassTypeInfo* previous = nullptr;

    ClassTypeInfo() = default;
    ~ClassTypeInfo() {
        if (typeInfo) typeInfo->Release();
    }
    ClassTypeInfo(const ClassTypeInfo&) = delete;
    ClassTypeInfo& operator=(const ClassTypeInfo&) = delete;
};

// Releases the type information of every class that loaded it and empties
// the records, so that a later call loads it again. For module detach (and
// test programs that stand in for it): no call of any object may run.
void ReleaseClassTypeInfo();

class DispatchBase : public UnknownBase {
public:
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo);
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo);
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                                    LCID lcid, DISPID* rgDispId);
    // A call with more arguments than the member takes is refused here
    // (CheckArgumentCounts), before anything runs; vararg methods and the
    // members of whole VARIANTs are called here (object/vararg_call.h,
    // object/value_call.h); every other call is the type information's.
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid,
                                             WORD wFlags, DISPPARAMS* pDispParams,
                                             VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                             UINT* puArgErr);
    // S_OK for the record's interface, S_FALSE for any other.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid);
    virtual HINSTANCE ResourceModule();

protected:
    // `record` describes the object's class; the object finds its type
    // information there.
    DispatchBase(IUnknown* outer, IDispatch* primary, AutomationObjectInfo& record);
    ~DispatchBase() override = default;

    // IID_IDispatch: the primary face.
    HRESULT LookupInterface(REFIID riid, void** ppv) override;

    IDispatch* PrimaryDispatch() const { return static_cast<IDispatch*>(primaryInterface); }
    // A call of a member of `info`'s interface on `face`, this object's face
    // of that interface: Invoke's checks and calls for any dual interface
    // of the object.
    HRESULT InvokeThrough(const ClassTypeInfo& info, IDispatch* face, DISPID dispIdMember,
                          WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult,
                          EXCEPINFO* pExcepInfo, UINT* puArgErr);
    AutomationObjectInfo& record;

private:
    // The class's type information, loaded on first use; good until module
    // detach. A failure loads nothing.
    HRESULT Loaded(ClassTypeInfo** info);
};
