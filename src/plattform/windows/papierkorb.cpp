// The recycle bin and the shell on Windows: the Win32 calls behind the
// decisions of kern/loeschen, the file operation with its veto sink, opening,
// showing and emptying.
#include "win32/win32.hpp"
// after windows.h
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <utility>
#include <vector>

#include "kern/baum.hpp"
#include "kern/loeschen.hpp"
#include "kern/text.hpp"
#include "plattform/plattform.hpp"
#include "plattform/windows/windows.hpp"
#include "win32/com_wohnung.hpp"

namespace {

class Win32Papierkorbquelle final : public WindowsPapierkorbquelle {
  public:
    bool volumenpfad(const std::u16string& pfad, char16_t (&puffer)[300]) override {
        return GetVolumePathNameW(breit(pfad), reinterpret_cast<wchar_t*>(puffer), 300) != 0;
    }
    uint32_t laufwerkstyp(const char16_t* volumenpfad) override { return GetDriveTypeW(breit(volumenpfad)); }
    bool volumenname(const char16_t* volumenpfad, char16_t (&puffer)[64]) override {
        return GetVolumeNameForVolumeMountPointW(breit(volumenpfad), reinterpret_cast<wchar_t*>(puffer),
                                                 64) != 0;
    }
    bool hkcu_dword(std::u16string_view schluessel, std::u16string_view wert, uint32_t& zahl) override {
        const std::u16string s(schluessel), n(wert);
        DWORD d = 0, groesse = sizeof d;
        const LSTATUS r =
            RegGetValueW(HKEY_CURRENT_USER, breit(s), breit(n), RRF_RT_REG_DWORD, nullptr, &d, &groesse);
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
// recycling, and tells which of the operation's items they were; everything
// else passes.
class Wache final : public IFileOperationProgressSink {
  public:
    // The operation's items in the order they were handed over (null for one
    // that could not be made).
    std::vector<IShellItem*> eintraege;
    std::vector<std::size_t> verweigert;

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
    HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem* item) override {
        if (!loeschen_verweigern(flags)) return S_OK;
        for (std::size_t i = 0; i < eintraege.size(); ++i) {
            int ordnung = 1;
            if (eintraege[i] && item && SUCCEEDED(eintraege[i]->Compare(item, SICHINT_CANONICAL, &ordnung)) &&
                ordnung == 0) {
                verweigert.push_back(i);
                break;
            }
        }
        return E_FAIL;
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
        wache_.verweigert.clear();
        return SUCCEEDED(CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&op_)));
    }
    bool besitzer_setzen(std::uintptr_t fenster) override {
        return SUCCEEDED(op_->SetOwnerWindow(reinterpret_cast<HWND>(fenster)));
    }
    bool flags_setzen(uint32_t flags) override { return SUCCEEDED(op_->SetOperationFlags(flags)); }
    bool wache_setzen() override { return SUCCEEDED(op_->Advise(&wache_, &marke_)); }
    bool eintrag_loeschen(const std::u16string& pfad) override {
        IShellItem* item = nullptr;
        if (FAILED(SHCreateItemFromParsingName(breit(pfad), nullptr, IID_PPV_ARGS(&item)))) {
            wache_.eintraege.push_back(nullptr);
            return false;
        }
        const bool ok = SUCCEEDED(op_->DeleteItem(item, nullptr));
        // Kept until the operation is released, for the sink to name a veto.
        wache_.eintraege.push_back(item);
        return ok;
    }
    void ausfuehren() override { op_->PerformOperations(); }
    std::optional<bool> abgebrochen() override {
        BOOL a = FALSE;
        if (FAILED(op_->GetAnyOperationsAborted(&a))) return std::nullopt;
        return a != FALSE;
    }
    void freigeben() override {
        for (IShellItem* i : wache_.eintraege)
            if (i) i->Release();
        wache_.eintraege.clear();
        if (!op_) return;
        if (marke_) op_->Unadvise(marke_);
        marke_ = 0;
        op_->Release();
        op_ = nullptr;
    }
    std::vector<std::size_t> verweigert() override { return std::exchange(wache_.verweigert, {}); }
    bool nicht_gefunden(std::u16string_view pfad) override {
        const std::u16string lang = langer_pfad(pfad, Pfadregeln::windows);
        if (GetFileAttributesW(breit(lang)) != INVALID_FILE_ATTRIBUTES) return false;
        const DWORD f = GetLastError();
        return f == ERROR_FILE_NOT_FOUND || f == ERROR_PATH_NOT_FOUND;
    }

  private:
    IFileOperation* op_ = nullptr;
    Wache wache_;
    DWORD marke_ = 0;
};

