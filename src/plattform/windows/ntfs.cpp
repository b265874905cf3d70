// The NTFS fast mode on Windows: the volume \\.\C: opened raw, its geometry
// and single records from NTFS's control codes (method "einzeln"), the raw
// runs as the fallback (method "laufwerk").

#include <atomic>
#include <cstdio>
#include <thread>

#include "mft/helfer.hpp"

#include "kern/text.hpp"
#include "mft/treiber.hpp"
#include "plattform/plattform.hpp"
#include "plattform/windows/ntfs_windows.hpp"
#include "plattform/windows/win32.hpp"
// After windows.h, which it needs.
#include <shellapi.h>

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
    std::vector<wchar_t> puffer(32768);
    const DWORD n = GetModuleFileNameW(nullptr, puffer.data(), static_cast<DWORD>(puffer.size()));
    if (n == 0 || n >= puffer.size()) return {};
    return utf16_zu_text(std::u16string_view(reinterpret_cast<const char16_t*>(puffer.data()), n));
}

// ---- the elevated helper and its files -------------------------------------------
namespace {

std::atomic<uint64_t> helferdateien{0};

const wchar_t* breit(const std::u16string& s) {
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

// The temp folder with its closing backslash.
std::u16string endung_ersetzen(const std::u16string& pfad, const char16_t* endung) {
    const std::size_t punkt = pfad.rfind(u'.');
    return pfad.substr(0, punkt) + u"." + endung;
}

// The whole result file, read without following a link, only from a disk
// file and only up to `hoechstens` bytes.
std::optional<std::vector<uint8_t>> ergebnis_lesen(const std::u16string& pfad, uint64_t hoechstens) {
    HANDLE h = CreateFileW(breit(pfad), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    Griff g(h);
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return std::nullopt;
    const uint64_t groesse = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (groesse > hoechstens) return std::nullopt;
    std::vector<uint8_t> b(static_cast<std::size_t>(groesse));
    std::size_t n = 0;
    while (n < b.size()) {
        DWORD gelesen = 0;
        const DWORD wunsch = static_cast<DWORD>(std::min<std::size_t>(b.size() - n, 1u << 24));
        if (!ReadFile(h, b.data() + n, wunsch, &gelesen, nullptr) || gelesen == 0) return std::nullopt;
        n += gelesen;
    }
    return b;
}

// The progress file's two numbers, when it holds them whole.
void stand_uebernehmen(const std::u16string& pfad, Fortschritt& f) {
    auto b = ergebnis_lesen(pfad, 64);
    if (!b) return;
    const std::string text(b->begin(), b->end());
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos || blank == 0 || blank + 1 == text.size()) return;
    uint64_t zahlen[2] = {0, 0};
    const std::string teile[2] = {text.substr(0, blank), text.substr(blank + 1)};
    for (int i = 0; i < 2; ++i) {
        for (char c : teile[i]) {
            if (c < '0' || c > '9' || zahlen[i] > (UINT64_MAX - 9) / 10) return;
            zahlen[i] = zahlen[i] * 10 + uint64_t(c - '0');
        }
    }
    f.gelesen.store(zahlen[0]);
    f.gesamt.store(zahlen[1]);
}

void dateien_loeschen(const std::u16string& pfad) {
    DeleteFileW(breit(pfad));
    DeleteFileW(breit(endung_ersetzen(pfad, u"stand")));
    DeleteFileW(breit(endung_ersetzen(pfad, u"teil")));
}

Ergebnis<Helferlauf> warten(HANDLE prozess, const std::u16string& pfad, Fortschritt& fortschritt) {
    using E = Ergebnis<Helferlauf>;
    const std::u16string stand = endung_ersetzen(pfad, u"stand");
    for (;;) {
        const DWORD w = WaitForSingleObject(prozess, 100);
        if (w == WAIT_OBJECT_0) break;
        if (w != WAIT_TIMEOUT) {
            const std::string t = windows_fehlertext(hresult_aus(GetLastError()));
            CloseHandle(prozess);
            dateien_loeschen(pfad);
            return E::fehlschlag(t);
        }
        stand_uebernehmen(stand, fortschritt);
        if (fortschritt.abbrechen.load()) {
            TerminateProcess(prozess, HELFER_GESTOPPT);
            WaitForSingleObject(prozess, 5000);
            CloseHandle(prozess);
            dateien_loeschen(pfad);
            return E::fehlschlag("abgebrochen");
        }
    }
    DWORD code = HELFER_FEHLER;
    if (!GetExitCodeProcess(prozess, &code)) code = HELFER_FEHLER;
    CloseHandle(prozess);
    stand_uebernehmen(stand, fortschritt);
    Helferlauf lauf;
    lauf.code = static_cast<int>(code);
    if (lauf.code == HELFER_OK) {
        auto b = ergebnis_lesen(pfad, ROHR_ERGEBNIS_HOECHSTENS);
        if (b)
            lauf.ergebnis = std::move(*b);
        else
            lauf.code = HELFER_FEHLER;
    }
    dateien_loeschen(pfad);
    return E(std::move(lauf));
}

// A file of the helper, created afresh: never an existing one, never through
// a link planted under its name.
HANDLE neu_anlegen(const std::u16string& pfad) {
    return CreateFileW(breit(pfad), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The helper's progress thread: the file is kept open and rewritten in place.
void stand_schreiben(const std::u16string& pfad, Fortschritt& f, std::atomic<bool>& stopp) {
    HANDLE h = neu_anlegen(pfad);
    if (h == INVALID_HANDLE_VALUE) return;
    Griff g(h);
    while (!stopp.load()) {
        const std::string text = stand_text(f.gelesen.load(), f.gesamt.load());
        LARGE_INTEGER null{};
        DWORD n = 0;
        if (SetFilePointerEx(h, null, nullptr, FILE_BEGIN) &&
            WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr))
            SetEndOfFile(h);
        for (int i = 0; i < 15 && !stopp.load(); ++i)
            Sleep(10);
    }
}

bool ergebnis_schreiben(const std::u16string& pfad, const std::vector<uint8_t>& b) {
    const std::u16string teil = endung_ersetzen(pfad, u"teil");
    HANDLE h = neu_anlegen(teil);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    {
        Griff g(h);
        std::size_t n = 0;
        while (ok && n < b.size()) {
            DWORD geschrieben = 0;
            const DWORD wunsch = static_cast<DWORD>(std::min<std::size_t>(b.size() - n, 1u << 24));
            ok = WriteFile(h, b.data() + n, wunsch, &geschrieben, nullptr) && geschrieben > 0;
            n += geschrieben;
        }
    }
    if (ok) ok = MoveFileExW(breit(teil), breit(pfad), MOVEFILE_REPLACE_EXISTING);
    if (!ok) DeleteFileW(breit(teil));
    return ok;
}

} // namespace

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
                                    Fortschritt& fortschritt) {
    using E = Ergebnis<Helferlauf>;
    if (programm.empty()) return E::fehlschlag("programmpfad");
    if (quelle.size() < 6) return E::fehlschlag("quelle");
    // The user's temp folder as the clean-up knows it; it has no trailing separator.
    const std::string temp_text = temp_ordner();
    if (temp_text.empty()) return E::fehlschlag("temp");
    const std::u16string temp = text_zu_utf16(temp_text) + u"\\";
    const std::u16string pfad =
        temp + text_zu_utf16("quarn-mft-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(helferdateien.fetch_add(1) + 1) + ".bin");
    const std::u16string parameter =
        u"--mft-helfer " + std::u16string(1, static_cast<char16_t>(quelle[4])) + u" \"" + pfad + u"\"";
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
    return warten(info.hProcess, pfad, fortschritt);
}

int mft_helfer(const std::vector<std::string>& a) {
    if (!helfer_argumente_gueltig(a, kanonischer_pfad(temp_ordner()))) return HELFER_ARGUMENTE;
    const std::u16string pfad = text_zu_utf16(a[3]);
    Fortschritt f;
    std::atomic<bool> stopp{false};
    std::thread stand([&] { stand_schreiben(endung_ersetzen(pfad, u"stand"), f, stopp); });
    auto t = mft_lesen(laufwerkspfad(a[2][0]), f);
    stopp.store(true);
    stand.join();
    if (!t) return HELFER_FEHLER;
    return ergebnis_schreiben(pfad, helferdatei_schreiben(t.wert())) ? HELFER_OK : HELFER_FEHLER;
}
