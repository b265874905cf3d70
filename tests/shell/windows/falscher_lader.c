/* A stand-in for WebView2Loader.dll on a machine without the runtime: its
   creation function answers what the real loader answers there. */
#include <windows.h>

__declspec(dllexport) HRESULT WINAPI
    CreateCoreWebView2EnvironmentWithOptions(const wchar_t* browser, const wchar_t* daten, void* optionen,
                                             void* fertig) {
    (void)browser;
    (void)daten;
    (void)optionen;
    (void)fertig;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}
