// The NTFS fast mode on Windows: the volume \\.\C: opened raw, its geometry
// and single records from NTFS's control codes (method "einzeln"), the raw
// runs as the fallback (method "laufwerk").

#include <cstdio>

#include "kern/text.hpp"
#include "mft/treiber.hpp"
#include "plattform/plattform.hpp"
#include "plattform/windows/ntfs_windows.hpp"
#include "plattform/windows/win32.hpp"

namespace {

constexpr DWORD STEUERCODE_VOLUMENDATEN = 0x00090064; // FSCTL_GET_NTFS_VOLUME_DATA
constexpr DWORD STEUERCODE_SATZ = 0x00090068;         // FSCTL_GET_NTFS_FILE_RECORD

uint32_t hresult_aus(DWORD fehler) {
    return 0x80070000u | (fehler & 0xFFFF);
}

// A volume handle that is closed on every path.
struct Griff {
    HANDLE h = INVALID_HANDLE_VALUE;
    Griff() = default;
    explicit Griff(HANDLE x) : h(x) {}
    Griff(const Griff&) = delete;
    Griff& operator=(const Griff&) = delete;
    ~Griff() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

// CreateFileW as the fast mode opens volumes: "zugriff" for access denied,
// else the Windows error text.
HANDLE laufwerk_oeffnen(const std::u16string& pfad, bool ungepuffert, std::string& fehler) {
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(pfad.c_str()), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           ungepuffert ? FILE_FLAG_NO_BUFFERING : 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const uint32_t hr = hresult_aus(GetLastError());
        fehler = hr == 0x80070005u ? "zugriff" : windows_fehlertext(hr);
    }
    return h;
}

class WindowsSatzleser : public Satzleser {
  public:
    explicit WindowsSatzleser(HANDLE h) : g_(h) {}
    bool holen(uint64_t nummer, std::span<uint8_t> antwort, std::string& fehler) override {
        LONGLONG eingabe = static_cast<LONGLONG>(nummer);
        DWORD n = 0;
        if (!DeviceIoControl(g_.h, STEUERCODE_SATZ, &eingabe, sizeof eingabe, antwort.data(),
                             static_cast<DWORD>(antwort.size()), &n, nullptr)) {
            fehler = windows_fehlertext(hresult_aus(GetLastError()));
            return false;
        }
        return true;
    }

  private:
    Griff g_;
};

class WindowsVolumen : public NtfsVolumen {
  public:
    WindowsVolumen(HANDLE h, std::u16string pfad) : g_(h), pfad_(std::move(pfad)) {}
    int64_t lesen(uint64_t offset, uint8_t* ziel, std::size_t n, std::string& fehler) override {
        LARGE_INTEGER stelle;
        stelle.QuadPart = static_cast<LONGLONG>(offset);
        DWORD gelesen = 0;
        if (!SetFilePointerEx(g_.h, stelle, nullptr, FILE_BEGIN) ||
            !ReadFile(g_.h, ziel, static_cast<DWORD>(n), &gelesen, nullptr)) {
            fehler = windows_fehlertext(hresult_aus(GetLastError()));
            return -1;
        }
        return gelesen;
    }
    std::optional<Volumendaten> volumendaten() override {
        uint8_t antwort[96] = {};
        DWORD n = 0;
        if (!DeviceIoControl(g_.h, STEUERCODE_VOLUMENDATEN, nullptr, 0, antwort, sizeof antwort, &n, nullptr))
            return std::nullopt;
        return volumendaten_aus(Bytes(antwort, sizeof antwort));
    }
    bool einzeln_moeglich() const override { return true; }
    std::unique_ptr<Satzleser> satzleser_oeffnen(std::string& fehler) override {
        HANDLE h = laufwerk_oeffnen(pfad_, false, fehler);
        if (h == INVALID_HANDLE_VALUE) return nullptr;
        return std::make_unique<WindowsSatzleser>(h);
    }

  private:
    Griff g_;
    std::u16string pfad_;
};

} // namespace

std::string windows_fehlertext(uint32_t hresult) {
    wchar_t* puffer = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, hresult, 0, reinterpret_cast<wchar_t*>(&puffer), 0, nullptr);
    std::string text;
    if (n && puffer) text = utf16_zu_text(std::u16string_view(reinterpret_cast<const char16_t*>(puffer), n));
    if (puffer) LocalFree(puffer);
    return fehlertext_formen(text, hresult);
}

std::optional<std::string> ntfs_quelle(std::string_view wurzel) {
    if (wurzel.size() != 3 || wurzel[1] != ':' || wurzel[2] != '\\') return std::nullopt;
    return laufwerkspfad(wurzel[0]);
}

bool ntfs_lesbar(const std::string&) {
    return ist_admin();
}

bool schnell_ohne_nachfrage() {
    return ist_admin();
}

Ergebnis<MftTabelle> mft_lesen(const std::string& quelle, Fortschritt& fortschritt) {
    using E = Ergebnis<MftTabelle>;
    const std::u16string pfad = text_zu_utf16(quelle);
    std::string fehler;
    HANDLE h = laufwerk_oeffnen(pfad, true, fehler);
    if (h == INVALID_HANDLE_VALUE) return E::fehlschlag(fehler == "zugriff" ? "admin" : "laufwerk:" + fehler);
    WindowsVolumen volumen(h, pfad);
    MftWahl wahl;
    wahl.methode = umgebung("QUARN_MFT");
    wahl.faeden = umgebung("QUARN_MFT_THREADS");
    wahl.prozessoren = prozessoren();
    return mft_lesen_mit(volumen, fortschritt, wahl);
}

std::vector<std::string> heber_standard() {
    return {"runas"};
}

std::string programmpfad() {
    wchar_t puffer[32768];
    const DWORD n = GetModuleFileNameW(nullptr, puffer, 32768);
    if (n == 0 || n >= 32768) return {};
    return utf16_zu_text(std::u16string_view(reinterpret_cast<const char16_t*>(puffer), n));
}

// The elevated helper with its files in the temp folder is not built on
// Windows: the attempt fails and the scan walks with "schnell_fehler".
Ergebnis<Helferlauf> helfer_starten(const std::string&, const std::string&, const std::vector<std::string>&,
                                    std::uintptr_t, Fortschritt&) {
    return Ergebnis<Helferlauf>::fehlschlag("helfer_fehlt");
}

int mft_helfer(const std::vector<std::string>&) {
    return 2;
}
