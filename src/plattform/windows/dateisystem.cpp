// Folder listing on Windows: one handle per folder, batches of file-id
// directory records into the worker's 128 KiB buffer.
#include "win32/win32.hpp"

#include <cstddef>
#include <cstring>

#include "kern/baum.hpp"
#include "plattform/plattform.hpp"
#include "plattform/windows/windows.hpp"

namespace {

constexpr DWORD ZUGRIFF = FILE_READ_DATA | FILE_READ_ATTRIBUTES; // 0x81
constexpr DWORD TEILEN = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr std::size_t NAME_VERSATZ = offsetof(FILE_ID_BOTH_DIR_INFO, FileName);

uint64_t nicht_negativ(LONGLONG wert) {
    return wert < 0 ? 0 : static_cast<uint64_t>(wert);
}

// The walk reads 0 as success, so a failure whose code has no low 16 bits
// must still read as a failure.
uint32_t fehlercode(DWORD code) {
    uint32_t c = code & 0xFFFFu;
    return c != 0 ? c : FEHLER_ALLGEMEIN;
}

bool ist_punktname(const wchar_t* name, std::size_t laenge) {
    return (laenge == 1 && name[0] == L'.') || (laenge == 2 && name[0] == L'.' && name[1] == L'.');
}

} // namespace

void verzeichnis_eintraege_lesen(const std::byte* puffer, std::size_t gueltig, Ordnerliste& liste) {
    std::size_t versatz = 0;
    for (;;) {
        if (versatz + NAME_VERSATZ > gueltig) return;
        const auto* r = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(puffer + versatz);
        const std::size_t laenge = r->FileNameLength / sizeof(wchar_t);
        if (versatz + NAME_VERSATZ + laenge * sizeof(wchar_t) > gueltig) return;
        if (!ist_punktname(r->FileName, laenge)) {
            Ordnereintrag e;
            e.name_start = static_cast<uint32_t>(liste.namen.size());
            e.name_laenge = static_cast<uint32_t>(laenge);
            liste.namen.resize(liste.namen.size() + laenge);
            std::memcpy(liste.namen.data() + e.name_start, r->FileName, laenge * sizeof(char16_t));
            e.groesse = nicht_negativ(r->EndOfFile.QuadPart);
            e.belegt = nicht_negativ(r->AllocationSize.QuadPart);
            e.zeit = nicht_negativ(r->LastWriteTime.QuadPart);
            e.datei_id = static_cast<uint64_t>(r->FileId.QuadPart);
            e.attribute = r->FileAttributes;
            // For a reparse point the listing carries the tag where the EA size would be.
            e.reparse_tag = (r->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? r->EaSize : 0;
            liste.eintraege.push_back(e);
        }
        if (r->NextEntryOffset == 0) return;
        versatz += r->NextEntryOffset;
    }
}

namespace {

class WindowsLister final : public Lister {
  public:
    uint32_t ordner_lesen(std::u16string_view pfad, std::byte* puffer, Ordnerliste& liste) override {
        const std::u16string lang = langer_pfad(pfad, Pfadregeln::windows);
        // Reparse points on the way are followed: the target itself may be a
        // junction the user chose.
        HANDLE h = CreateFileW(breit(lang), ZUGRIFF, TEILEN, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return fehlercode(GetLastError());
        uint32_t code = 0;
        for (;;) {
            if (!GetFileInformationByHandleEx(h, FileIdBothDirectoryInfo, puffer,
                                              static_cast<DWORD>(LESEPUFFER_GROESSE))) {
                DWORD e = GetLastError();
                if (e != ERROR_NO_MORE_FILES) code = fehlercode(e);
                break;
            }
            verzeichnis_eintraege_lesen(puffer, LESEPUFFER_GROESSE, liste);
        }
        CloseHandle(h);
        return code;
    }
};

} // namespace

Lister& datei_lister() {
    static WindowsLister l;
    return l;
}

std::unique_ptr<Lister> datei_lister_fuer(uint64_t) {
    return std::make_unique<WindowsLister>();
}
