// The Windows shell: one Win32 window with a WebView2 view showing the
// embedded page from https://quarn.invalid/ (a name that never resolves:
// every request to it is answered here, from memory). What does not depend
// on the engine is ShellBasis; this file gives it the WebView2 hooks.
//
// Nothing of the WebView2 SDK is needed to build or to run: the loader or
// the installed runtime is found at run time (laufzeit.cpp), and the
// interfaces are our own declarations (webview2_com.hpp).
#include "win32/win32.hpp"

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "kern/text.hpp"
#include "shell/basis.hpp"
#include "shell/webview2/com_rueckruf.hpp"
#include "shell/webview2/fenster_symbol.hpp"
#include "shell/webview2/laufzeit.hpp"
#include "shell/webview2/ordnerwahl.hpp"
#include "shell/webview2/startfehler.hpp"
#include "win32/com_wohnung.hpp"

namespace {

constexpr const char* URSPRUNG = "https://quarn.invalid/";
constexpr const wchar_t* FILTER = L"https://quarn.invalid/*";
constexpr const wchar_t* KLASSE = L"QuarnHauptfenster";
constexpr UINT WM_QUARN_AUFTRAG = WM_APP + 1;
constexpr const char* ABLAGE_NACHRICHT = "quarn:ablage";

[[noreturn]] void prozess_beenden(int code) {
    // Detached scan and duplicate threads may still run: neither static
    // destructors nor DLL detach routines may run under them.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    std::_Exit(code);
}

std::wstring breit(std::string_view text) {
    std::u16string u = text_zu_utf16(text);
    return std::wstring(u.begin(), u.end());
}

std::string schmal(const wchar_t* w) {
    if (!w) return {};
    std::wstring_view v(w);
    return utf16_zu_text(std::u16string_view(reinterpret_cast<const char16_t*>(v.data()), v.size()));
}

// An LPWSTR that WebView2 allocated, as text; freed.
std::string nehmen(LPWSTR w) {
    std::string s = schmal(w);
    CoTaskMemFree(w);
    return s;
}

std::wstring datenordner() {
    PWSTR basis = nullptr;
    std::wstring ordner;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &basis)) && basis)
        ordner = std::wstring(basis) + L"\\" + breit(ANWENDUNGS_ID);
    CoTaskMemFree(basis);
    return ordner;
}

template <class T> void freigeben(T*& p) {
    if (p) p->lpVtbl->Release(p);
    p = nullptr;
}

// Hands the view a new handler around `f` through each of the given add_…
// slots of its interface, then drops this side's reference: the view keeps
// its own. The tokens are not kept, as no handler is ever removed.
template <class Handler, class Args, class... Slots>
void anmelden(wv2::WebView* ansicht, const GUID& iid,
              typename wv2::Rueckruf<Handler, wv2::WebView*, Args*>::Funktion f, Slots... slots) {
    Handler* h = wv2::Rueckruf<Handler, wv2::WebView*, Args*>::neu(iid, std::move(f));
    wv2::EventRegistrationToken t{};
    ((ansicht->lpVtbl->*slots)(ansicht, h, &t), ...);
    h->lpVtbl->Release(h);
}

class Wv2Shell final : public ShellBasis {
  public:
    Wv2Shell(ShellStart start, std::string bruecke)
        : ShellBasis(std::move(start), URSPRUNG,
                     schalter_lesen([](const char* n) { return std::getenv(n); })),
          bruecke_(breit(bruecke)) {}

    // Returns only when the start failed.
    int ausfuehren(const Wv2Quelle& quelle);

