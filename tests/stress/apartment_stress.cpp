// Many single-threaded apartments using the registered server at once, as a
// multi-threaded host does: each thread creates objects with CoCreateInstance,
// calls every member late-bound and early-bound, asks for the type
// information and keeps it past the object, and releases everything. The
// cached type information changes holder and is loaded again all the time
// while other apartments are using it.
//
//   apartment_stress [threads [cycles]]
//
// Exit 0 when every call answered as expected, DllCanUnloadNow answered S_OK
// once every object was gone and the module was unloaded at the end; 1
// otherwise; 3 when a thread crashed (an exception that nothing
// handled, reported with its code and address).
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "stress/member_calls.h"
#include "support/crash_report.h"

namespace {

using member_calls::Failure;
using platform::com_ptr;

// The module of this program's bitness.
const wchar_t* const ModuleName = sizeof(void*) == 8 ? L"Plexum64.dll" : L"Plexum32.dll";

struct Worker {
    int cycles = 0;
    int done = 0;
    Failure failure;
    HRESULT setup = S_OK;
};

com_ptr<IDispatch> Create(HRESULT* hr) {
    com_ptr<IDispatch> d;
    *hr = CoCreateInstance(CLSID_Plexum, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, d.put_void());
    return d;
}

Failure Cycle(int i, com_ptr<IDispatch>& kept) {
    HRESULT hr = S_OK;
    com_ptr<IDispatch> d = Create(&hr);
    if (FAILED(hr)) return Failure{"CoCreateInstance", hr};
    // AboutBox now and then: without a display it returns at once, but it
    // is the slowest member.
    if (Failure f = member_calls::LateBoundRound(d.get(), i % 64 == 0)) return f;
    com_ptr<IPlexum> p;
    hr = d->QueryInterface(IID_IPlexum, p.put_void());
    if (FAILED(hr)) return Failure{"QueryInterface", hr};
    if (Failure f = member_calls::EarlyBoundRound(p.get(), i % 64 == 32)) return f;
    // The type information handed out outlives the object, so that its
    // last reference often goes outside the server's lock, while another
    // apartment loads it again. Now and then an object outlives the next
    // few, and holds the cache meanwhile when it loaded it.
    com_ptr<ITypeInfo> info;
    hr = d->GetTypeInfo(0, 0, info.put());
    if (FAILED(hr)) return Failure{"GetTypeInfo", hr};
    if (i % 8 == 0) kept = d;
    if (i % 8 == 4) kept.reset();
    p.reset();
    d.reset();
    return {};
}

void Run(Worker* w) {
    w->setup = CoInitialize(nullptr);
    if (FAILED(w->setup)) return;
    {
        com_ptr<IDispatch> kept;
        for (; w->done < w->cycles; ++w->done) {
            w->failure = Cycle(w->done, kept);
            if (w->failure) break;
        }
    }
    CoUninitialize();
}

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 8;
    const int cycles = argc > 2 ? std::atoi(argv[2]) : 500;
    if (threads < 1 || cycles < 1) {
        std::fprintf(stderr, "usage: apartment_stress [threads [cycles]]\n");
        return 2;
    }
    crash_report::Install();
    if (GetModuleHandleW(ModuleName)) {
        std::fprintf(stderr, "the module is loaded before the first object\n");
        return 1;
    }

    // This thread's apartment holds the module from its first object to the
    // end, so that DllCanUnloadNow can be asked once every other apartment
    // has gone.
    if (FAILED(CoInitialize(nullptr))) return 1;
    {
        HRESULT hr = S_OK;
        if (!Create(&hr)) {
            std::fprintf(stderr, "CoCreateInstance answered 0x%08lX\n", static_cast<unsigned long>(hr));
            return 1;
        }
    }

    std::vector<Worker> workers(threads);
    std::vector<std::thread> running;
    for (Worker& w : workers) {
        w.cycles = cycles;
        running.emplace_back(Run, &w);
    }
    for (std::thread& t : running) t.join();

    int status = 0;
    long total = 0;
    for (size_t i = 0; i < workers.size(); ++i) {
        const Worker& w = workers[i];
        total += w.done;
        if (FAILED(w.setup)) {
            std::fprintf(stderr, "thread %u: CoInitialize answered 0x%08lX\n", unsigned(i),
                         static_cast<unsigned long>(w.setup));
            status = 1;
        } else if (w.failure) {
            std::fprintf(stderr, "thread %u, cycle %d: %s answered 0x%08lX\n", unsigned(i), w.done,
                         w.failure.step, static_cast<unsigned long>(w.failure.result));
            status = 1;
        }
    }

    // No object, factory or lock is left: the module may be unloaded, and
    // is, once the last apartment that used it ends.
    HMODULE module = GetModuleHandleW(ModuleName);
    auto canUnloadNow = module ? reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
                                     reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")))
                               : nullptr;
    const HRESULT answer = canUnloadNow ? canUnloadNow() : E_FAIL;
    if (answer != S_OK) {
        std::fprintf(stderr, "DllCanUnloadNow answered 0x%08lX\n", static_cast<unsigned long>(answer));
        status = 1;
    }
    CoUninitialize();
    if (GetModuleHandleW(ModuleName)) {
        std::fprintf(stderr, "the module is still loaded after every apartment ended\n");
        status = 1;
    }
    std::printf("%d apartments, %ld cycles, %s\n", threads, total, status ? "FAILED" : "ok");
    return status;
}
