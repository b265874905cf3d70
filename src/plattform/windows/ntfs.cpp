// The NTFS fast mode on Windows: the volume \\.\C: opened raw, its geometry
// and single records from NTFS's control codes (method "einzeln"), the raw
// runs as the fallback (method "laufwerk").

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include "mft/helfer.hpp"

#include "kern/text.hpp"
#include "mft/treiber.hpp"
#include "plattform/plattform.hpp"
#include "plattform/windows/ntdll_dateien.hpp"
#include "plattform/windows/ntfs_windows.hpp"
#include "win32/win32.hpp"
// After windows.h, which it needs.
#include <shellapi.h>

namespace {

constexpr DWORD STEUERCODE_VOLUMENDATEN = 0x00090064; // FSCTL_GET_NTFS_VOLUME_DATA
constexpr DWORD STEUERCODE_SATZ = 0x00090068;         // FSCTL_GET_NTFS_FILE_RECORD
constexpr DWORD STEUERCODE_LAENGE = 0x0007405C;       // IOCTL_DISK_GET_LENGTH_INFO

uint32_t hresult_aus(DWORD fehler) {
    return 0x80070000u | (fehler & 0xFFFF);
}

// CreateFileW as the fast mode opens volumes: "zugriff" for access denied,
// else the Windows error text.
HANDLE laufwerk_oeffnen(const std::u16string& pfad, bool ungepuffert, std::string& fehler) {
    HANDLE h = CreateFileW(breit(pfad), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, ungepuffert ? FILE_FLAG_NO_BUFFERING : 0, nullptr);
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
        if (!DeviceIoControl(g_.get(), STEUERCODE_SATZ, &eingabe, sizeof eingabe, antwort.data(),
                             static_cast<DWORD>(antwort.size()), &n, nullptr)) {
            fehler = windows_fehlertext(hresult_aus(GetLastError()));
            return false;
        }
        return true;
    }

  private:
    Dateigriff g_;
};

class WindowsVolumen : public NtfsVolumen {
  public:
    WindowsVolumen(HANDLE h, std::u16string pfad) : g_(h), pfad_(std::move(pfad)) {}
    int64_t lesen(uint64_t offset, uint8_t* ziel, std::size_t n, std::string& fehler) override {
        LARGE_INTEGER stelle;
        stelle.QuadPart = static_cast<LONGLONG>(offset);
        DWORD gelesen = 0;
        if (!SetFilePointerEx(g_.get(), stelle, nullptr, FILE_BEGIN) ||
            !ReadFile(g_.get(), ziel, static_cast<DWORD>(n), &gelesen, nullptr)) {
            fehler = windows_fehlertext(hresult_aus(GetLastError()));
            return -1;
        }
        return gelesen;
    }
    uint64_t groesse() override {
        LONGLONG laenge = 0;
        DWORD n = 0;
        if (!DeviceIoControl(g_.get(), STEUERCODE_LAENGE, nullptr, 0, &laenge, sizeof laenge, &n, nullptr) ||
            laenge < 0)
            return 0;
        return static_cast<uint64_t>(laenge);
    }
    std::optional<Volumendaten> volumendaten() override {
        uint8_t antwort[96] = {};
        DWORD n = 0;
        if (!DeviceIoControl(g_.get(), STEUERCODE_VOLUMENDATEN, nullptr, 0, antwort, sizeof antwort, &n,
                             nullptr))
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
    Dateigriff g_;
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
    return mft_lesen_mit(volumen, fortschritt, mft_wahl_aus_umgebung());
}

std::vector<std::string> heber_standard() {
    return {"runas"};
}

std::string programmpfad() {
    std::vector<wchar_t> puffer(32768);
    const DWORD n = GetModuleFileNameW(nullptr, puffer.data(), static_cast<DWORD>(puffer.size()));
    if (n == 0 || n >= puffer.size()) return {};
    return utf16_zu_text(std::u16string_view(reinterpret_cast<const char16_t*>(puffer.data()), n));
}

// ---- the elevated helper and its files -------------------------------------------
namespace {

// A progress file holds two numbers; anything much larger is not one.
constexpr uint64_t STAND_HOECHSTENS = 4096;

// The three files of one helper run, named by their common stem in one
// folder held open.
class WindowsHelferdateien : public Helferdateien {
  public:
    WindowsHelferdateien(Ordnergriff ordner, std::u16string ordnerpfad, std::u16string stamm,
                         uint64_t ergebnis_hoechstens)
        : ordner_(std::move(ordner)), ordnerpfad_(std::move(ordnerpfad)), stamm_(std::move(stamm)),
          ergebnis_hoechstens_(ergebnis_hoechstens) {}
    ~WindowsHelferdateien() override {
        stand_loeschen();
        ergebnis_loeschen();
    }
    std::string ergebnispfad() const override {
        std::u16string p = ordnerpfad_;
        if (p.empty() || p.back() != u'\\') p += u'\\';
        return utf16_zu_text(p + stamm_ + u".bin");
    }
    std::optional<std::string> stand_lesen() const override {
        auto b = ordner_.lesen(stamm_ + u".stand", STAND_HOECHSTENS);
        if (!b) return std::nullopt;
        return std::string(b->begin(), b->end());
    }
    std::optional<std::vector<uint8_t>> ergebnis_lesen() const override {
        return ordner_.lesen(stamm_ + u".bin", ergebnis_hoechstens_);
    }
    void stand_loeschen() override { ordner_.entfernen(stamm_ + u".stand"); }
    void ergebnis_loeschen() override {
        ordner_.entfernen(stamm_ + u".bin");
        ordner_.entfernen(stamm_ + u".teil");
    }

