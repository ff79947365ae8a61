// Identity, reference counting and aggregation for every automation object of
// the server.
//
// An object has a non-delegating unknown, its own QueryInterface, AddRef and
// Release, which are never passed on, and a controlling unknown to which every
// IUnknown call on any other face goes: the outer object's unknown when the
// object is aggregated, else its own non-delegating unknown. The reference
// count is plain arithmetic: an object is entered only by the thread of its
// apartment.
#pragma once

#include "object/module.h"
#include "platform/automation.h"

class UnknownBase : public ServerAllocated {
public:
    UnknownBase(const UnknownBase&) = delete;
    UnknownBase& operator=(const UnknownBase&) = delete;

    // The object's own unknown, its identity when it is not aggregated.
    IUnknown* NonDelegatingUnknown() { return &nonDelegatingUnknown; }

protected:
    // `primary` is the object's primary face. The outer unknown, when given,
    // gets no reference: the outer object owns this one, not the reverse.
    UnknownBase(IUnknown* outer, IUnknown* primary);
    // Deleting destruction runs through this; it gives back the object's
    // count in ServerUsageCount.
    virtual ~UnknownBase();

    // Answers every IID but IID_IUnknown for the non-delegating unknown. The
    // base knows no interface: null and E_NOINTERFACE.
    virtual HRESULT LookupInterface(REFIID riid, void** ppv);
    // Runs in the final Release while the object is still alive and counted
    // (the count held at 1, the reference being released): it lets go of
    // what can run client code (elements, other objects), and that code may
    // call the object and take references to it. Answers whether it let go
    // of anything; the base calls it again until it has nothing left to let
    // go of, or a reference was taken, which keeps the object as the hook
    // left it until that reference goes. The base's hook has nothing.
    virtual bool FinalReleaseHook();

    // The "death grip": a reference to the object for the rest of a call
    // that may run client code (a release of a value, an index's default
    // property), so that this code may drop every other reference and the
    // object goes only when the call returns. Through the controlling
    // unknown: an aggregated object lives as long as its outer one.
    class CallGrip {
    public:
        explicit CallGrip(UnknownBase& object) : object_(object) { object_.GripAddRef(); }
        ~CallGrip() { object_.GripRelease(); }
        CallGrip(const CallGrip&) = delete;
        CallGrip& operator=(const CallGrip&) = delete;

    private:
        UnknownBase& object_;
    };
    CallGrip Grip() { return CallGrip(*this); }

    // The IUnknown members of every face but the non-delegating unknown.
    HRESULT ControllingQueryInterface(REFIID riid, void** ppv) {
        return controllingUnknown->QueryInterface(riid, ppv);
    }
    ULONG ControllingAddRef() { return controllingUnknown->AddRef(); }
    ULONG ControllingRelease() { return controllingUnknown->Release(); }

    IUnknown* controllingUnknown;   // no reference held
    IUnknown* primaryInterface;     // no reference held

private:
    class InnerUnknown final : public IUnknown {
    public:
        explicit InnerUnknown(UnknownBase* owner) : owner_(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
            return owner_->InnerQueryInterface(riid, ppv);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return owner_->InnerAddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return owner_->InnerRelease(); }

    private:
        UnknownBase* owner_;
    };

    HRESULT InnerQueryInterface(REFIID riid, void** ppv);
    ULONG InnerAddRef() { return ++refCount; }
    ULONG InnerRelease();
    // A grip on an object that is not aggregated counts directly, without
    // two calls through function tables on every member call.
    bool Aggregated() const { return controllingUnknown != &nonDelegatingUnknown; }
    void GripAddRef() {
        if (Aggregated())
            ControllingAddRef();
        else
            ++refCount;
    }
    void GripRelease() {
        if (Aggregated())
            ControllingRelease();
        else if (refCount != 1)
            --refCount;
        else
            InnerRelease();   // the call's code dropped every other reference
    }

    InnerUnknown nonDelegatingUnknown{this};
    ULONG refCount = 1;
};
