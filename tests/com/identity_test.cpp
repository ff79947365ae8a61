// Identity, reference counting, aggregation and lifetime of Plexum objects.
#include <gtest/gtest.h>

#include "server_environment.h"
#include "support/counting_unknown.h"
#include "support/variants.h"

namespace {

using namespace com_testing;
using namespace testing_support;

// An interface id that serves only as one the object must refuse.
const IID IID_Unrelated = {0x1d5c3bde, 0x44f7, 0x4a2e, {0x8a, 0x11, 0x0b, 0x9c, 0x52, 0x6e, 0x7d, 0x30}};

// An outer object that aggregates one Plexum: its own identity and count, and
// every other interface asked of the inner object.
class Outer : public IUnknown {
public:
    // Starts at 1 for the stack object itself, so every unit above 1 is a reference taken through
    // a face of the inner object. Tests read it directly.
    ULONG refs = 1;
    IUnknown* inner = nullptr;   // the inner object's non-delegating unknown, owned

    ~Outer() {
        // Runs on an early exit from a failed ASSERT as well. A test that has already given up the
        // last inner reference must set inner to null first, or this releases a destroyed object.
        if (inner) inner->Release();
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        // Only IUnknown is answered here, which gives the aggregate a single identity. Other
        // requests go to the inner unknown, and the face it returns counts its reference through
        // this object's AddRef, so adding one here as well would count it twice.
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }   // lives on the stack
};

// Compares the server's usage count before and after each test. Objects held in a test body's
// com_ptr locals are gone by TearDown, since those locals are destroyed when the body returns; raw
// pointers must be released by hand.
class IdentityTest : public ::testing::Test {
protected:
    void SetUp() override { usageBefore = ServerUsageCount; }
    void TearDown() override { EXPECT_EQ(usageBefore, ServerUsageCount) << "an object leaked"; }
    LONG usageBefore = 0;
};

TEST_F(IdentityTest, OneIdentityThroughEveryFace) {
    IUnknown* unknown = CreatePlexum(nullptr);
    ASSERT_NE(nullptr, unknown);
    EXPECT_EQ(1u, RefCount(unknown));

    IPlexum* plexum = nullptr;
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IPlexum, reinterpret_cast<void**>(&plexum)));
    ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    EXPECT_EQ(static_cast<IDispatch*>(plexum), dispatch);
    // One reference from creation plus one for each of the two queries.
    EXPECT_EQ(3u, RefCount(unknown));

    // IID_IUnknown gives the non-delegating unknown through every face.
    IUnknown* viaPlexum = nullptr;
    IUnknown* viaUnknown = nullptr;
    ASSERT_EQ(S_OK, plexum->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaPlexum)));
    ASSERT_EQ(S_OK, unknown->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaUnknown)));
    EXPECT_EQ(unknown, viaPlexum);
    EXPECT_EQ(unknown, viaUnknown);
    // The face's own IUnknown base is a different pointer from the identity, so comparing two
    // objects needs a query for IID_IUnknown and not a cast.
    EXPECT_NE(static_cast<IUnknown*>(plexum), unknown);
    EXPECT_EQ(5u, RefCount(unknown));

    IPlexum* again = nullptr;
    ASSERT_EQ(S_OK, dispatch->QueryInterface(IID_IPlexum, reinterpret_cast<void**>(&again)));
    EXPECT_EQ(plexum, again);

    // Every face counts in the one count.
    EXPECT_EQ(7u, plexum->AddRef());
    // The query for again made the count 6 and AddRef made it 7; releasing through a different
    // face brings it back to 6.
    EXPECT_EQ(6u, dispatch->Release());
    // Five pointers are still held beside unknown, so these releases take the count from 6 to 1.
    // The creation reference goes last and must answer 0.
    for (IUnknown* p : {static_cast<IUnknown*>(again), viaUnknown, viaPlexum,
                        static_cast<IUnknown*>(dispatch), static_cast<IUnknown*>(plexum)})
        p->Release();
    EXPECT_EQ(1u, RefCount(unknown));
    EXPECT_EQ(0u, unknown->Release());
}

