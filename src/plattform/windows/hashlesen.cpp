// Opening files for the duplicate finder on Windows.
#include "win32/win32.hpp"

#include <string>

#include "kern/baum.hpp"
#include "plattform/plattform.hpp"

#ifndef FILE_FLAG_OPEN_NO_RECALL
#define FILE_FLAG_OPEN_NO_RECALL 0x00100000
#endif

namespace {

constexpr DWORD TEILEN = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Sequential reading, and an offline file's data is never recalled from
// remote storage just to be compared. A reparse point at the end is opened
// itself, never followed: a link swapped in under the name is refused below.
constexpr DWORD FLAGS = FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_NO_RECALL | FILE_FLAG_OPEN_REPARSE_POINT;

class WindowsLesedatei final : public Lesedatei {
  public:
    explicit WindowsLesedatei(HANDLE h) : h_(h) {}
    ~WindowsLesedatei() override { CloseHandle(h_); }
    WindowsLesedatei(const WindowsLesedatei&) = delete;
    WindowsLesedatei& operator=(const WindowsLesedatei&) = delete;

    int64_t lesen(uint64_t pos, std::byte* ziel, std::size_t n) override {
        if (pos != stelle_) {
            LARGE_INTEGER p;
            p.QuadPart = static_cast<LONGLONG>(pos);
            if (!SetFilePointerEx(h_, p, nullptr, FILE_BEGIN)) return -1;
            stelle_ = pos;
        }
        DWORD wunsch = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
        DWORD gelesen = 0;
        if (!ReadFile(h_, ziel, wunsch, &gelesen, nullptr)) return -1;
        stelle_ += gelesen;
        return gelesen;
    }

  private:
    HANDLE h_;
    uint64_t stelle_ = 0;
};

class WindowsZugang final : public Dateizugang {
  public:
    Ergebnis<Geoeffnet> zum_lesen_oeffnen(std::u16string_view pfad, uint64_t groesse) override {
        const std::u16string lang = langer_pfad(pfad, Pfadregeln::windows);
        HANDLE h = CreateFileW(breit(lang), GENERIC_READ, TEILEN, nullptr, OPEN_EXISTING, FLAGS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return fehler(GetLastError());
        auto datei = std::make_unique<WindowsLesedatei>(h);
        // A pipe or device under the name is no file to compare.
        if (GetFileType(h) != FILE_TYPE_DISK) return Ergebnis<Geoeffnet>::fehlschlag("keine Datei");
        LARGE_INTEGER jetzt;
        if (!GetFileSizeEx(h, &jetzt)) return fehler(GetLastError());
        if (static_cast<uint64_t>(jetzt.QuadPart) != groesse)
            return Ergebnis<Geoeffnet>::fehlschlag("Größe geändert");
        Geoeffnet g;
        g.datei = std::move(datei);
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(h, &info)) return fehler(GetLastError());
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return Ergebnis<Geoeffnet>::fehlschlag("Ordner");
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return Ergebnis<Geoeffnet>::fehlschlag("Analysepunkt");
        FILE_BASIC_INFO basis{};
        if (GetFileInformationByHandleEx(h, FileBasicInfo, &basis, sizeof basis))
            g.aenderung = static_cast<uint64_t>(basis.ChangeTime.QuadPart);
        const uint64_t index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        // File systems without file ids answer 0 or all ones for every
        // file: that is no identity, or all their files would be one.
        if (index != 0 && index != ~uint64_t{0})
            g.identitaet = std::make_pair(uint64_t{info.dwVolumeSerialNumber}, index);
        return g;
    }

  private:
    static Ergebnis<Geoeffnet> fehler(DWORD code) {
        return Ergebnis<Geoeffnet>::fehlschlag("Windows-Fehler " + std::to_string(code));
    }
};

} // namespace

Dateizugang& hash_zugang() {
    static WindowsZugang z;
    return z;
}
