#pragma once
// The WebView2 COM interfaces this shell uses, declared here from their
// documented definitions, so that nothing of the SDK is needed to build.
//
// Each interface is a C-style object: a pointer to a table of function
// pointers in the interface's documented method order, IUnknown's three
// first, then the base interface's methods, then its own. Methods the shell
// never calls keep their slot as a plain pointer, so the table still has the
// documented length; a compile-time check below holds each table to it, and
// tests/shell/windows/ calls through fake tables to catch a slot that moved.
#include "win32/win32.hpp"

#include <objidl.h>
#include <unknwn.h>

namespace wv2 {

// ---- plain types ------------------------------------------------------------
struct EventRegistrationToken {
    __int64 value;
};
struct Farbe { // COREWEBVIEW2_COLOR
    BYTE A, R, G, B;
};
constexpr int RESSOURCE_ALLE = 0;          // COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL
constexpr int PROZESS_BROWSER_BEENDET = 0; // COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED
constexpr int PROZESS_SEITE_BEENDET = 1;   // ..._RENDER_PROCESS_EXITED

#define QUARN_WV2_UNKNOWN(Self)                                                                              \
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(Self*, REFIID, void**);                                       \
    ULONG(STDMETHODCALLTYPE* AddRef)(Self*);                                                                 \
    ULONG(STDMETHODCALLTYPE* Release)(Self*)

// A slot the shell does not call.
using Frei = void*;

struct Environment;
struct Controller;
struct WebView;
struct Settings;
struct WebResourceResponse;

// ---- handlers: objects the shell implements ---------------------------------
// Every handler is IUnknown plus one Invoke(sender, args).
#define QUARN_WV2_HANDLER(Name, Sender, Args)                                                                \
    struct Name;                                                                                             \
    struct Name##Vtbl {                                                                                      \
        QUARN_WV2_UNKNOWN(Name);                                                                             \
        HRESULT(STDMETHODCALLTYPE* Invoke)(Name*, Sender, Args);                                             \
    };                                                                                                       \
    struct Name {                                                                                            \
        const Name##Vtbl* lpVtbl;                                                                            \
    }

struct NavigationStartingEventArgs;
struct WebMessageReceivedEventArgs;
struct NewWindowRequestedEventArgs;
struct WebResourceRequestedEventArgs;
struct ProcessFailedEventArgs;
struct DownloadStartingEventArgs;

QUARN_WV2_HANDLER(EnvironmentCompletedHandler, HRESULT, Environment*);
QUARN_WV2_HANDLER(ControllerCompletedHandler, HRESULT, Controller*);
QUARN_WV2_HANDLER(NavigationStartingEventHandler, WebView*, NavigationStartingEventArgs*);
QUARN_WV2_HANDLER(WebMessageReceivedEventHandler, WebView*, WebMessageReceivedEventArgs*);
QUARN_WV2_HANDLER(NewWindowRequestedEventHandler, WebView*, NewWindowRequestedEventArgs*);
QUARN_WV2_HANDLER(WebResourceRequestedEventHandler, WebView*, WebResourceRequestedEventArgs*);
QUARN_WV2_HANDLER(ProcessFailedEventHandler, WebView*, ProcessFailedEventArgs*);
QUARN_WV2_HANDLER(DownloadStartingEventHandler, WebView*, DownloadStartingEventArgs*);

// ---- ICoreWebView2Environment -------------------------------------------------
struct EnvironmentVtbl {
    QUARN_WV2_UNKNOWN(Environment);
    HRESULT(STDMETHODCALLTYPE* CreateCoreWebView2Controller)(Environment*, HWND, ControllerCompletedHandler*);
    HRESULT(STDMETHODCALLTYPE* CreateWebResourceResponse)
    (Environment*, IStream*, int status, LPCWSTR reason, LPCWSTR headers, WebResourceResponse** out);
    Frei get_BrowserVersionString;
    Frei add_NewBrowserVersionAvailable;
    Frei remove_NewBrowserVersionAvailable;
};
struct Environment {
    const EnvironmentVtbl* lpVtbl;
};

