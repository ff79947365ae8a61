// The Plexum COM object: the IPlexum face, the identity and IDispatch of its
// bases, and the members, which live in PlexumMembers.
#pragma once

#include "object/dispatch_base.h"
#include "object/guids.h"
#include "object/object_info.h"
#include "object/plexum_members.h"
#include "plexum_arrays_h.h"

// The create function of the Plexum entry of the ObjectTable.
IUnknown* CreatePlexum(IUnknown* outer);
// The class's record, which the ObjectTable lists (object/plexum.cpp).
extern AutomationObjectInfo PlexumObjectInfo;

class Plexum final : public IPlexum, public DispatchBase {
public:
    static Plexum* FromIPlexum(IPlexum* face) { return static_cast<Plexum*>(face); }

    // IUnknown of the IPlexum face: always the controlling unknown's.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return ControllingQueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ControllingAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return ControllingRelease(); }

    // IDispatch of the IPlexum face: the dispatch base's.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override {
        return DispatchBase::GetTypeInfoCount(pctinfo);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {
        return DispatchBase::GetTypeInfo(iTInfo, lcid, ppTInfo);
    }
    // Names of IPlexum first, then of IPlexumArrays2 and IPlexumArrays (the
    // second library's interfaces), whose identifiers are none of IPlexum's.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                            LCID lcid, DISPID* rgDispId) override {
        return DispatchBase::GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId);
    }
    // Checks the pointers of the call, and holds the object for its
    // duration: converting an argument can run client code. Each identifier
    // goes to the interface whose member table has it: IPlexum's, else
    // IPlexumArrays2's (which holds IPlexumArrays' members too).
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                     EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

    // The members, in the order of the interface. Each that may release a
    // value (the caller's old one or an element) holds the object while it
    // runs: the code a release runs may drop every other reference.
    HRESULT STDMETHODCALLTYPE get_Count(short nDim, LONG* pCount) override {
        return members.get_Count(nDim, pCount);
    }
    HRESULT STDMETHODCALLTYPE get_LowerBound(short nDim, LONG* pLower) override {
        return members.get_LowerBound(nDim, pLower);
    }
    HRESULT STDMETHODCALLTYPE get_UpperBound(short nDim, LONG* pUpper) override {
        return members.get_UpperBound(nDim, pUpper);
    }
    // Value passes the caller's arguments on by address (plexum.cpp).
    HRESULT STDMETHODCALLTYPE get_Value(LONG Index1, VARIANT index2, VARIANT index3,
                                        VARIANT index4, VARIANT index5, VARIANT index6,
                                        VARIANT index7, VARIANT index8, VARIANT index9,
                                        VARIANT index10, VARIANT* pVar) override;
    HRESULT STDMETHODCALLTYPE put_Value(LONG Index1, VARIANT index2, VARIANT index3,
                                        VARIANT index4, VARIANT index5, VARIANT index6,
                                        VARIANT index7, VARIANT index8, VARIANT index9,
                                        VARIANT index10, VARIANT newValue) override;
    HRESULT STDMETHODCALLTYPE get_DataSource(IDispatch** ppDisp) override;
    void STDMETHODCALLTYPE AboutBox() override { members.AboutBox(); }
    void STDMETHODCALLTYPE Clear() override {
        const CallGrip grip = Grip();
        members.Clear();
    }
    HRESULT STDMETHODCALLTYPE Set(VARIANT var, SAFEARRAY** ppIndices) override {
        const CallGrip grip = Grip();
        return members.Set(var, ppIndices);
    }
    HRESULT STDMETHODCALLTYPE Get(VARIANT* pVar, SAFEARRAY** ppIndices) override {
        const CallGrip grip = Grip();
        return members.Get(pVar, ppIndices);
    }
    HRESULT STDMETHODCALLTYPE ReDim(SAFEARRAY** ppIndices) override {
        const CallGrip grip = Grip();
        return members.ReDim(ppIndices);
    }
    HRESULT STDMETHODCALLTYPE Insert(short nDim, LONG index) override {
        const CallGrip grip = Grip();
        return members.Insert(nDim, index);
    }
    HRESULT STDMETHODCALLTYPE Delete(short nDim, LONG index) override {
        const CallGrip grip = Grip();
        return members.Delete(nDim, index);
    }
    HRESULT STDMETHODCALLTYPE InsertDim(short nDim, LONG LowerBound, LONG UpperBound) override {
        const CallGrip grip = Grip();
        return members.InsertDim(nDim, LowerBound, UpperBound);
    }
    HRESULT STDMETHODCALLTYPE DeleteDim(short nDim) override {
        const CallGrip grip = Grip();
        return members.DeleteDim(nDim);
    }
    HRESULT STDMETHODCALLTYPE get_AutoReDim(VARIANT_BOOL* bVal) override {
        return members.get_AutoReDim(bVal);
    }
    HRESULT STDMETHODCALLTYPE put_AutoReDim(VARIANT_BOOL newValue) override {
        return members.put_AutoReDim(newValue);
    }

    // The dimension count of the array, 0 without one: the one part of the
    // shape the interface does not tell (a missing dimension and an empty
    // one both count 0 elements).
    UINT DimensionCount() const;
    // What the element enumerator walks: the count of elements in storage
    // order and a copy of the one at a storage position.
    size_t ElementCount() const { return members.ElementCount(); }
    HRESULT CopyElementAt(size_t position, VARIANT* out) { return members.CopyAt(position, out); }