// What Windows tells of an entry, from a handle opened for attributes only.
class Win32Windowsdateien final : public Windowsdateien {
  public:
    Oeffnung oeffnen(std::u16string_view pfad, bool folgen, Windowseintrag& e) override {
        const std::u16string lang = langer_pfad(pfad, Pfadregeln::windows);
        const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (folgen ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
        HANDLE h = CreateFileW(breit(lang), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               flags, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD f = GetLastError();
            if (f == ERROR_FILE_NOT_FOUND || f == ERROR_PATH_NOT_FOUND) return Oeffnung::fehlt;
            return f == ERROR_ACCESS_DENIED ? Oeffnung::kein_zugriff : Oeffnung::fehler;
        }
        const bool ok = lesen(h, e);
        CloseHandle(h);
        return ok ? Oeffnung::da : Oeffnung::fehler;
    }

  private:
    static bool lesen(HANDLE h, Windowseintrag& e) {
        BY_HANDLE_FILE_INFORMATION i{};
        FILE_BASIC_INFO basis{};
        if (!GetFileInformationByHandle(h, &i) ||
            !GetFileInformationByHandleEx(h, FileBasicInfo, &basis, sizeof basis))
            return false;
        e.volumen = i.dwVolumeSerialNumber;
        e.kennung = (uint64_t{i.nFileIndexHigh} << 32) | i.nFileIndexLow;
        e.attribute = i.dwFileAttributes;
        e.groesse = (uint64_t{i.nFileSizeHigh} << 32) | i.nFileSizeLow;
        e.zeit = (uint64_t{i.ftLastWriteTime.dwHighDateTime} << 32) | i.ftLastWriteTime.dwLowDateTime;
        e.aenderung = static_cast<uint64_t>(basis.ChangeTime.QuadPart);
        e.tag = 0;
        if (i.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            FILE_ATTRIBUTE_TAG_INFO t{};
            if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &t, sizeof t)) e.tag = t.ReparseTag;
        }
        std::optional<std::u16string> p = endpfad_von(h);
        if (!p) return false;
        e.endpfad = std::move(*p);
        return true;
    }
};

bool shell_ausfuehren(const std::u16string& datei) {
    const auto r = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", breit(breit_mit_null(datei)), nullptr, nullptr, SW_SHOWNORMAL));
    return r > 32;
}

bool im_explorer_zeigen(const std::u16string& pfad) {
    PIDLIST_ABSOLUTE liste = nullptr;
    if (FAILED(SHParseDisplayName(breit(breit_mit_null(pfad)), nullptr, &liste, 0, nullptr)) || !liste)
        return false;
    const bool ok = SUCCEEDED(SHOpenFolderAndSelectItems(liste, 0, nullptr, 0));
    CoTaskMemFree(liste);
    return ok;
}

} // namespace

std::unique_ptr<Papierkorbpruefer> papierkorb_pruefer() {
    return std::make_unique<Win32Papierkorb>();
}

PapierkorbErgebnis papierkorb_verschieben(const Verschiebeauftrag& auftrag, std::uintptr_t fenster) {
    ComWohnung com;
    Win32Dateioperation op;
    Win32Windowsdateien dateien;
    return windows_verschieben_mit(op, dateien, datei_lister(), auftrag, fenster);
}

std::optional<Dateistand> dateistand_lesen(const Wurzelangabe& wurzel, std::u16string_view relativ) {
    Win32Windowsdateien dateien;
    return windows_stand(dateien, wurzel, relativ);
}

bool shell_oeffnen(std::u16string_view pfad) {
    // A removed entry is not opened: the shell would complete a missing name
    // to a program of the same name. Nor is one whose plain path names a
    // neighbour (a trailing dot or blank the shell would drop).
    const std::u16string lang = langer_pfad(pfad, Pfadregeln::windows);
    if (!shell_pfad_eindeutig(pfad) || GetFileAttributesW(breit(lang)) == INVALID_FILE_ATTRIBUTES)
        return false;
    return shell_ausfuehren(std::u16string(pfad));
}

bool im_dateimanager_zeigen(std::u16string_view pfad) {
    if (!shell_pfad_eindeutig(pfad)) return false;
    const std::u16string p(pfad);
    return in_eigener_wohnung([&] { return im_explorer_zeigen(p); });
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
    std::optional<std::string> p;
    if (welcher == "temp")
        p = temp_ordner();
    else if (welcher == "downloads")
        p = downloads_ordner();
    return p && shell_ausfuehren(text_zu_utf16(*p));
}

bool papierkorb_entleeren(std::uintptr_t fenster) {
    return in_eigener_wohnung([&] {
        return SUCCEEDED(SHEmptyRecycleBinW(reinterpret_cast<HWND>(fenster), nullptr, SHERB_NOCONFIRMATION));
    });
}