// ---- ICoreWebView2Controller and ICoreWebView2Controller2 ---------------------
struct ControllerVtbl {
    QUARN_WV2_UNKNOWN(Controller);
    Frei get_IsVisible;
    HRESULT(STDMETHODCALLTYPE* put_IsVisible)(Controller*, BOOL);
    Frei get_Bounds;
    HRESULT(STDMETHODCALLTYPE* put_Bounds)(Controller*, RECT);
    Frei get_ZoomFactor;
    Frei put_ZoomFactor;
    Frei add_ZoomFactorChanged;
    Frei remove_ZoomFactorChanged;
    Frei SetBoundsAndZoomFactor;
    HRESULT(STDMETHODCALLTYPE* MoveFocus)(Controller*, int reason);
    Frei add_MoveFocusRequested;
    Frei remove_MoveFocusRequested;
    Frei add_GotFocus;
    Frei remove_GotFocus;
    Frei add_LostFocus;
    Frei remove_LostFocus;
    Frei add_AcceleratorKeyPressed;
    Frei remove_AcceleratorKeyPressed;
    Frei get_ParentWindow;
    Frei put_ParentWindow;
    HRESULT(STDMETHODCALLTYPE* NotifyParentWindowPositionChanged)(Controller*);
    Frei Close;
    HRESULT(STDMETHODCALLTYPE* get_CoreWebView2)(Controller*, WebView**);
    // ICoreWebView2Controller2 (reached by QueryInterface)
    Frei get_DefaultBackgroundColor;
    HRESULT(STDMETHODCALLTYPE* put_DefaultBackgroundColor)(Controller*, Farbe);
};
struct Controller {
    const ControllerVtbl* lpVtbl;
};

// ---- ICoreWebView2, with ICoreWebView2_2 to _4 for the download event ---------
struct WebViewVtbl {
    QUARN_WV2_UNKNOWN(WebView);
    HRESULT(STDMETHODCALLTYPE* get_Settings)(WebView*, Settings**);
    Frei get_Source;
    HRESULT(STDMETHODCALLTYPE* Navigate)(WebView*, LPCWSTR uri);
    Frei NavigateToString;
    HRESULT(STDMETHODCALLTYPE* add_NavigationStarting)
    (WebView*, NavigationStartingEventHandler*, EventRegistrationToken*);
    Frei remove_NavigationStarting;
    Frei add_ContentLoading;
    Frei remove_ContentLoading;
    Frei add_SourceChanged;
    Frei remove_SourceChanged;
    Frei add_HistoryChanged;
    Frei remove_HistoryChanged;
    Frei add_NavigationCompleted;
    Frei remove_NavigationCompleted;
    HRESULT(STDMETHODCALLTYPE* add_FrameNavigationStarting)
    (WebView*, NavigationStartingEventHandler*, EventRegistrationToken*);
    Frei remove_FrameNavigationStarting;
    Frei add_FrameNavigationCompleted;
    Frei remove_FrameNavigationCompleted;
    Frei add_ScriptDialogOpening;
    Frei remove_ScriptDialogOpening;
    Frei add_PermissionRequested;
    Frei remove_PermissionRequested;
    HRESULT(STDMETHODCALLTYPE* add_ProcessFailed)
    (WebView*, ProcessFailedEventHandler*, EventRegistrationToken*);
    Frei remove_ProcessFailed;
    HRESULT(STDMETHODCALLTYPE* AddScriptToExecuteOnDocumentCreated)
    (WebView*, LPCWSTR script, IUnknown* handler);
    Frei RemoveScriptToExecuteOnDocumentCreated;
    HRESULT(STDMETHODCALLTYPE* ExecuteScript)(WebView*, LPCWSTR script, IUnknown* handler);
    Frei CapturePreview;
    HRESULT(STDMETHODCALLTYPE* Reload)(WebView*);
    Frei PostWebMessageAsJson;
    Frei PostWebMessageAsString;
    HRESULT(STDMETHODCALLTYPE* add_WebMessageReceived)
    (WebView*, WebMessageReceivedEventHandler*, EventRegistrationToken*);
    Frei remove_WebMessageReceived;
    Frei CallDevToolsProtocolMethod;
    Frei get_BrowserProcessId;
    Frei get_CanGoBack;
    Frei get_CanGoForward;
    Frei GoBack;
    Frei GoForward;
    Frei GetDevToolsProtocolEventReceiver;
    Frei Stop;
    HRESULT(STDMETHODCALLTYPE* add_NewWindowRequested)
    (WebView*, NewWindowRequestedEventHandler*, EventRegistrationToken*);
    Frei remove_NewWindowRequested;
    Frei add_DocumentTitleChanged;
    Frei remove_DocumentTitleChanged;
    Frei get_DocumentTitle;
    Frei AddHostObjectToScript;
    Frei RemoveHostObjectFromScript;
    Frei OpenDevToolsWindow;
    Frei add_ContainsFullScreenElementChanged;
    Frei remove_ContainsFullScreenElementChanged;
    Frei get_ContainsFullScreenElement;
    HRESULT(STDMETHODCALLTYPE* add_WebResourceRequested)
    (WebView*, WebResourceRequestedEventHandler*, EventRegistrationToken*);
    Frei remove_WebResourceRequested;
    HRESULT(STDMETHODCALLTYPE* AddWebResourceRequestedFilter)(WebView*, LPCWSTR uri, int context);
    Frei RemoveWebResourceRequestedFilter;
    Frei add_WindowCloseRequested;
    Frei remove_WindowCloseRequested;
    // ICoreWebView2_2
    Frei add_WebResourceResponseReceived;
    Frei remove_WebResourceResponseReceived;
    Frei NavigateWithWebResourceRequest;
    Frei add_DOMContentLoaded;
    Frei remove_DOMContentLoaded;
    Frei get_CookieManager;
    Frei get_Environment;
    // ICoreWebView2_3
    Frei TrySuspend;
    Frei Resume;
    Frei get_IsSuspended;
    Frei SetVirtualHostNameToFolderMapping;
    Frei ClearVirtualHostNameToFolderMapping;
    // ICoreWebView2_4
    Frei add_FrameCreated;
    Frei remove_FrameCreated;
    HRESULT(STDMETHODCALLTYPE* add_DownloadStarting)
    (WebView*, DownloadStartingEventHandler*, EventRegistrationToken*);
    Frei remove_DownloadStarting;
};
struct WebView {
    const WebViewVtbl* lpVtbl;
};

