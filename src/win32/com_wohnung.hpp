#pragma once
// The one way a thread of this program gets a COM apartment: always a
// single-threaded one, as the shell's objects and WebView2 require.
#include <objbase.h>

#include <thread>

#include "win32/win32.hpp"

// An apartment for the calling thread, closed with the object when it was
// opened (also when COM answered that it was open already). The OLE 1 DDE
// window is left out: none of our calls needs it.
class ComWohnung {
  public:
    ComWohnung() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComWohnung() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    ComWohnung(const ComWohnung&) = delete;
    ComWohnung& operator=(const ComWohnung&) = delete;

    // The apartment of a thread that lives as long as the process (the UI
    // thread): never closed. False when the thread is in another kind.
    static bool fuer_immer() { return SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }

  private:
    HRESULT hr_;
};

// Runs `f` on a thread of its own in an apartment of its own and answers
// its result: a shell call must not depend on the caller's apartment, or on
// its having none.
template <class F> auto in_eigener_wohnung(F f) {
    decltype(f()) ergebnis{};
    std::thread t([&] {
        ComWohnung com;
        ergebnis = f();
    });
    t.join();
    return ergebnis;
}
