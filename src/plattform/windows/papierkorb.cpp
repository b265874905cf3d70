// The recycle bin and the shell on Windows: the Win32 calls behind the
// decisions of kern/loeschen, the file operation with its veto sink, opening,
// showing and emptying.
#include "plattform/windows/win32.hpp"
// after windows.h
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <thread>

#include "kern/baum.hpp"
#include "kern/loeschen.hpp"
#include "kern/text.hpp"
#include "plattform/plattform.hpp"

namespace {

const wchar_t* w(const std::u16string& s) {
    return reinterpret_cast<const wchar_t*>(s.c_str());
}
const wchar_t* w(const char16_t* s) {
    return reinterpret_cast<const wchar_t*>(s);
}

class Win32Papierkorbquelle final : public WindowsPapierkorbquelle {
  public:
    bool volumenpfad(const std::u16string& pfad, char16_t (&puffer)[300]) override {
        return GetVolumePathNameW(w(pfad), reinterpret_cast<wchar_t*>(puffer), 300) != 0;
    }
    uint32_t laufwerkstyp(const char16_t* volumenpfad) override { return GetDriveTypeW(w(volumenpfad)); }
    bool volumenname(const char16_t* volumenpfad, char16_t (&puffer)[64]) override {
        return GetVolumeNameForVolumeMountPointW(w(volumenpfad), reinterpret_cast<wchar_t*>(puffer), 64) != 0;
    }
    bool hkcu_dword(std::u16string_view schluessel, std::u16string_view wert, uint32_t& zahl) override {
        const std::u16string s(schluessel), n(wert);
        DWORD d = 0, groesse = sizeof d;
        const LSTATUS r =
            RegGetValueW(HKEY_CURRENT_USER, w(s), w(n), RRF_RT_REG_DWORD, nullptr, &d, &groesse);
        zahl = r == ERROR_SUCCESS ? d : 0;
        return r == ERROR_SUCCESS;
    }
};

class Win32Papierkorb final : public Papierkorbpruefer {
  public:
    std::optional<std::string_view> grund(std::u16string_view pfad, uint64_t groesse) override {
        return papierkorb_grund_windows(q_, pfad, groesse);
    }
    std::optional<uint64_t> hoechstgroesse(std::u16string_view pfad) override {
        return papierkorb_hoechstgroesse_windows(q_, pfad);
    }

  private:
    Win32Papierkorbquelle q_;
};

// The sink that refuses every item the shell would destroy instead of
// recycling; everything else passes.
class Wache final : public IFileOperationProgressSink {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** p) override {
        if (iid == IID_IUnknown || iid == IID_IFileOperationProgressSink) {
            *p = static_cast<IFileOperationProgressSink*>(this);
            AddRef();
            return S_OK;
        }
        *p = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the stack of the move, longer than the operation.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
        return loeschen_verweigern(flags) ? E_FAIL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT, IShellItem*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                           IShellItem*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                           IShellItem*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT, IShellItem*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT,
                                          IShellItem*) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }
};

class Win32Dateioperation final : public Dateioperation {
  public:
    bool anlegen() override {
        return SUCCEEDED(CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&op_)));
    }
    bool besitzer_setzen(std::uintptr_t fenster) override {
        return SUCCEEDED(op_->SetOwnerWindow(reinterpret_cast<HWND>(fenster)));
    }
    bool flags_setzen(uint32_t flags) override { return SUCCEEDED(op_->SetOperationFlags(flags)); }
    bool wache_setzen() override { return SUCCEEDED(op_->Advise(&wache_, &marke_)); }
    bool eintrag_loeschen(const std::u16string& pfad) override {
        IShellItem* item = nullptr;
        if (FAILED(SHCreateItemFromParsingName(w(pfad), nullptr, IID_PPV_ARGS(&item)))) return false;
        const bool ok = SUCCEEDED(op_->DeleteItem(item, nullptr));
        item->Release();
        return ok;
    }
    void ausfuehren() override { op_->PerformOperations(); }
    std::optional<bool> abgebrochen() override {
        BOOL a = FALSE;
        if (FAILED(op_->GetAnyOperationsAborted(&a))) return std::nullopt;
        return a != FALSE;
    }
    void freigeben() override {
        if (!op_) return;
        if (marke_) op_->Unadvise(marke_);
        op_->Release();
        op_ = nullptr;
    }
    bool nicht_gefunden(std::u16string_view pfad) override {
        const std::u16string lang = langer_pfad(pfad, Pfadregeln::windows);
        if (GetFileAttributesW(w(lang)) != INVALID_FILE_ATTRIBUTES) return false;
        const DWORD f = GetLastError();
        return f == ERROR_FILE_NOT_FOUND || f == ERROR_PATH_NOT_FOUND;
    }

  private:
    IFileOperation* op_ = nullptr;
    Wache wache_;
    DWORD marke_ = 0;
};