// ---- ICoreWebView2Settings ----------------------------------------------------
struct SettingsVtbl {
    QUARN_WV2_UNKNOWN(Settings);
    Frei get_IsScriptEnabled;
    Frei put_IsScriptEnabled;
    Frei get_IsWebMessageEnabled;
    HRESULT(STDMETHODCALLTYPE* put_IsWebMessageEnabled)(Settings*, BOOL);
    Frei get_AreDefaultScriptDialogsEnabled;
    Frei put_AreDefaultScriptDialogsEnabled;
    Frei get_IsStatusBarEnabled;
    HRESULT(STDMETHODCALLTYPE* put_IsStatusBarEnabled)(Settings*, BOOL);
    Frei get_AreDevToolsEnabled;
    HRESULT(STDMETHODCALLTYPE* put_AreDevToolsEnabled)(Settings*, BOOL);
    Frei get_AreDefaultContextMenusEnabled;
    HRESULT(STDMETHODCALLTYPE* put_AreDefaultContextMenusEnabled)(Settings*, BOOL);
    Frei get_AreHostObjectsAllowed;
    HRESULT(STDMETHODCALLTYPE* put_AreHostObjectsAllowed)(Settings*, BOOL);
    Frei get_IsZoomControlEnabled;
    HRESULT(STDMETHODCALLTYPE* put_IsZoomControlEnabled)(Settings*, BOOL);
    Frei get_IsBuiltInErrorPageEnabled;
    Frei put_IsBuiltInErrorPageEnabled;
};
struct Settings {
    const SettingsVtbl* lpVtbl;
};

// ---- event arguments ----------------------------------------------------------
struct NavigationStartingEventArgsVtbl {
    QUARN_WV2_UNKNOWN(NavigationStartingEventArgs);
    HRESULT(STDMETHODCALLTYPE* get_Uri)(NavigationStartingEventArgs*, LPWSTR*);
    Frei get_IsUserInitiated;
    Frei get_IsRedirected;
    Frei get_RequestHeaders;
    Frei get_Cancel;
    HRESULT(STDMETHODCALLTYPE* put_Cancel)(NavigationStartingEventArgs*, BOOL);
    Frei get_NavigationId;
};
struct NavigationStartingEventArgs {
    const NavigationStartingEventArgsVtbl* lpVtbl;
};