TEST_F(IdentityTest, UnknownInterfacesAreRefusedWithNull) {
    com_ptr<IPlexum> plexum = NewPlexum();
    ASSERT_TRUE(plexum);
    const IID* refused[] = {&IID_ISupportErrorInfo, &IID_Unrelated, &IID_IClassFactory,
                            &IID_IPersist, &IID_NULL};
    for (const IID* iid : refused) {
        // A non-null starting value, so that the null check below proves the refusal wrote to the
        // pointer.
        void* out = reinterpret_cast<void*>(0x1234);
        EXPECT_EQ(E_NOINTERFACE, plexum->QueryInterface(*iid, &out));
        EXPECT_EQ(nullptr, out);
    }
    EXPECT_EQ(1u, RefCount(plexum.get()));
    // A null out pointer writes nothing.
    EXPECT_EQ(E_POINTER, plexum->QueryInterface(IID_IPlexum, nullptr));
    EXPECT_EQ(E_POINTER, plexum->QueryInterface(IID_IUnknown, nullptr));
    EXPECT_EQ(1u, RefCount(plexum.get()));
}

TEST_F(IdentityTest, DataSourceIsTheObjectItself) {
    com_ptr<IPlexum> plexum = NewPlexum();
    ASSERT_TRUE(plexum);
    // Both passes use the same object: first before any ReDim, then with one dimension of 1 to 3.
    // The answer must not depend on whether there are elements.
    for (bool withStore : {false, true}) {
        if (withStore) {
            unique_safearray bounds(IntList({1, 3}));
            SAFEARRAY* p = bounds.get();
            ASSERT_EQ(S_OK, plexum->ReDim(&p));
        }
        IDispatch* source = nullptr;
        ASSERT_EQ(S_OK, plexum->get_DataSource(&source));
        EXPECT_EQ(static_cast<IDispatch*>(plexum.get()), source);
        // The caller owns the reference handed out: 1 for plexum and 1 for source, until source is
        // released.
        EXPECT_EQ(2u, RefCount(plexum.get()));
        source->Release();
        EXPECT_EQ(1u, RefCount(plexum.get()));
    }
    EXPECT_EQ(E_POINTER, plexum->get_DataSource(nullptr));
    EXPECT_EQ(1u, RefCount(plexum.get()));
}

TEST_F(IdentityTest, UsageCountFollowsObjects) {
    const LONG before = ServerUsageCount;
    IUnknown* a = CreatePlexum(nullptr);
    EXPECT_EQ(before + 1, ServerUsageCount);
    IUnknown* b = CreatePlexum(nullptr);
    EXPECT_EQ(before + 2, ServerUsageCount);
    a->Release();
    EXPECT_EQ(before + 1, ServerUsageCount);
    b->Release();
    EXPECT_EQ(before, ServerUsageCount);
}

TEST_F(IdentityTest, LastReleaseFreesEveryElement) {
    com_ptr<IPlexum> plexum = NewPlexum();
    ASSERT_TRUE(plexum);
    // Two dimensions, 1 to 2 and 0 to 1, so (1,0) and (2,1) below are the first and last corners.
    unique_safearray bounds(IntList({1, 2, 0, 1}));
    SAFEARRAY* p = bounds.get();
    ASSERT_EQ(S_OK, plexum->ReDim(&p));

    const int liveBefore = CountingUnknown::live();
    CountingUnknown* element = CountingUnknown::Create();
    {
        unique_variant value = Owned(Unk(element));
        unique_variant text = Owned(Str("2,1"));
        // Stands for the eight index arguments that a two-dimensional array leaves unused.
        VARIANT m = Missing();
        ASSERT_EQ(S_OK, plexum->put_Value(1, I4(0), m, m, m, m, m, m, m, m, *value.get()));
        ASSERT_EQ(S_OK, plexum->put_Value(2, I4(1), m, m, m, m, m, m, m, m, *text.get()));
    }
    EXPECT_EQ(2u, element->refs());   // ours and the array's copy
    // Leaves the array as the only owner. Reading element afterwards is valid only because the
    // array still holds it, and the pointer must not be used once plexum is reset.
    element->Release();
    EXPECT_EQ(1u, element->refs());

    const LONG usage = ServerUsageCount;
    plexum.reset();
    // The live count returns to its starting value only if destroying the array released the
    // stored element.
    EXPECT_EQ(liveBefore, CountingUnknown::live());
    EXPECT_EQ(usage - 1, ServerUsageCount);
}

