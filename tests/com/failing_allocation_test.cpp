// Calls through every door of the object while allocations fail: C++'s
// operator new of this program (which the object code is linked into) throws
// std::bad_alloc, and the platform's task allocator, which serves safe
// arrays, strings and variant copies, answers null (a malloc spy refuses each
// allocation). Every call answers an HRESULT, no exception leaves it, and a
// call refused for want of memory leaves the object as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "server_environment.h"
#include "support/late_bound.h"
#include "support/variants.h"

namespace {

std::atomic<bool> FailNew{false};

}  // namespace

// This program's C++ allocation, failing on demand.
void* operator new(std::size_t size) {
    if (FailNew.load()) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (FailNew.load()) return nullptr;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept {
    return operator new(size, t);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace com_testing;
using namespace testing_support;

// Refuses every task-allocator allocation while `failing` is set.
class FailingSpy final : public IMallocSpy {
public:
    std::atomic<bool> failing{false};

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy)) {
            *ppv = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T cb) override { return failing ? 0 : cb; }
    void* STDMETHODCALLTYPE PostAlloc(void* p) override { return p; }
    void* STDMETHODCALLTYPE PreFree(void* p, BOOL) override { return p; }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void* p, SIZE_T cb, void** request, BOOL) override {
        *request = p;
        return failing ? 0 : cb;
    }
    void* STDMETHODCALLTYPE PostRealloc(void* p, BOOL) override { return p; }
    void* STDMETHODCALLTYPE PreGetSize(void* p, BOOL) override { return p; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T cb, BOOL) override { return cb; }
    void* STDMETHODCALLTYPE PreDidAlloc(void* p, BOOL) override { return p; }
    int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

FailingSpy Spy;

enum Failing { NewFails = 1, TaskAllocatorFails = 2, Both = 3 };

const char* Name(Failing f) {
    return f == NewFails ? "operator new" : f == TaskAllocatorFails ? "task allocator" : "both";
}

// What one call answered with allocations failing, and whether an
// exception left it.
struct Answer {
    HRESULT hr = S_OK;
    SCODE scode = S_OK;
    bool threw = false;
};

class FailingAllocation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(S_OK, CoRegisterMallocSpy(&Spy)); }
    static void TearDownTestSuite() { CoRevokeMallocSpy(); }

    void SetUp() override {
        plexum = NewPlexum();
        ASSERT_TRUE(plexum);
        unique_safearray bounds(IntList({1, 2, 1, 2}));
        SAFEARRAY* b = bounds.get();
        ASSERT_EQ(S_OK, plexum->ReDim(&b));
        unique_safearray at(IntList({1, 1}));
        SAFEARRAY* a = at.get();
        ASSERT_EQ(S_OK, plexum->Set(I4(11), &a));
        // The type information is loaded before allocations fail.
        com_ptr<ITypeInfo> info;
        ASSERT_EQ(S_OK, plexum->GetTypeInfo(0, 0, info.put()));
    }

    template <class Call>
    Answer WhileFailing(Failing failing, Call call) {
        Answer answer;
        FailNew = (failing & NewFails) != 0;
        Spy.failing = (failing & TaskAllocatorFails) != 0;
        try {
            call(&answer);
        } catch (...) {
            answer.threw = true;
        }
        FailNew = false;
        Spy.failing = false;
        return answer;
    }

    // Dimensions, bounds and element (1,1) as the function table reads them.
    std::string State() {
        std::string s;
        for (short d = 1; d <= 3; ++d) {
            LONG lo = 0, hi = 0;
            plexum->get_LowerBound(d, &lo);
            plexum->get_UpperBound(d, &hi);
            s += std::to_string(lo) + ".." + std::to_string(hi) + " ";
        }
        unique_safearray at(IntList({1, 1}));
        SAFEARRAY* a = at.get();
        unique_variant v;
        plexum->Get(v.get(), &a);
        return s + Describe(*v.get());
    }

    com_ptr<IPlexum> plexum;
};