struct ObjectCollectionView;
struct WebMessageReceivedEventArgsVtbl {
    QUARN_WV2_UNKNOWN(WebMessageReceivedEventArgs);
    HRESULT(STDMETHODCALLTYPE* get_Source)(WebMessageReceivedEventArgs*, LPWSTR*);
    Frei get_WebMessageAsJson;
    HRESULT(STDMETHODCALLTYPE* TryGetWebMessageAsString)(WebMessageReceivedEventArgs*, LPWSTR*);
    // ICoreWebView2WebMessageReceivedEventArgs2 (reached by QueryInterface)
    HRESULT(STDMETHODCALLTYPE* get_AdditionalObjects)(WebMessageReceivedEventArgs*, ObjectCollectionView**);
};
struct WebMessageReceivedEventArgs {
    const WebMessageReceivedEventArgsVtbl* lpVtbl;
};

struct ObjectCollectionViewVtbl {
    QUARN_WV2_UNKNOWN(ObjectCollectionView);
    HRESULT(STDMETHODCALLTYPE* get_Count)(ObjectCollectionView*, UINT32*);
    HRESULT(STDMETHODCALLTYPE* GetValueAtIndex)(ObjectCollectionView*, UINT32, IUnknown**);
};
struct ObjectCollectionView {
    const ObjectCollectionViewVtbl* lpVtbl;
};

struct Datei; // ICoreWebView2File
struct DateiVtbl {
    QUARN_WV2_UNKNOWN(Datei);
    HRESULT(STDMETHODCALLTYPE* get_Path)(Datei*, LPWSTR*);
};
struct Datei {
    const DateiVtbl* lpVtbl;
};

struct NewWindowRequestedEventArgsVtbl {
    QUARN_WV2_UNKNOWN(NewWindowRequestedEventArgs);
    Frei get_Uri;
    Frei put_NewWindow;
    Frei get_NewWindow;
    HRESULT(STDMETHODCALLTYPE* put_Handled)(NewWindowRequestedEventArgs*, BOOL);
    Frei get_Handled;
    Frei get_IsUserInitiated;
    Frei GetDeferral;
    Frei get_WindowFeatures;
};
struct NewWindowRequestedEventArgs {
    const NewWindowRequestedEventArgsVtbl* lpVtbl;
};

struct WebResourceRequest;
struct WebResourceRequestedEventArgsVtbl {
    QUARN_WV2_UNKNOWN(WebResourceRequestedEventArgs);
    HRESULT(STDMETHODCALLTYPE* get_Request)(WebResourceRequestedEventArgs*, WebResourceRequest**);
    Frei get_Response;
    HRESULT(STDMETHODCALLTYPE* put_Response)(WebResourceRequestedEventArgs*, WebResourceResponse*);
    Frei GetDeferral;
    Frei get_ResourceContext;
};
struct WebResourceRequestedEventArgs {
    const WebResourceRequestedEventArgsVtbl* lpVtbl;
};

struct WebResourceRequestVtbl {
    QUARN_WV2_UNKNOWN(WebResourceRequest);
    HRESULT(STDMETHODCALLTYPE* get_Uri)(WebResourceRequest*, LPWSTR*);
    Frei put_Uri;
    Frei get_Method;
    Frei put_Method;
    Frei get_Content;
    Frei put_Content;
    Frei get_Headers;
};
struct WebResourceRequest {
    const WebResourceRequestVtbl* lpVtbl;
};

struct WebResourceResponseVtbl {
    QUARN_WV2_UNKNOWN(WebResourceResponse);
    Frei get_Content;
    Frei put_Content;
    Frei get_Headers;
    Frei get_StatusCode;
    Frei put_StatusCode;
    Frei get_ReasonPhrase;
    Frei put_ReasonPhrase;
};
struct WebResourceResponse {
    const WebResourceResponseVtbl* lpVtbl;
};

struct ProcessFailedEventArgsVtbl {
    QUARN_WV2_UNKNOWN(ProcessFailedEventArgs);
    HRESULT(STDMETHODCALLTYPE* get_ProcessFailedKind)(ProcessFailedEventArgs*, int*);
};
struct ProcessFailedEventArgs {
    const ProcessFailedEventArgsVtbl* lpVtbl;
};

struct DownloadStartingEventArgsVtbl {
    QUARN_WV2_UNKNOWN(DownloadStartingEventArgs);
    Frei get_DownloadOperation;
    Frei get_Cancel;
    HRESULT(STDMETHODCALLTYPE* put_Cancel)(DownloadStartingEventArgs*, BOOL);
    Frei get_ResultFilePath;
    Frei put_ResultFilePath;
    Frei get_Handled;
    HRESULT(STDMETHODCALLTYPE* put_Handled)(DownloadStartingEventArgs*, BOOL);
    Frei GetDeferral;
};
struct DownloadStartingEventArgs {
    const DownloadStartingEventArgsVtbl* lpVtbl;
};