  protected:
    bool im_hauptthread(std::function<void()> f) override {
        auto* auftrag = new std::function<void()>(std::move(f));
        // Fails when the thread's queue is full: the caller tries again later.
        if (PostMessageW(fenster_, WM_QUARN_AUFTRAG, 0, reinterpret_cast<LPARAM>(auftrag))) return true;
        delete auftrag;
        return false;
    }
    void nach_ms(unsigned ms, std::function<void()> f) override {
        UINT_PTR id = naechster_zeitgeber_++;
        zeitgeber_[id] = std::move(f);
        SetTimer(fenster_, id, ms, nullptr);
    }
    void skript_ausfuehren(const std::string& skript) override {
        if (ansicht_) ansicht_->lpVtbl->ExecuteScript(ansicht_, breit(skript).c_str(), nullptr);
    }
    void fenster_anzeigen() override {
        ShowWindow(fenster_, IsIconic(fenster_) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(fenster_);
        if (steuerung_) steuerung_->lpVtbl->MoveFocus(steuerung_, 0);
    }
    void ordner_dialog(std::function<void(std::optional<std::string>)> fertig) override {
        // The dialog is modal and runs its own message loop, which must not
        // run inside WebView2's message handler: it opens once the handler
        // has returned. Its loop still delivers the queued answers and events.
        bool gepostet = im_hauptthread([this, fertig] {
            auto ordner = ordner_waehlen_dialog(fenster_);
            fertig(ordner ? std::optional<std::string>(schmal(ordner->c_str())) : std::nullopt);
        });
        if (!gepostet) fertig(std::nullopt);
    }
    Fensterlage fenster_lage() override;
    void fenster_groesse_setzen(int breite, int hoehe) override {
        SetWindowPos(fenster_, nullptr, 0, 0, breite, hoehe, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    std::vector<std::string> uriliste_pfade(const std::string& liste) override;

  private:
    static LRESULT CALLBACK fensterprozedur(HWND h, UINT m, WPARAM w, LPARAM l);
    LRESULT behandeln(UINT m, WPARAM w, LPARAM l);
    bool fenster_bauen();
    void lage_setzen();
    void ansicht_anpassen();
    HRESULT umgebung_fertig(HRESULT hr, wv2::Environment* umgebung);
    HRESULT steuerung_fertig(HRESULT hr, wv2::Controller* steuerung);
    void einstellungen_setzen();
    void ereignisse_verbinden();
    HRESULT navigation_pruefen(wv2::NavigationStartingEventArgs* a);
    HRESULT prozess_gescheitert(wv2::ProcessFailedEventArgs* a);
    void seite_liefern(wv2::WebResourceRequestedEventArgs* a);
    void nachricht_nehmen(wv2::WebMessageReceivedEventArgs* a);
    std::vector<std::string> abgelegte_pfade(wv2::WebMessageReceivedEventArgs* a);

    std::wstring bruecke_;
    HWND fenster_ = nullptr;
    wv2::Environment* umgebung_ = nullptr;
    wv2::Controller* steuerung_ = nullptr;
    wv2::WebView* ansicht_ = nullptr;
    std::map<UINT_PTR, std::function<void()>> zeitgeber_;
    UINT_PTR naechster_zeitgeber_ = 1;
};

// ---- window -------------------------------------------------------------------

LRESULT CALLBACK Wv2Shell::fensterprozedur(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(l);
        SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        static_cast<Wv2Shell*>(cs->lpCreateParams)->fenster_ = h;
    }
    auto* self = reinterpret_cast<Wv2Shell*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    return self ? self->behandeln(m, w, l) : DefWindowProcW(h, m, w, l);
}

LRESULT Wv2Shell::behandeln(UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_QUARN_AUFTRAG: {
        auto* auftrag = reinterpret_cast<std::function<void()>*>(l);
        (*auftrag)();
        delete auftrag;
        return 0;
    }
    case WM_TIMER: {
        KillTimer(fenster_, w);
        auto it = zeitgeber_.find(w);
        if (it == zeitgeber_.end()) return 0;
        auto f = std::move(it->second);
        zeitgeber_.erase(it);
        f();
        return 0;
    }
    case WM_GETMINMAXINFO: {
        UINT dpi = GetDpiForWindow(fenster_);
        RECT r{0, 0, MulDiv(FENSTER_MIN_BREITE, dpi ? dpi : 96, 96),
               MulDiv(FENSTER_MIN_HOEHE, dpi ? dpi : 96, 96)};
        AdjustWindowRectExForDpi(&r, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi ? dpi : 96);
        auto* info = reinterpret_cast<MINMAXINFO*>(l);
        info->ptMinTrackSize = {r.right - r.left, r.bottom - r.top};
        return 0;
    }
    case WM_DPICHANGED: {
        auto* neu = reinterpret_cast<const RECT*>(l);
        SetWindowPos(fenster_, nullptr, neu->left, neu->top, neu->right - neu->left, neu->bottom - neu->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        symbol_bei_dpi_wechsel(fenster_);
        return 0;
    }
    case WM_SIZE:
        ansicht_anpassen();
        return 0;
    case WM_MOVE:
        if (steuerung_) steuerung_->lpVtbl->NotifyParentWindowPositionChanged(steuerung_);
        return 0;
    case WM_DESTROY:
        prozess_beenden(0);
    default:
        return DefWindowProcW(fenster_, m, w, l);
    }
}

bool Wv2Shell::fenster_bauen() {
    WNDCLASSEXW k{};
    k.cbSize = sizeof(k);
    k.lpfnWndProc = &Wv2Shell::fensterprozedur;
    k.hInstance = GetModuleHandleW(nullptr);
    k.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    k.hbrBackground = CreateSolidBrush(RGB(HINTERGRUND_R, HINTERGRUND_G, HINTERGRUND_B));
    k.lpszClassName = KLASSE;
    if (!RegisterClassExW(&k)) return false;
    // Created hidden: the page shows it at the end of its start-up.
    CreateWindowExW(0, KLASSE, breit(FENSTER_TITEL).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, k.hInstance, this);
    if (!fenster_) return false;
    lage_setzen();
    symbol_bei_fenster_bereit(fenster_);
    return true;
}

// The configured size in logical pixels at the window's DPI, centred in the
// work area of its monitor.
void Wv2Shell::lage_setzen() {
    UINT dpi = GetDpiForWindow(fenster_);
    if (dpi == 0) dpi = 96;
    RECT r{0, 0, MulDiv(FENSTER_BREITE, dpi, 96), MulDiv(FENSTER_HOEHE, dpi, 96)};
    AdjustWindowRectExForDpi(&r, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
    int b = r.right - r.left, h = r.bottom - r.top;
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(fenster_, MONITOR_DEFAULTTOPRIMARY), &mi);
    int x = mi.rcWork.left + ((mi.rcWork.right - mi.rcWork.left) - b) / 2;
    int y = mi.rcWork.top + ((mi.rcWork.bottom - mi.rcWork.top) - h) / 2;
    SetWindowPos(fenster_, nullptr, x, y, b, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Wv2Shell::ansicht_anpassen() {
    if (!steuerung_) return;
    RECT r{};
    GetClientRect(fenster_, &r);
    steuerung_->lpVtbl->put_Bounds(steuerung_, r);
}

Fensterlage Wv2Shell::fenster_lage() {
    Fensterlage l;
    RECT r{};
    GetWindowRect(fenster_, &r);
    l.x = r.left;
    l.y = r.top;
    l.breite = r.right - r.left;
    l.hoehe = r.bottom - r.top;
    l.sichtbar = IsWindowVisible(fenster_) != FALSE;
    wchar_t titel[256] = {};
    GetWindowTextW(fenster_, titel, 256);
    l.titel = schmal(titel);
    l.bildschirm_breite = GetSystemMetrics(SM_CXSCREEN);
    l.bildschirm_hoehe = GetSystemMetrics(SM_CYSCREEN);
    for (WPARAM art : {ICON_BIG, ICON_SMALL}) {
        ICONINFO info{};
        auto* symbol = reinterpret_cast<HICON>(SendMessageW(fenster_, WM_GETICON, art, 0));
        if (!symbol || !GetIconInfo(symbol, &info)) continue;
        BITMAP b{};
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof b, &b);
        l.symbole.push_back(b.bmWidth);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
    return l;
}

std::vector<std::string> Wv2Shell::uriliste_pfade(const std::string& liste) {
    std::vector<std::string> pfade;
    std::size_t start = 0;
    while (start < liste.size()) {
        std::size_t ende = liste.find_first_of("\r\n", start);
        std::string zeile = liste.substr(start, ende == std::string::npos ? std::string::npos : ende - start);
        start = ende == std::string::npos ? liste.size() : ende + 1;
        if (zeile.empty() || zeile[0] == '#') continue;
        wchar_t pfad[MAX_PATH * 4];
        DWORD n = MAX_PATH * 4;
        if (SUCCEEDED(PathCreateFromUrlW(breit(zeile).c_str(), pfad, &n, 0))) pfade.push_back(schmal(pfad));
    }
    return pfade;
}

// ---- the view -------------------------------------------------------------------

HRESULT Wv2Shell::umgebung_fertig(HRESULT hr, wv2::Environment* umgebung) {
    if (FAILED(hr) || !umgebung) {
        startfehler_melden("die WebView2-Umgebung ließ sich nicht anlegen", hr);
        prozess_beenden(START_FEHLGESCHLAGEN);
    }
    umgebung_ = umgebung;
    umgebung_->lpVtbl->AddRef(umgebung_);
    auto* fertig = wv2::Rueckruf<wv2::ControllerCompletedHandler, HRESULT, wv2::Controller*>::neu(
        wv2::IID_ControllerCompletedHandler,
        [this](HRESULT hr, wv2::Controller* s) { return steuerung_fertig(hr, s); });
    hr = umgebung_->lpVtbl->CreateCoreWebView2Controller(umgebung_, fenster_, fertig);
    fertig->lpVtbl->Release(fertig);
    if (FAILED(hr)) {
        startfehler_melden("die WebView2-Ansicht ließ sich nicht anlegen", hr);
        prozess_beenden(START_FEHLGESCHLAGEN);
    }
    return S_OK;
}

HRESULT Wv2Shell::steuerung_fertig(HRESULT hr, wv2::Controller* steuerung) {
    if (FAILED(hr) || !steuerung) {
        startfehler_melden("die WebView2-Ansicht ließ sich nicht anlegen", hr);
        prozess_beenden(START_FEHLGESCHLAGEN);
    }
    steuerung_ = steuerung;
    steuerung_->lpVtbl->AddRef(steuerung_);
    steuerung_->lpVtbl->get_CoreWebView2(steuerung_, &ansicht_);
    if (!ansicht_) {
        startfehler_melden("die WebView2-Ansicht fehlt", E_POINTER);
        prozess_beenden(START_FEHLGESCHLAGEN);
    }
    wv2::Controller* zwei = nullptr;
    if (SUCCEEDED(steuerung_->lpVtbl->QueryInterface(steuerung_, wv2::IID_Controller2,
                                                     reinterpret_cast<void**>(&zwei)))) {
        zwei->lpVtbl->put_DefaultBackgroundColor(zwei, {255, HINTERGRUND_R, HINTERGRUND_G, HINTERGRUND_B});
        freigeben(zwei);
    }
    ansicht_anpassen();
    einstellungen_setzen();
    ereignisse_verbinden();
    ansicht_->lpVtbl->AddScriptToExecuteOnDocumentCreated(ansicht_, bruecke_.c_str(), nullptr);
    ansicht_->lpVtbl->AddWebResourceRequestedFilter(ansicht_, FILTER, wv2::RESSOURCE_ALLE);
    vor_dem_laden(reinterpret_cast<std::uintptr_t>(fenster_));
    ansicht_->lpVtbl->Navigate(ansicht_, breit(startadresse()).c_str());
    return S_OK;
}

void Wv2Shell::einstellungen_setzen() {
    wv2::Settings* e = nullptr;
    if (FAILED(ansicht_->lpVtbl->get_Settings(ansicht_, &e)) || !e) return;
    bool automatisierung = schalter().automatisierung;
    e->lpVtbl->put_IsWebMessageEnabled(e, TRUE);
    e->lpVtbl->put_IsStatusBarEnabled(e, FALSE);
    e->lpVtbl->put_AreHostObjectsAllowed(e, FALSE);
    e->lpVtbl->put_IsZoomControlEnabled(e, FALSE);
    // The page has a context menu of its own; the browser's (reload, back,
    // inspect) has no place in the program.
    e->lpVtbl->put_AreDefaultContextMenusEnabled(e, automatisierung);
    e->lpVtbl->put_AreDevToolsEnabled(e, automatisierung);
    freigeben(e);
}

void Wv2Shell::ereignisse_verbinden() {
    using namespace wv2;
    anmelden<NavigationStartingEventHandler, NavigationStartingEventArgs>(
        ansicht_, IID_NavigationStartingEventHandler,
        [this](WebView*, NavigationStartingEventArgs* a) { return navigation_pruefen(a); },
        &WebViewVtbl::add_NavigationStarting, &WebViewVtbl::add_FrameNavigationStarting);
    anmelden<NewWindowRequestedEventHandler, NewWindowRequestedEventArgs>(
        ansicht_, IID_NewWindowRequestedEventHandler,
        [](WebView*, NewWindowRequestedEventArgs* a) {
            // Handled without a window given: nothing opens.
            return a->lpVtbl->put_Handled(a, TRUE);
        },
        &WebViewVtbl::add_NewWindowRequested);
    anmelden<WebResourceRequestedEventHandler, WebResourceRequestedEventArgs>(
        ansicht_, IID_WebResourceRequestedEventHandler,
        [this](WebView*, WebResourceRequestedEventArgs* a) {
            seite_liefern(a);
            return S_OK;
        },
        &WebViewVtbl::add_WebResourceRequested);
    anmelden<WebMessageReceivedEventHandler, WebMessageReceivedEventArgs>(
        ansicht_, IID_WebMessageReceivedEventHandler,
        [this](WebView*, WebMessageReceivedEventArgs* a) {
            nachricht_nehmen(a);
            return S_OK;
        },
        &WebViewVtbl::add_WebMessageReceived);
    anmelden<ProcessFailedEventHandler, ProcessFailedEventArgs>(
        ansicht_, IID_ProcessFailedEventHandler,
        [this](WebView*, ProcessFailedEventArgs* a) { return prozess_gescheitert(a); },
        &WebViewVtbl::add_ProcessFailed);

    // The program writes no files of the page's choosing: every download is
    // cancelled (where the runtime has the event).
    WebView* vier = nullptr;
    if (SUCCEEDED(
            ansicht_->lpVtbl->QueryInterface(ansicht_, IID_WebView_4, reinterpret_cast<void**>(&vier)))) {
        anmelden<DownloadStartingEventHandler, DownloadStartingEventArgs>(
            vier, IID_DownloadStartingEventHandler,
            [](WebView*, DownloadStartingEventArgs* a) {
                a->lpVtbl->put_Cancel(a, TRUE);
                return a->lpVtbl->put_Handled(a, TRUE);
            },
            &WebViewVtbl::add_DownloadStarting);
        freigeben(vier);
    }
}

HRESULT Wv2Shell::navigation_pruefen(wv2::NavigationStartingEventArgs* a) {
    LPWSTR uri = nullptr;
    a->lpVtbl->get_Uri(a, &uri);
    if (!eigene_adresse(nehmen(uri))) a->lpVtbl->put_Cancel(a, TRUE);
    return S_OK;
}

HRESULT Wv2Shell::prozess_gescheitert(wv2::ProcessFailedEventArgs* a) {
    int art = -1;
    a->lpVtbl->get_ProcessFailedKind(a, &art);
    // A page that crashed is loaded once more; any other failure (the
    // browser process itself) at least shows the window.
    if (art == wv2::PROZESS_SEITE_BEENDET) {
        if (seitenprozess_beendet()) ansicht_->lpVtbl->Reload(ansicht_);
    } else {
        zeigen_jetzt();
    }
    return S_OK;
}

void Wv2Shell::seite_liefern(wv2::WebResourceRequestedEventArgs* a) {
    wv2::WebResourceRequest* anfrage = nullptr;
    if (FAILED(a->lpVtbl->get_Request(a, &anfrage)) || !anfrage) return;
    LPWSTR uri = nullptr;
    anfrage->lpVtbl->get_Uri(anfrage, &uri);
    freigeben(anfrage);
    Seitenantwort antwort = seite_anfragen(nehmen(uri));
    std::string kopf;
    for (auto& [name, wert] : antwort.kopfzeilen())
        kopf += name + ": " + wert + "\r\n";
    IStream* strom = SHCreateMemStream(reinterpret_cast<const BYTE*>(antwort.inhalt.data()),
                                       static_cast<UINT>(antwort.inhalt.size()));
    wv2::WebResourceResponse* r = nullptr;
    if (strom &&
        SUCCEEDED(umgebung_->lpVtbl->CreateWebResourceResponse(
            umgebung_, strom, antwort.status, breit(antwort.grund).c_str(), breit(kopf).c_str(), &r)))
        a->lpVtbl->put_Response(a, r);
    freigeben(r);
    if (strom) strom->Release();
}

void Wv2Shell::nachricht_nehmen(wv2::WebMessageReceivedEventArgs* a) {
    LPWSTR quelle = nullptr, text = nullptr;
    a->lpVtbl->get_Source(a, &quelle);
    std::string von = nehmen(quelle);
    if (FAILED(a->lpVtbl->TryGetWebMessageAsString(a, &text))) return;
    std::string nachricht = nehmen(text);
    if (nachricht == ABLAGE_NACHRICHT) {
        if (eigene_adresse(von)) ablage(abgelegte_pfade(a));
        return;
    }
    ShellBasis::nachricht(von, nachricht);
}

// The paths of the files the bridge handed over with a drop.
std::vector<std::string> Wv2Shell::abgelegte_pfade(wv2::WebMessageReceivedEventArgs* a) {
    std::vector<std::string> pfade;
    wv2::WebMessageReceivedEventArgs* zwei = nullptr;
    if (FAILED(a->lpVtbl->QueryInterface(a, wv2::IID_WebMessageReceivedEventArgs2,
                                         reinterpret_cast<void**>(&zwei))))
        return pfade;
    wv2::ObjectCollectionView* objekte = nullptr;
    UINT32 anzahl = 0;
    if (SUCCEEDED(zwei->lpVtbl->get_AdditionalObjects(zwei, &objekte)) && objekte)
        objekte->lpVtbl->get_Count(objekte, &anzahl);
    for (UINT32 i = 0; i < anzahl; ++i) {
        IUnknown* o = nullptr;
        if (FAILED(objekte->lpVtbl->GetValueAtIndex(objekte, i, &o)) || !o) continue;
        wv2::Datei* d = nullptr;
        if (SUCCEEDED(o->QueryInterface(wv2::IID_Datei, reinterpret_cast<void**>(&d))) && d) {
            LPWSTR pfad = nullptr;
            if (SUCCEEDED(d->lpVtbl->get_Path(d, &pfad))) pfade.push_back(nehmen(pfad));
            freigeben(d);
        }
        o->Release();
    }
    freigeben(objekte);
    freigeben(zwei);
    return pfade;
}

int Wv2Shell::ausfuehren(const Wv2Quelle& quelle) {
    if (!fenster_bauen()) {
        startfehler_melden("das Fenster ließ sich nicht anlegen", HRESULT_FROM_WIN32(GetLastError()));
        return START_FEHLGESCHLAGEN;
    }
    auto* fertig = wv2::Rueckruf<wv2::EnvironmentCompletedHandler, HRESULT, wv2::Environment*>::neu(
        wv2::IID_EnvironmentCompletedHandler,
        [this](HRESULT hr, wv2::Environment* u) { return umgebung_fertig(hr, u); });
    std::wstring daten = datenordner();
    HRESULT hr = quelle.erzeugen(daten.empty() ? nullptr : daten.c_str(), fertig);
    fertig->lpVtbl->Release(fertig);
    if (hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
        laufzeit_fehlt_melden(hr);
        return START_FEHLGESCHLAGEN;
    }
    if (FAILED(hr)) {
        startfehler_melden("WebView2 startet nicht", hr);
        return START_FEHLGESCHLAGEN;
    }
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    prozess_beenden(0);
}

} // namespace

int shell_ausfuehren(ShellStart start) {
    auto bruecke = ShellBasis::bruecke_text();
    if (!bruecke) {
        startfehler_melden("die eingebettete Brücke fehlt", S_OK);
        return START_FEHLGESCHLAGEN;
    }
    // WebView2 lives in a single-threaded apartment on the UI thread.
    if (!ComWohnung::fuer_immer()) {
        startfehler_melden("COM startet nicht", E_FAIL);
        return START_FEHLGESCHLAGEN;
    }
    auto quelle = webview2_finden();
    if (!quelle) return START_FEHLGESCHLAGEN;
    // The shell lives until the process ends; it is never destroyed.
    auto* shell = new Wv2Shell(std::move(start), std::move(*bruecke));
    return shell->ausfuehren(*quelle);
}
