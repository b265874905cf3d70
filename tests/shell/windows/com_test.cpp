// The WebView2 declarations against fake objects of our own: every method
// the shell calls must land in the slot the interface's documented order
// gives it, and the handlers we hand out must behave as COM objects.
#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "shell/webview2/com_rueckruf.hpp"
#include "shell/webview2/webview2_com.hpp"

namespace {

// A fake COM object: every slot of its table records its own index.
struct Fake {
    // The table pointer has to be the first member: a COM pointer leads to an object whose first
    // word is its table, so als can pass a Fake off as an interface and lpVtbl then reads this
    // field.
    const void* const* vtbl;
    // -1 stands for no slot reached, since the table's own indices start at 0.
    int zuletzt = -1;
};

// The index is a template argument, so each instantiation is a separate function with its own
// number built in. The table position a call goes through therefore decides which number ends up
// in zuletzt.
template <int I> HRESULT STDMETHODCALLTYPE slot(void* self) {
    // On x64 the caller cleans up the arguments, so one body serves every
    // signature; it only reads `this`.
    static_cast<Fake*>(self)->zuletzt = I;
    // S_OK is 0, so a method declared with another integer result, such as Release, reads back 0
    // from the same body.
    return S_OK;
}

// The index pack 0, 1, 2 and so on expands into slot<0>, slot<1>, slot<2> in that order, so entry
// N holds the function that records N. That equality is what the test's expected numbers rest on.
template <std::size_t... I>
constexpr std::array<const void*, sizeof...(I)> tabelle(std::index_sequence<I...>) {
    return {reinterpret_cast<const void*>(&slot<static_cast<int>(I)>)...};
}
// The table has to be longer than the highest slot under test. That is 75, for
// add_DownloadStarting, so 96 entries leave room; a declaration that pointed past entry 95 would
// read beyond the array instead of reporting a wrong number.
const auto TABELLE = tabelle(std::make_index_sequence<96>());

// Installs the recording table and returns the same object under another type. Nothing is
// allocated or counted, so the result is valid as long as the Fake is, and one Fake can play one
// interface after another.
template <class T> T* als(Fake& f) {
    f.vtbl = TABELLE.data();
    return reinterpret_cast<T*>(&f);
}

// Each call the shell makes, with the slot it must reach: IUnknown's three,
// then the interface's methods in their documented order.
TEST(WebView2Com, EveryMethodTheShellCallsReachesItsDocumentedSlot) {
    // One object serves all the cases, as they run one after another and als sets its table again
    // in each.
    Fake f;
    // The lambdas below capture nothing, which lets them convert to the plain function pointer in
    // rufen. The Fake therefore arrives as a parameter.
    struct Fall {
        const char* methode;
        int slot;
        int (*rufen)(Fake&);
    };
    using namespace wv2;
    // Each lambda ends in a comma expression: the call on the left is completed first and its
    // result dropped, then f.zuletzt is read and returned. Swapping the two sides would return the
    // value from before the call.
    const Fall faelle[] = {
        {"Environment.CreateCoreWebView2Controller", 3,
         [](Fake& f) {
             auto* e = als<Environment>(f);
             return e->lpVtbl->CreateCoreWebView2Controller(e, nullptr, nullptr), f.zuletzt;
         }},
        {"Environment.CreateWebResourceResponse", 4,
         [](Fake& f) {
             auto* e = als<Environment>(f);
             // Null pointers and empty strings are enough as arguments, here and in the other
             // cases, because slot never looks at them. They only have to satisfy the declared
             // signature.
             return e->lpVtbl->CreateWebResourceResponse(e, nullptr, 200, L"", L"", nullptr), f.zuletzt;
         }},
        {"Controller.put_IsVisible", 4,
         [](Fake& f) {
             auto* c = als<Controller>(f);
             return c->lpVtbl->put_IsVisible(c, TRUE), f.zuletzt;
         }},
        {"Controller.put_Bounds", 6,
         [](Fake& f) {
             auto* c = als<Controller>(f);
             // A RECT is 16 bytes, which the Windows x64 convention passes as a pointer to a copy
             // held by the caller. The shared body can ignore it like the other arguments.
             return c->lpVtbl->put_Bounds(c, RECT{}), f.zuletzt;
         }},
        {"Controller.MoveFocus", 12,
         [](Fake& f) {
             auto* c = als<Controller>(f);
             return c->lpVtbl->MoveFocus(c, 0), f.zuletzt;
         }},
        {"Controller.NotifyParentWindowPositionChanged", 23,
         [](Fake& f) {
             auto* c = als<Controller>(f);
             return c->lpVtbl->NotifyParentWindowPositionChanged(c), f.zuletzt;
         }},
        {"Controller.get_CoreWebView2", 25,
         [](Fake& f) {
             auto* c = als<Controller>(f);
             return c->lpVtbl->get_CoreWebView2(c, nullptr), f.zuletzt;
         }},
        {"Controller2.put_DefaultBackgroundColor", 27,
         [](Fake& f) {
             auto* c = als<Controller>(f);
             // The Controller table carries on into Controller2: a derived COM interface appends
             // its methods to those of its base. The base ends with get_CoreWebView2 in slot 25,
             // the colour's getter takes 26 and its setter 27.
             return c->lpVtbl->put_DefaultBackgroundColor(c, Farbe{}), f.zuletzt;
         }},
        {"WebView.get_Settings", 3,
         [](Fake& f) {
             auto* w = als<WebView>(f);
             return w->lpVtbl->get_Settings(w, nullptr), f.zuletzt;
         }},
        {"WebView.Navigate", 5,
         [](Fake& f) {
             auto* w = als<WebView>(f);
             return w->lpVtbl->Navigate(w, L""), f.zuletzt;
         }},
        {"WebView.add_NavigationStarting", 7,
         [](Fake& f) {
             auto* w = als<WebView>(f);
             return w->lpVtbl->add_NavigationStarting(w, nullptr, nullptr), f.zuletzt;
         }},
        {"WebView.add_FrameNavigationStarting", 17,
         [](Fake& f) {
             auto* w = als<WebView>(f);
             return w->lpVtbl->add_FrameNavigationStarting(w, nullptr, nullptr), f.zuletzt;
         }},
        {"WebView.add_ProcessFailed", 25,
         [](Fake& f) {
             auto* w = als<WebView>(f);
             return w->lpVtbl->add_ProcessFailed(w, nullptr, nullptr), f.zuletzt;
         }},
        {"WebView.AddScriptToExecuteOnDocumentCreated", 27,
         [](Fake& f) {
             auto* w = als<WebView>(f);
             return w->lpVtbl->AddScriptToExecuteOnDocumentCreated(w, L"", nullptr), f.zuletzt;
         }},
        {"WebView.ExecuteScript", 29,
         [](Fake& f) {
             auto* w = als<WebView>(f);
             return w->lpVtbl->ExecuteScript(w, L"", nullptr), f.zuletzt;
         }},
        {"WebView.Reload", 31,
         [](Fake& f) {
             auto* w = als<WebView>(f);
             return w->lpVtbl->Reload(w), f.zuletzt;
         }},
        {"WebView.add_WebMessageReceived", 34,
         [](Fake& f) {
             auto* w = als<WebView>(f);
             return w->lpVtbl->add_WebMessageReceived(w, nullptr, nullptr), f.zuletzt;
         }},
        {"WebView.add_NewWindowRequested", 44,
         [](Fake& f) {
             auto* w = als<WebView>(f);
             return w->lpVtbl->add_NewWindowRequested(w, nullptr, nullptr), f.zuletzt;
         }},
        {"WebView.add_WebResourceRequested", 55,
         [](Fake& f) {
             auto* w = als<WebView>(f);
             return w->lpVtbl->add_WebResourceRequested(w, nullptr, nullptr), f.zuletzt;
         }},
        {"WebView.AddWebResourceRequestedFilter", 57,
         [](Fake& f) {
             auto* w = als<WebView>(f);
             return w->lpVtbl->AddWebResourceRequestedFilter(w, L"", 0), f.zuletzt;
         }},
        {"WebView_4.add_DownloadStarting", 3 + 58 + 7 + 5 + 2,
         [](Fake& f) {
             auto* w = als<WebView>(f);
             // The sum is 75: three IUnknown slots, then 58, 7 and 5 methods of the three
             // interfaces below WebView_4, then the two of its own that precede this one. Keeping
             // the terms apart shows which interface to recount if the number is off.
             return w->lpVtbl->add_DownloadStarting(w, nullptr, nullptr), f.zuletzt;
         }},
        {"Settings.put_IsWebMessageEnabled", 6,
         [](Fake& f) {
             auto* s = als<Settings>(f);
             return s->lpVtbl->put_IsWebMessageEnabled(s, TRUE), f.zuletzt;
         }},
        {"Settings.put_IsStatusBarEnabled", 10,
         [](Fake& f) {
             auto* s = als<Settings>(f);
             return s->lpVtbl->put_IsStatusBarEnabled(s, TRUE), f.zuletzt;
         }},
        {"Settings.put_AreDevToolsEnabled", 12,
         [](Fake& f) {
             auto* s = als<Settings>(f);
             return s->lpVtbl->put_AreDevToolsEnabled(s, TRUE), f.zuletzt;
         }},
        {"Settings.put_AreDefaultContextMenusEnabled", 14,
         [](Fake& f) {
             auto* s = als<Settings>(f);
             return s->lpVtbl->put_AreDefaultContextMenusEnabled(s, TRUE), f.zuletzt;
         }},
        {"Settings.put_AreHostObjectsAllowed", 16,
         [](Fake& f) {
             auto* s = als<Settings>(f);
             return s->lpVtbl->put_AreHostObjectsAllowed(s, TRUE), f.zuletzt;
         }},
        {"Settings.put_IsZoomControlEnabled", 18,
         [](Fake& f) {
             auto* s = als<Settings>(f);
             return s->lpVtbl->put_IsZoomControlEnabled(s, TRUE), f.zuletzt;
         }},
        {"NavigationStartingEventArgs.get_Uri", 3,
         [](Fake& f) {
             auto* a = als<NavigationStartingEventArgs>(f);
             return a->lpVtbl->get_Uri(a, nullptr), f.zuletzt;
         }},
        {"NavigationStartingEventArgs.put_Cancel", 8,
         [](Fake& f) {
             auto* a = als<NavigationStartingEventArgs>(f);
             return a->lpVtbl->put_Cancel(a, TRUE), f.zuletzt;
         }},
        {"WebMessageReceivedEventArgs.get_Source", 3,
         [](Fake& f) {
             auto* a = als<WebMessageReceivedEventArgs>(f);
             return a->lpVtbl->get_Source(a, nullptr), f.zuletzt;
         }},
        {"WebMessageReceivedEventArgs.TryGetWebMessageAsString", 5,
         [](Fake& f) {
             auto* a = als<WebMessageReceivedEventArgs>(f);
             return a->lpVtbl->TryGetWebMessageAsString(a, nullptr), f.zuletzt;
         }},
        {"WebMessageReceivedEventArgs2.get_AdditionalObjects", 6,
         [](Fake& f) {
             auto* a = als<WebMessageReceivedEventArgs>(f);
             // Like the WebView_4 case, this goes through one table type that covers the base and
             // the extended interface, so the extension's first method follows straight after slot
             // 5.
             return a->lpVtbl->get_AdditionalObjects(a, nullptr), f.zuletzt;
         }},
        {"ObjectCollectionView.get_Count", 3,
         [](Fake& f) {
             auto* o = als<ObjectCollectionView>(f);
             return o->lpVtbl->get_Count(o, nullptr), f.zuletzt;
         }},
        {"ObjectCollectionView.GetValueAtIndex", 4,
         [](Fake& f) {
             auto* o = als<ObjectCollectionView>(f);
             return o->lpVtbl->GetValueAtIndex(o, 0, nullptr), f.zuletzt;
         }},
        {"File.get_Path", 3,
         [](Fake& f) {
             auto* d = als<Datei>(f);
             return d->lpVtbl->get_Path(d, nullptr), f.zuletzt;
         }},
        {"NewWindowRequestedEventArgs.put_Handled", 6,
         [](Fake& f) {
             auto* a = als<NewWindowRequestedEventArgs>(f);
             return a->lpVtbl->put_Handled(a, TRUE), f.zuletzt;
         }},
        {"WebResourceRequestedEventArgs.get_Request", 3,
         [](Fake& f) {
             auto* a = als<WebResourceRequestedEventArgs>(f);
             return a->lpVtbl->get_Request(a, nullptr), f.zuletzt;
         }},
        {"WebResourceRequestedEventArgs.put_Response", 5,
         [](Fake& f) {
             auto* a = als<WebResourceRequestedEventArgs>(f);
             return a->lpVtbl->put_Response(a, nullptr), f.zuletzt;
         }},
        {"WebResourceRequest.get_Uri", 3,
         [](Fake& f) {
             auto* r = als<WebResourceRequest>(f);
             return r->lpVtbl->get_Uri(r, nullptr), f.zuletzt;
         }},
        {"ProcessFailedEventArgs.get_ProcessFailedKind", 3,
         [](Fake& f) {
             auto* a = als<ProcessFailedEventArgs>(f);
             return a->lpVtbl->get_ProcessFailedKind(a, nullptr), f.zuletzt;
         }},
        {"DownloadStartingEventArgs.put_Cancel", 5,
         [](Fake& f) {
             auto* a = als<DownloadStartingEventArgs>(f);
             return a->lpVtbl->put_Cancel(a, TRUE), f.zuletzt;
         }},
        {"DownloadStartingEventArgs.put_Handled", 9,
         [](Fake& f) {
             auto* a = als<DownloadStartingEventArgs>(f);
             return a->lpVtbl->put_Handled(a, TRUE), f.zuletzt;
         }},
        {"Release (every interface)", 2,
         [](Fake& f) {
             // IUnknown's order is QueryInterface, AddRef, Release, which puts Release at index 2
             // ahead of an interface's own methods.
             auto* w = als<WebView>(f);
             return static_cast<int>(w->lpVtbl->Release(w)), f.zuletzt;
         }},
    };
    for (const auto& fall : faelle) {
        // Without the reset a call that recorded nothing could pass on the number left by the case
        // before it. CreateWebResourceResponse and put_IsVisible, for example, follow each other
        // and both expect 4.
        f.zuletzt = -1;
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, so one run
        // names every method that is out of place.
        EXPECT_EQ(fall.rufen(f), fall.slot) << fall.methode;
    }
}

// A handler we hand out: IUnknown for itself and its own interface only,
// counted references, and Invoke in slot 3 reaching the function.
TEST(WebView2Com, HandlersAnswerForTheirOwnInterfaceAndInvokeTheirFunction) {
    // The lambda captures both locals by reference, so the handler must not be invoked after this
    // test returns.
    int aufrufe = 0;
    // The starting value differs from the E_ABORT passed in below, so a match shows that the
    // argument really arrived.
    HRESULT gesehen = E_FAIL;
    // The first type argument is the interface to implement and the rest are the parameter types
    // of its Invoke. The IID is passed separately and is what QueryInterface compares against.
    auto* h = wv2::Rueckruf<wv2::EnvironmentCompletedHandler, HRESULT, wv2::Environment*>::neu(
        wv2::IID_EnvironmentCompletedHandler, [&](HRESULT hr, wv2::Environment*) {
            ++aufrufe;
            gesehen = hr;
            // S_FALSE is a success code other than S_OK. Seeing it come back from Invoke shows
            // that the function's own result is handed through, not replaced by a fixed one.
            return S_FALSE;
        });
    // Through the raw table, as the browser calls it.
    auto* roh = reinterpret_cast<void* const*>(h->lpVtbl);
    using InvokeTyp = HRESULT(STDMETHODCALLTYPE*)(void*, HRESULT, void*);
    // Going by index instead of by the name Invoke checks the layout too: a member inserted before
    // Invoke would still compile by name but would move it out of slot 3.
    EXPECT_EQ(reinterpret_cast<InvokeTyp>(roh[3])(h, E_ABORT, nullptr), S_FALSE);
    EXPECT_EQ(aufrufe, 1);
    EXPECT_EQ(gesehen, E_ABORT);

    void* aus = nullptr;
    // A successful QueryInterface adds a reference that the caller owes back, even though it
    // returns the same pointer.
    EXPECT_EQ(h->lpVtbl->QueryInterface(h, IID_IUnknown, &aus), S_OK);
    EXPECT_EQ(aus, h);
    EXPECT_EQ(h->lpVtbl->QueryInterface(h, wv2::IID_EnvironmentCompletedHandler, &aus), S_OK);
    // aus still holds h from the call before, so the null check that follows proves that a refusal
    // clears the out pointer.
    EXPECT_EQ(h->lpVtbl->QueryInterface(h, wv2::IID_ControllerCompletedHandler, &aus), E_NOINTERFACE);
    EXPECT_EQ(aus, nullptr);
    // COM itself asks for IMarshal when it passes a pointer between apartments. A handler that
    // claimed it would have to supply that interface's methods as well.
    EXPECT_EQ(h->lpVtbl->QueryInterface(h, IID_IMarshal, &aus), E_NOINTERFACE);
    // One reference from neu, two from the successful QueryInterface calls.
    EXPECT_EQ(h->lpVtbl->Release(h), 2u);
    // AddRef and Release return the new count. From the 2 left above it goes to 3, then back
    // through 2 and 1 to 0, which pays off every reference taken in this test.
    EXPECT_EQ(h->lpVtbl->AddRef(h), 3u);
    EXPECT_EQ(h->lpVtbl->Release(h), 2u);
    EXPECT_EQ(h->lpVtbl->Release(h), 1u);
    // The count is now 0, so h must not be used after this line.
    EXPECT_EQ(h->lpVtbl->Release(h), 0u);
}

// The caller of Invoke is the browser's code, which cannot be expected to unwind a C++ exception
// across a COM boundary. The handler has to turn it into an HRESULT.
TEST(WebView2Com, AHandlerThatThrowsAnswersAFailureInsteadOfUnwinding) {
    auto* h = wv2::Rueckruf<wv2::ProcessFailedEventHandler, wv2::WebView*, wv2::ProcessFailedEventArgs*>::neu(
        wv2::IID_ProcessFailedEventHandler,
        [](wv2::WebView*, wv2::ProcessFailedEventArgs*) -> HRESULT { throw std::runtime_error("kaputt"); });
    // The null arguments are harmless here because the function throws before it could touch them.
    EXPECT_EQ(h->lpVtbl->Invoke(h, nullptr, nullptr), E_FAIL);
    h->lpVtbl->Release(h);
}

} // namespace