// A single-threaded apartment for the calling thread, closed with the object
// when it was opened (also when COM answered that it was open already).
struct Wohnung {
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    ~Wohnung() {
        if (SUCCEEDED(hr)) CoUninitialize();
    }
};

bool shell_ausfuehren(const std::u16string& datei) {
    const auto r = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", w(breit_mit_null(datei)), nullptr, nullptr, SW_SHOWNORMAL));
    return r > 32;
}

bool im_explorer_zeigen(const std::u16string& pfad) {
    Wohnung com;
    PIDLIST_ABSOLUTE liste = nullptr;
    if (FAILED(SHParseDisplayName(w(breit_mit_null(pfad)), nullptr, &liste, 0, nullptr)) || !liste)
        return false;
    const bool ok = SUCCEEDED(SHOpenFolderAndSelectItems(liste, 0, nullptr, 0));
    CoTaskMemFree(liste);
    return ok;
}

template <class F> auto auf_eigenem_faden(F f) {
    decltype(f()) ergebnis{};
    std::thread t([&] { ergebnis = f(); });
    t.join();
    return ergebnis;
}

std::optional<std::u16string> temp_pfad() {
    wchar_t puffer[MAX_PATH + 2] = {};
    using Get2 = DWORD(WINAPI*)(DWORD, LPWSTR);
    const auto zwei = reinterpret_cast<Get2>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTempPath2W")));
    const DWORD n = zwei ? zwei(MAX_PATH + 2, puffer) : GetTempPathW(MAX_PATH + 2, puffer);
    if (n == 0 || n > MAX_PATH + 1) return std::nullopt;
    return std::u16string(reinterpret_cast<const char16_t*>(puffer), n);
}

std::optional<std::u16string> downloads_pfad() {
    PWSTR p = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &p)) || !p) {
        CoTaskMemFree(p);
        return std::nullopt;
    }
    std::u16string z(reinterpret_cast<const char16_t*>(p));
    CoTaskMemFree(p);
    return z;
}

} // namespace

Papierkorbpruefer& papierkorb_pruefer() {
    static Win32Papierkorb p;
    return p;
}

PapierkorbErgebnis papierkorb_verschieben(const std::vector<std::u16string>& pfade, std::uintptr_t fenster) {
    Wohnung com;
    Win32Dateioperation op;
    return papierkorb_verschieben_mit(op, pfade, fenster);
}

std::optional<Dateistand> dateistand_lesen(std::u16string_view pfad) {
    const std::u16string lang = langer_pfad(pfad, Pfadregeln::windows);
    // The entry itself, not what a link in its place points to.
    HANDLE h = CreateFileW(w(lang), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION i{};
    const bool ok = GetFileInformationByHandle(h, &i) != 0;
    CloseHandle(h);
    if (!ok) return std::nullopt;
    Dateistand d;
    d.groesse = (uint64_t{i.nFileSizeHigh} << 32) | i.nFileSizeLow;
    d.zeit = (uint64_t{i.ftLastWriteTime.dwHighDateTime} << 32) | i.ftLastWriteTime.dwLowDateTime;
    d.regulaer = !(i.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    d.geraet = i.dwVolumeSerialNumber;
    d.kennung = (uint64_t{i.nFileIndexHigh} << 32) | i.nFileIndexLow;
    return d;
}

bool shell_oeffnen(std::u16string_view pfad) {
    // A removed entry is not opened: the shell would complete a missing name
    // to a program of the same name.
    const std::u16string lang = langer_pfad(pfad, Pfadregeln::windows);
    if (GetFileAttributesW(w(lang)) == INVALID_FILE_ATTRIBUTES) return false;
    return shell_ausfuehren(std::u16string(pfad));
}

bool im_dateimanager_zeigen(std::u16string_view pfad) {
    const std::u16string p(pfad);
    return auf_eigenem_faden([&] { return im_explorer_zeigen(p); });
}

bool einstellungen_oeffnen(std::string_view ziel) {
    static const std::pair<std::string_view, const char16_t*> seiten[] = {
        {"speicher", u"ms-settings:storagesense"},
        {"empfehlungen", u"ms-settings:storagerecommendations"},
        {"apps", u"ms-settings:appsfeatures"},
        {"energie", u"ms-settings:powersleep"},
    };
    for (const auto& [schluessel, uri] : seiten)
        if (schluessel == ziel) return shell_ausfuehren(uri);
    return false;
}

bool bekannten_ordner_oeffnen(std::string_view welcher) {
    std::optional<std::u16string> p;
    if (welcher == "temp")
        p = temp_pfad();
    else if (welcher == "downloads")
        p = downloads_pfad();
    return p && shell_ausfuehren(*p);
}

bool papierkorb_entleeren(std::uintptr_t fenster) {
    return auf_eigenem_faden([&] {
        Wohnung com;
        return SUCCEEDED(SHEmptyRecycleBinW(reinterpret_cast<HWND>(fenster), nullptr, SHERB_NOCONFIRMATION));
    });
}
