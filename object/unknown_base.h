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
    // Runs in the final Release with the count held at 2, so that anything
    // it does with the object's own references cannot destroy it twice.
    virtual void FinalReleaseHook();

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

    InnerUnknown nonDelegatingUnknown{this};
    ULONG refCount = 1;
};