  private:
    Ordnergriff ordner_;
    std::u16string ordnerpfad_;
    std::u16string stamm_;
    uint64_t ergebnis_hoechstens_;
};

// Waits for the helper, polling the cancel flag; the files are the caller's.
Ergebnis<Helferlauf> warten(HANDLE prozess, Fortschritt& fortschritt) {
    using E = Ergebnis<Helferlauf>;
    Dateigriff g(prozess);
    for (;;) {
        const DWORD w = WaitForSingleObject(prozess, 100);
        if (w == WAIT_OBJECT_0) break;
        if (w != WAIT_TIMEOUT) return E::fehlschlag(windows_fehlertext(hresult_aus(GetLastError())));
        if (fortschritt.abbrechen.load()) {
            TerminateProcess(prozess, HELFER_GESTOPPT);
            // Its handles on the files close with it, so they can be removed.
            WaitForSingleObject(prozess, 5000);
            return E::fehlschlag("abgebrochen");
        }
    }
    DWORD code = HELFER_FEHLER;
    if (!GetExitCodeProcess(prozess, &code)) code = HELFER_FEHLER;
    Helferlauf lauf;
    lauf.code = static_cast<int>(code);
    return E(std::move(lauf));
}

// The helper's progress thread: the file is created afresh once, kept open
// and rewritten in place, never re-opened by name.
void stand_schreiben(const Ordnergriff& ordner, const std::u16string& name, Fortschritt& f,
                     std::stop_token stopp) {
    uint32_t status = 0;
    Dateigriff g = ordner.anlegen(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, status);
    if (!g) return;
    stand_melden(f, stopp, [&g](uint64_t gelesen, uint64_t gesamt) {
        const std::string text = stand_text(gelesen, gesamt);
        // Emptied before the new text goes in: a reader sees the old text,
        // none, or the new one, never a longer old text's tail behind it.
        LARGE_INTEGER null{};
        if (SetFilePointerEx(g.get(), null, nullptr, FILE_BEGIN) && SetEndOfFile(g.get()))
            griff_schreiben(g.get(), reinterpret_cast<const uint8_t*>(text.data()), text.size());
        // A write that fails is tried again with the next numbers.
        return true;
    });
}

} // namespace

bool helfer_ergebnis_schreiben(const Ordnergriff& ordner, const std::u16string& stamm,
                               const std::vector<uint8_t>& b) {
    uint32_t status = 0;
    Dateigriff teil = ordner.anlegen(stamm + u".teil", GENERIC_WRITE | DELETE, 0, status);
    if (!teil) return false;
    if (griff_schreiben(teil.get(), b.data(), b.size()) && ordner.umbenennen(teil.get(), stamm + u".bin"))
        return true;
    griff_entfernen(teil.get());
    return false;
}

std::shared_ptr<Helferdateien> helferdateien_in(const std::u16string& ordner, const std::u16string& stamm,
                                                uint64_t ergebnis_hoechstens) {
    std::optional<Ordnergriff> g = Ordnergriff::oeffnen(ordner);
    if (!g) return nullptr;
    return std::make_shared<WindowsHelferdateien>(std::move(*g), ordner, stamm, ergebnis_hoechstens);
}

Ergebnis<std::shared_ptr<Helferdateien>> helferdateien_anlegen(uint64_t nr) {
    using E = Ergebnis<std::shared_ptr<Helferdateien>>;
    // The user's temp folder as the clean-up knows it.
    const std::string temp = temp_ordner();
    if (temp.empty()) return E::fehlschlag("temp");
    const std::u16string stamm =
        text_zu_utf16("quarn-mft-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(nr));
    std::shared_ptr<Helferdateien> d = helferdateien_in(text_zu_utf16(temp), stamm, ROHR_ERGEBNIS_HOECHSTENS);
    if (!d) return E::fehlschlag("temp");
    return d;
}

bool helfer_argumente_gueltig(const std::vector<std::string>& a,
                              const std::optional<std::string>& temp_kanonisch) {
    if (a.size() < 4 || a[2].empty()) return false;
    const char b = a[2][0];
    if (!((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))) return false;
    const std::string& pfad = a[3];
    const std::size_t trenner = pfad.find_last_of("\\/");
    if (trenner == std::string::npos) return false;
    const std::string name = pfad.substr(trenner + 1);
    if (name.size() < 10 || name.rfind("quarn-mft-", 0) != 0 || name.compare(name.size() - 4, 4, ".bin") != 0)
        return false;
    const std::optional<std::string> eltern = kanonischer_pfad(pfad.substr(0, trenner));
    return eltern && temp_kanonisch && *eltern == *temp_kanonisch;
}

Ergebnis<Helferlauf> helfer_starten(const std::string& quelle, const std::string& programm,
                                    const std::vector<std::string>& heber, std::uintptr_t fenster,
                                    Fortschritt& fortschritt, const Helferdateien* dateien) {
    using E = Ergebnis<Helferlauf>;
    if (programm.empty()) return E::fehlschlag("programmpfad");
    if (quelle.size() < 6) return E::fehlschlag("quelle");
    if (!dateien) return E::fehlschlag("helferdateien");
    const std::u16string parameter = u"--mft-helfer " + std::u16string(1, static_cast<char16_t>(quelle[4])) +
                                     u" \"" + text_zu_utf16(dateien->ergebnispfad()) + u"\"";
    const std::u16string datei = text_zu_utf16(programm);
    const std::u16string verb = text_zu_utf16(heber.empty() ? "open" : heber[0]);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    info.hwnd = reinterpret_cast<HWND>(fenster);
    info.lpVerb = breit(verb);
    info.lpFile = breit(datei);
    info.lpParameters = breit(parameter);
    info.nShow = SW_HIDE;
    if (!ShellExecuteExW(&info)) {
        const uint32_t hr = hresult_aus(GetLastError());
        return E::fehlschlag(hr == 0x800704C7u ? "abgelehnt" : windows_fehlertext(hr));
    }
    if (info.hProcess == nullptr || info.hProcess == INVALID_HANDLE_VALUE)
        return E::fehlschlag("kein_prozess");
    return warten(info.hProcess, fortschritt);
}

int mft_helfer_mit(const std::vector<std::string>& a, const MftLeser& lesen) {
    const std::optional<std::string> temp = kanonischer_pfad(temp_ordner());
    if (!helfer_argumente_gueltig(a, temp)) return HELFER_ARGUMENTE;
    const std::u16string pfad = text_zu_utf16(a[3]);
    const std::size_t trenner = pfad.find_last_of(u"\\/");
    std::optional<Ordnergriff> ordner = Ordnergriff::oeffnen(pfad.substr(0, trenner));
    // The folder held must be the temp folder itself: a link swapped in
    // since the check above would show here.
    const std::optional<std::u16string> endpfad = ordner ? ordner->endpfad() : std::nullopt;
    if (!endpfad || utf16_zu_text(*endpfad) != *temp) return HELFER_ARGUMENTE;
    const std::u16string name = pfad.substr(trenner + 1);
    const std::u16string stamm = name.substr(0, name.size() - 4);
    Fortschritt f;
    Ergebnis<MftTabelle> t = Ergebnis<MftTabelle>::fehlschlag("");
    {
        // Stopped and joined when the read ends, however it ends.
        std::jthread stand(
            [&](std::stop_token stopp) { stand_schreiben(*ordner, stamm + u".stand", f, stopp); });
        t = lesen(laufwerkspfad(a[2][0]), f);
    }
    if (!t) return HELFER_FEHLER;
    return helfer_ergebnis_schreiben(*ordner, stamm, helferdatei_schreiben(t.wert())) ? HELFER_OK
                                                                                      : HELFER_FEHLER;
}

int mft_helfer(const std::vector<std::string>& a) {
    return mft_helfer_mit(a, mft_lesen);
}
