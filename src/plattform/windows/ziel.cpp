// The scan's target and small files the application reads, on Windows.
#include "win32/win32.hpp"

#include <algorithm>

#include "kern/baum.hpp"
#include "kern/text.hpp"
#include "plattform/plattform.hpp"

namespace {

bool ist_absolut(std::string_view p) {
    if (p.size() >= 3 && p[1] == ':' && p[2] == '\\') return true;
    return p.size() >= 2 && p[0] == '\\' && p[1] == '\\';
}

bool fehlt(DWORD fehler) {
    return fehler == ERROR_FILE_NOT_FOUND || fehler == ERROR_PATH_NOT_FOUND;
}

} // namespace

Zielart ordner_pruefen(std::string_view ziel) {
    // A relative target would be resolved against the working folder and its
    // tree would escape the protection rules, which match absolute paths.
    if (!ist_absolut(ziel)) return Zielart::kein_ordner;
    std::u16string p = langer_pfad(text_zu_utf16(ziel), Pfadregeln::windows);
    DWORD attribute = 0;
    DWORD tag = 0;
    // Opened with links followed: a junction or link to a folder is judged
    // by the folder behind it.
    HANDLE h = CreateFileW(breit(p), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info{};
        bool ok = GetFileInformationByHandle(h, &info) != 0;
        if (ok) {
            attribute = info.dwFileAttributes;
            if (attribute & FILE_ATTRIBUTE_REPARSE_POINT) {
                FILE_ATTRIBUTE_TAG_INFO ti{};
                if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &ti, sizeof ti))
                    tag = ti.ReparseTag;
            }
        }
        CloseHandle(h);
        if (!ok) return Zielart::kein_ordner;
    } else if (const DWORD fehler = GetLastError(); fehlt(fehler)) {
        return Zielart::fehlt;
    } else if (fehler == ERROR_SHARING_VIOLATION) {
        // Held open without sharing: the folder listing of its parent still
        // tells its attributes and, for a reparse point, its tag.
        WIN32_FIND_DATAW fd{};
        HANDLE f = FindFirstFileW(breit(p), &fd);
        if (f == INVALID_HANDLE_VALUE) return Zielart::kein_ordner;
        FindClose(f);
        attribute = fd.dwFileAttributes;
        if (attribute & FILE_ATTRIBUTE_REPARSE_POINT) tag = fd.dwReserved0;
    } else {
        return Zielart::kein_ordner;
    }
    return ordner_attribute_passen(attribute, tag) ? Zielart::ordner : Zielart::kein_ordner;
}

std::optional<std::pair<uint64_t, uint64_t>> ordner_kennung(std::string_view ziel) {
    if (!ist_absolut(ziel)) return std::nullopt;
    const std::u16string p = langer_pfad(text_zu_utf16(ziel), Pfadregeln::windows);
    HANDLE h =
        CreateFileW(breit(p), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION i{};
    const bool ok = GetFileInformationByHandle(h, &i) != 0 && (i.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(h);
    if (!ok) return std::nullopt;
    return std::make_pair(static_cast<uint64_t>(i.dwVolumeSerialNumber),
                          (uint64_t{i.nFileIndexHigh} << 32) | i.nFileIndexLow);
}

std::optional<std::string> kleine_datei_lesen(std::string_view pfad, std::size_t hoechstens) {
    std::u16string p = langer_pfad(text_zu_utf16(pfad), Pfadregeln::windows);
    HANDLE h = CreateFileW(breit(p), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::string> inhalt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        uint64_t groesse = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        if (groesse <= hoechstens) {
            std::string s(hoechstens + 1, '\0');
            std::size_t n = 0;
            bool ok = true;
            while (n < s.size()) {
                DWORD gelesen = 0;
                DWORD wunsch = static_cast<DWORD>(std::min<std::size_t>(s.size() - n, 1u << 20));
                if (!ReadFile(h, s.data() + n, wunsch, &gelesen, nullptr)) {
                    ok = false;
                    break;
                }
                if (gelesen == 0) break;
                n += gelesen;
            }
            if (ok && n <= hoechstens) {
                s.resize(n);
                inhalt = std::move(s);
            }
        }
    }
    CloseHandle(h);
    return inhalt;
}