TEST_F(IdentityTest, AggregatedObjectDelegatesToItsOuterUnknown) {
    Outer outer;
    // Creation with an outer object returns the non-delegating unknown, whose count is separate
    // from outer.refs. Outer owns this reference.
    outer.inner = CreatePlexum(&outer);
    ASSERT_NE(nullptr, outer.inner);
    EXPECT_EQ(1u, outer.refs) << "the outer unknown gets no reference";
    EXPECT_EQ(1u, RefCount(outer.inner));

    // The inner object's own unknown answers for itself.
    IPlexum* plexum = nullptr;
    ASSERT_EQ(S_OK, outer.inner->QueryInterface(IID_IPlexum, reinterpret_cast<void**>(&plexum)));
    // That AddRef went through the face to the outer object.
    EXPECT_EQ(2u, outer.refs);
    EXPECT_EQ(1u, RefCount(outer.inner));

    EXPECT_EQ(3u, plexum->AddRef());
    EXPECT_EQ(2u, plexum->Release());
    EXPECT_EQ(1u, RefCount(outer.inner));

    // Identity through the face is the outer object's.
    IUnknown* identity = nullptr;
    // The face passes the query to Outer::QueryInterface, which answers with itself; the inner
    // unknown would have given its own pointer.
    ASSERT_EQ(S_OK, plexum->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
    identity->Release();

    // The outer object answers the rest by asking the inner one.
    IDispatch* dispatch = nullptr;
    ASSERT_EQ(S_OK, plexum->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)));
    EXPECT_EQ(static_cast<IDispatch*>(plexum), dispatch);
    // One for outer itself, one for plexum and one for dispatch.
    EXPECT_EQ(3u, outer.refs);
    dispatch->Release();

    // DataSource hands out the face; its reference is the outer object's.
    IDispatch* source = nullptr;
    ASSERT_EQ(S_OK, plexum->get_DataSource(&source));
    EXPECT_EQ(3u, outer.refs);
    source->Release();

    // The face has to be released while the inner object still exists, because the next Release on
    // the inner unknown destroys it.
    plexum->Release();
    EXPECT_EQ(1u, outer.refs);
    const LONG usage = ServerUsageCount;
    EXPECT_EQ(0u, outer.inner->Release());
    // Keeps the destructor of Outer from releasing the inner object a second time.
    outer.inner = nullptr;
    EXPECT_EQ(usage - 1, ServerUsageCount);
}

TEST_F(IdentityTest, ModuleStateAfterAttach) {
    EXPECT_EQ(GetModuleHandleW(nullptr), ServerModule);
    EXPECT_EQ(GetProcessHeap(), ServerHeap);
    EXPECT_TRUE(TryEnterCriticalSection(&ServerLock));
    LeaveCriticalSection(&ServerLock);
    EXPECT_TRUE(IsEqualGUID(*ServerLibraryId, LIBID_PlexumObject));
    EXPECT_STREQ("Plexum", ServerLibraryName);

    ASSERT_NE(nullptr, ObjectTable[0]);
    EXPECT_EQ(nullptr, ObjectTable[1]);
    const AutomationObjectInfo& record = *ObjectTable[0];
    EXPECT_TRUE(IsEqualGUID(*record.clsid, CLSID_Plexum));
    EXPECT_STREQ("Plexum", record.objectName);
    EXPECT_EQ(&CreatePlexum, record.create);
    EXPECT_EQ(1, record.majorVersion);
}

TEST_F(IdentityTest, AllocationComesFromTheProcessHeap) {
    void* block = ServerAllocate(64);
    ASSERT_NE(nullptr, block);
    // HeapSize finds the block at the very address returned and with the size requested, so the
    // allocator puts no header of its own before it.
    EXPECT_EQ(64u, HeapSize(GetProcessHeap(), 0, block));
    ServerFree(block);
    // A request the heap cannot meet answers null rather than throwing.
    EXPECT_EQ(nullptr, ServerAllocate(static_cast<std::size_t>(-64)));
}

// With no memory left for the object nothing is constructed and nothing is
// counted.
TEST_F(IdentityTest, NoMemoryForTheObject) {
    // Starts non-null so that the null seen later can only come from CreatePlexum.
    IUnknown* object = reinterpret_cast<IUnknown*>(0x1234);
    LONG usage = 0;
    {
        // The heap stays exhausted only within this block. Results are kept in outer variables and
        // checked after it, when memory is available again.
        ExhaustedServerHeap exhausted;
        ASSERT_TRUE(exhausted);
        usage = ServerUsageCount;
        object = CreatePlexum(nullptr);
    }
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(usage, ServerUsageCount);
}

}  // namespace