private:
    friend IUnknown* CreatePlexum(IUnknown* outer);

    explicit Plexum(IUnknown* outer);
    // The final release has let go of the store; then the bases' parts go.
    ~Plexum() override = default;
    // The store goes while the count still holds the object: a release that
    // calls back (a Class_Terminate) finds an object without array, and one
    // that takes a reference keeps it so.
    bool FinalReleaseHook() override { return members.ReleaseStore(); }

    // IID_IPlexum: the IPlexum face; IID_IPlexumArrays and IID_IPlexumArrays2:
    // the arrays face; IID_IDispatch and the rest: the bases'.
    HRESULT LookupInterface(REFIID riid, void** ppv) override;
    // DISPID_NEWENUM: a new element enumerator, asked for as a method or a
    // property read without arguments.
    HRESULT InvokeNewEnum(WORD wFlags, DISPPARAMS* pDispParams, VARIANT* pVarResult);

    // The IPlexumArrays2 face, which is the IPlexumArrays face too (the
    // derived interface begins with the base's slots): a function table of
    // its own over the same object, whose IUnknown is the controlling
    // unknown's and whose IDispatch is the object's but for the type
    // information it answers (IPlexumArrays2's).
    class Arrays final : public IPlexumArrays2 {
    public:
        explicit Arrays(Plexum* owner) : owner_(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
            return owner_->QueryInterface(riid, ppv);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return owner_->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return owner_->Release(); }
        HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override;
        HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
        HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames,
                                                LCID lcid, DISPID* rgDispId) override {
            return owner_->GetIDsOfNames(riid, rgszNames, cNames, lcid, rgDispId);
        }
        HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                         DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                         EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
            return owner_->Invoke(dispIdMember, riid, lcid, wFlags, pDispParams, pVarResult,
                                  pExcepInfo, puArgErr);
        }
        HRESULT STDMETHODCALLTYPE get_ToArray(VARIANT* pArray) override;
        HRESULT STDMETHODCALLTYPE FromArray(VARIANT source) override;
        HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** ppEnum) override;
        // IPlexumArrays2 (object/plexum_arrays2.cpp).
        HRESULT STDMETHODCALLTYPE Sort(VARIANT nDim, VARIANT keys, VARIANT descending,
                                       VARIANT compare) override;
        HRESULT STDMETHODCALLTYPE Find(VARIANT value, VARIANT nDim, VARIANT key, VARIANT compare,
                                       VARIANT* pIndex) override;
        HRESULT STDMETHODCALLTYPE Search(VARIANT value, VARIANT nDim, VARIANT key, VARIANT compare,
                                         LONG* pIndex) override;
        HRESULT STDMETHODCALLTYPE Reverse(VARIANT nDim) override;
        HRESULT STDMETHODCALLTYPE Transpose(VARIANT dim1, VARIANT dim2) override;
        HRESULT STDMETHODCALLTYPE Slice(SHORT nDim, LONG first, LONG last, VARIANT* pArray) override;
        HRESULT STDMETHODCALLTYPE InsertRange(SHORT nDim, LONG index, LONG count) override;
        HRESULT STDMETHODCALLTYPE DeleteRange(SHORT nDim, LONG index, LONG count) override;

    private:
        Plexum* owner_;
    };


    PlexumMembers members;   // the store and the AutoReDim setting
    Arrays arrays{this};
};