TEST_F(FailingAllocation, TheSpyRefusesTaskAllocations) {
    const Answer a = WhileFailing(TaskAllocatorFails, [](Answer* out) {
        SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, 1);
        out->hr = list ? S_OK : E_OUTOFMEMORY;
        SafeArrayDestroy(list);
    });
    EXPECT_EQ(E_OUTOFMEMORY, a.hr) << "the failures below are real ones";
}

// Every vararg shape, with and without list entries, through Invoke: it
// answers either as it does with memory or E_OUTOFMEMORY (as the call's own
// failure or as the member's), never with an exception, and a call refused
// for want of memory changes nothing.
TEST_F(FailingAllocation, VarargCallsThroughInvoke) {
    struct Row {
        const char* what;
        DISPID id;
        std::initializer_list<LONG> list;   // the vararg entries
        bool withValue;                     // Set's value, Get's variable
    };
    const Row rows[] = {
        {"ReDim without bounds", 105, {}, false},
        {"ReDim 1 to 3, 1 to 2", 105, {1, 3, 1, 2}, false},
        {"Get without indices", 112, {}, true},
        {"Get (1, 1)", 112, {1, 1}, true},
        {"Set without indices", 102, {}, true},
        {"Set (2, 2)", 102, {2, 2}, true},
    };
    for (const Row& row : rows) {
        for (Failing failing : {NewFails, TaskAllocatorFails, Both}) {
            SCOPED_TRACE(std::string(row.what) + ", failing: " + Name(failing));
            const std::string before = State();
            unique_variant variable;
            // The value or variable, then the list's entries; made before
            // allocations fail.
            std::vector<VARIANT> values;
            if (row.withValue) values.push_back(row.id == 112 ? ByRef(variable.get()) : I4(99));
            for (LONG entry : row.list) values.push_back(I4(entry));
            Arguments args(std::move(values));
            const auto call = [&](Answer* out) {
                const LateAnswer late = LateCall(plexum.get(), row.id, DISPATCH_METHOD, args.params(), nullptr);
                out->hr = late.hr;
                out->scode = late.scode;
            };
            const Answer a = WhileFailing(failing, call);
            ASSERT_FALSE(a.threw) << "an exception left Invoke";
            const bool outOfMemory =
                a.hr == E_OUTOFMEMORY || (a.hr == DISP_E_EXCEPTION && a.scode == E_OUTOFMEMORY);
            if (outOfMemory) {
                EXPECT_EQ(before, State()) << "a refused call changes nothing";
                continue;
            }
            // Otherwise the call needed no memory and answers as it does with
            // memory.
            const Answer again = WhileFailing(static_cast<Failing>(0), call);
            EXPECT_EQ(again.hr, a.hr);
            EXPECT_EQ(again.scode, a.scode);
        }
    }
}

// The other doors: the IDispatch operations (the type information loaded
// again while memory fails) and the function table.
TEST_F(FailingAllocation, EveryOtherOperation) {
    for (Failing failing : {NewFails, TaskAllocatorFails, Both}) {
        SCOPED_TRACE(Name(failing));
        com_ptr<IPlexum> fresh = NewPlexum();
        ASSERT_TRUE(fresh);
        Arguments dimension({I4(1)});
        const Answer a = WhileFailing(failing, [&](Answer* out) {
            UINT count = 0;
            out->hr = fresh->GetTypeInfoCount(&count);
            com_ptr<ITypeInfo> info;
            fresh->GetTypeInfo(0, 0, info.put());
            LPOLESTR name = const_cast<LPOLESTR>(L"Count");
            DISPID id = 0;
            fresh->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
            unique_variant result;
            LateCall(fresh.get(), 101, DISPATCH_PROPERTYGET, dimension.params(), result.get());
            SAFEARRAY* b = nullptr;
            fresh->ReDim(&b);
            LONG n = 0;
            plexum->get_Count(1, &n);
            plexum->Insert(1, 1);
            plexum->InsertDim(1, 0, 1);
            plexum->DeleteDim(1);
            plexum->Delete(1, 1);
            plexum->Clear();
        });
        EXPECT_FALSE(a.threw) << "an exception left an operation";
        EXPECT_EQ(S_OK, a.hr);
    }
}

}  // namespace