// ---- the loader's creation function -------------------------------------------
using EnvironmentErzeugen = HRESULT(STDAPICALLTYPE*)(LPCWSTR browser_ordner, LPCWSTR daten_ordner,
                                                     IUnknown* optionen, EnvironmentCompletedHandler* fertig);
constexpr const char* ERZEUGEN_NAME = "CreateCoreWebView2EnvironmentWithOptions";

// ---- the installed runtime's own entry ------------------------------------------
// What the loader calls in the runtime's EmbeddedBrowserWebView.dll: a flag
// the loader always sets, the kind of runtime (installed, or one shipped
// beside the program), then the loader's own last three arguments.
using LaufzeitErzeugen = HRESULT(STDMETHODCALLTYPE*)(bool gesetzt, int art, LPCWSTR daten_ordner,
                                                     IUnknown* optionen, EnvironmentCompletedHandler* fertig);
constexpr const char* LAUFZEIT_ERZEUGEN_NAME = "CreateWebViewEnvironmentWithOptionsInternal";
constexpr int LAUFZEIT_INSTALLIERT = 0;

// ---- interface identifiers ----------------------------------------------------
// clang-format off
constexpr GUID IID_Controller2 = {0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
constexpr GUID IID_WebView_4 = {0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
constexpr GUID IID_WebMessageReceivedEventArgs2 = {0x06fc7ab7, 0xc90c, 0x4297, {0x93, 0x89, 0x33, 0xca, 0x01, 0xcf, 0x6d, 0x5e}};
constexpr GUID IID_Datei = {0xf2c19559, 0x6bc1, 0x4583, {0xa7, 0x57, 0x90, 0x02, 0x1b, 0xe9, 0xaf, 0xec}};
// clang-format on

// ---- the documented lengths -----------------------------------------------------
// IUnknown's 3 slots plus the interface's methods, with those of its bases.
constexpr std::size_t slots(std::size_t methoden) {
    return 3 + methoden;
}
template <class Vtbl> constexpr std::size_t laenge = sizeof(Vtbl) / sizeof(void*);

static_assert(laenge<EnvironmentVtbl> == slots(5), "ICoreWebView2Environment");
static_assert(laenge<ControllerVtbl> == slots(23 + 2), "ICoreWebView2Controller2");
static_assert(laenge<WebViewVtbl> == slots(58 + 7 + 5 + 4), "ICoreWebView2_4");
static_assert(laenge<SettingsVtbl> == slots(18), "ICoreWebView2Settings");
static_assert(laenge<NavigationStartingEventArgsVtbl> == slots(7),
              "ICoreWebView2NavigationStartingEventArgs");
static_assert(laenge<WebMessageReceivedEventArgsVtbl> == slots(3 + 1),
              "ICoreWebView2WebMessageReceivedEventArgs2");
static_assert(laenge<ObjectCollectionViewVtbl> == slots(2), "ICoreWebView2ObjectCollectionView");
static_assert(laenge<DateiVtbl> == slots(1), "ICoreWebView2File");
static_assert(laenge<NewWindowRequestedEventArgsVtbl> == slots(8),
              "ICoreWebView2NewWindowRequestedEventArgs");
static_assert(laenge<WebResourceRequestedEventArgsVtbl> == slots(5),
              "ICoreWebView2WebResourceRequestedEventArgs");
static_assert(laenge<WebResourceRequestVtbl> == slots(7), "ICoreWebView2WebResourceRequest");
static_assert(laenge<WebResourceResponseVtbl> == slots(7), "ICoreWebView2WebResourceResponse");
static_assert(laenge<ProcessFailedEventArgsVtbl> == slots(1), "ICoreWebView2ProcessFailedEventArgs");
static_assert(laenge<DownloadStartingEventArgsVtbl> == slots(8), "ICoreWebView2DownloadStartingEventArgs");
static_assert(laenge<EnvironmentCompletedHandlerVtbl> == slots(1), "a completed handler has one Invoke");
static_assert(laenge<WebResourceRequestedEventHandlerVtbl> == slots(1), "an event handler has one Invoke");

} // namespace wv2
