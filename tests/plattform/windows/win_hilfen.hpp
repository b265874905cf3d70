#pragma once
// Fixtures for the Windows platform tests, made with the Win32 calls
// themselves so that nothing of the code under test builds them.
#include "win32/win32.hpp"

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

inline const wchar_t* w(const std::u16string& s) {
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

inline std::u16string lang(const std::u16string& pfad) {
    return pfad.rfind(u"\\\\?\\", 0) == 0 ? pfad : u"\\\\?\\" + pfad;
}

// A fresh folder in Windows' temp folder (Wine's prefix), removed at the end
// without following any link inside it.
class WinOrdner {
  public:
    WinOrdner() {
        wchar_t basis[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, basis);
        if (n == 0 || n > MAX_PATH) throw std::runtime_error("no temp folder");
        std::random_device rd;
        for (int versuch = 0; versuch < 100; ++versuch) {
            std::u16string p(reinterpret_cast<const char16_t*>(basis), n);
            if (p.back() != u'\\') p += u'\\';
            std::string zahl = std::to_string(rd()) + std::to_string(rd());
            p += u"quarn-wintest-";
            p.append(zahl.begin(), zahl.end());
            if (CreateDirectoryW(w(p), nullptr)) {
                pfad_ = p;
                return;
            }
        }
        throw std::runtime_error("no temporary folder");
    }
    ~WinOrdner() { entfernen(lang(pfad_)); }
    WinOrdner(const WinOrdner&) = delete;
    WinOrdner& operator=(const WinOrdner&) = delete;

    const std::u16string& pfad() const { return pfad_; }
    std::u16string operator/(const std::u16string& name) const { return pfad_ + u"\\" + name; }

  private:
    static void entfernen(const std::u16string& p) {
        DWORD a = GetFileAttributesW(w(p));
        if (a == INVALID_FILE_ATTRIBUTES) return;
        SetFileAttributesW(w(p), FILE_ATTRIBUTE_NORMAL | (a & FILE_ATTRIBUTE_DIRECTORY));
        if ((a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
            WIN32_FIND_DATAW fd;
            HANDLE h = FindFirstFileW(w(p + u"\\*"), &fd);
            if (h != INVALID_HANDLE_VALUE) {
                do {
                    std::u16string name(reinterpret_cast<const char16_t*>(fd.cFileName));
                    if (name != u"." && name != u"..") entfernen(p + u"\\" + name);
                } while (FindNextFileW(h, &fd));
                FindClose(h);
            }
        }
        if (a & FILE_ATTRIBUTE_DIRECTORY)
            RemoveDirectoryW(w(p));
        else
            DeleteFileW(w(p));
    }
    std::u16string pfad_;
};

inline void win_ordner(const std::u16string& pfad) {
    if (!CreateDirectoryW(w(lang(pfad)), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw std::runtime_error("CreateDirectoryW failed: " + std::to_string(GetLastError()));
}

// A file of `groesse` bytes; `daten` false makes it by its end position alone.
inline void win_datei(const std::u16string& pfad, uint64_t groesse, bool daten = true) {
    HANDLE h =
        CreateFileW(w(lang(pfad)), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw std::runtime_error("CreateFileW failed: " + std::to_string(GetLastError()));
    if (daten) {
        std::string block(65536, 'q');
        uint64_t rest = groesse;
        while (rest > 0) {
            DWORD teil = static_cast<DWORD>(rest < block.size() ? rest : block.size());
            DWORD geschrieben = 0;
            WriteFile(h, block.data(), teil, &geschrieben, nullptr);
            rest -= teil;
        }
    } else {
        LARGE_INTEGER li;
        li.QuadPart = static_cast<LONGLONG>(groesse);
        SetFilePointerEx(h, li, nullptr, FILE_BEGIN);
        SetEndOfFile(h);
    }
    CloseHandle(h);
}

// The file id and link count as the file's own handle reports them.
struct WinKennung {
    uint64_t id = 0;
    DWORD links = 0;
};
inline WinKennung win_kennung(const std::u16string& pfad) {
    WinKennung k;
    HANDLE h = CreateFileW(w(lang(pfad)), FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return k;
    BY_HANDLE_FILE_INFORMATION bi{};
    if (GetFileInformationByHandle(h, &bi)) {
        k.id = (static_cast<uint64_t>(bi.nFileIndexHigh) << 32) | bi.nFileIndexLow;
        k.links = bi.nNumberOfLinks;
    }
    CloseHandle(h);
    return k;
}
