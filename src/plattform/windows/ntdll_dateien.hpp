#pragma once
// Files reached only through one handle of their folder: created with
// NtCreateFile relative to that handle (never by a path string that a link
// planted on the way could redirect), renamed within the same folder through
// the file's handle, removed through the file's handle.
//
// mingw's headers declare NtCreateFile only through winternl.h, whose types
// clash with other headers of the platform layer; what is needed here is
// declared below under names of our own, and NtCreateFile is looked up in
// ntdll.dll at run time. ntdll is mapped into every process before any of
// our code runs, so the look-up cannot fail on a real system, and no import
// library of ntdll is needed for the cross build.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "win32/win32.hpp"

namespace ntdll {

constexpr ULONG OFFEN = 1;                 // FILE_OPEN
constexpr ULONG ANLEGEN = 2;               // FILE_CREATE: fails when any entry of the name exists
constexpr ULONG SYNCHRON = 0x20;           // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG KEIN_ORDNER = 0x40;        // FILE_NON_DIRECTORY_FILE
constexpr ULONG REPARSE_SELBST = 0x200000; // FILE_OPEN_REPARSE_POINT
constexpr ULONG GROSS_KLEIN_GLEICH = 0x40; // OBJ_CASE_INSENSITIVE

constexpr uint32_t NAME_BESETZT = 0xC0000035u; // STATUS_OBJECT_NAME_COLLISION

} // namespace ntdll

// A handle closed with its owner.
class Dateigriff {
  public:
    Dateigriff() = default;
    explicit Dateigriff(HANDLE h) : h_(h) {}
    Dateigriff(Dateigriff&& o) noexcept : h_(o.h_) { o.h_ = INVALID_HANDLE_VALUE; }
    Dateigriff& operator=(Dateigriff&& o) noexcept {
        if (this != &o) {
            schliessen();
            h_ = o.h_;
            o.h_ = INVALID_HANDLE_VALUE;
        }
        return *this;
    }
    Dateigriff(const Dateigriff&) = delete;
    Dateigriff& operator=(const Dateigriff&) = delete;
    ~Dateigriff() { schliessen(); }
    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    void schliessen() {
        if (*this) CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

// One folder held open; every file below is named relative to it and must
// be a plain entry of that folder (no separator in its name).
class Ordnergriff {
  public:
    // Opens `pfad` as a folder without following a link at its end; nothing
    // when it cannot be opened, is no folder or is itself a reparse point.
    static std::optional<Ordnergriff> oeffnen(const std::u16string& pfad);
    // The folder's final path as the system resolves it (no \\?\ prefix).
    std::optional<std::u16string> endpfad() const;

    // A new file of that name: refused (the status, NAME_BESETZT among them)
    // when any entry of the name exists, link or not.
    Dateigriff anlegen(const std::u16string& name, ACCESS_MASK zugriff, ULONG teilen, uint32_t& status) const;
    // An existing plain file of that name, opened without following a link:
    // nothing when it is missing, a folder, a reparse point or no disk file.
    Dateigriff datei_oeffnen(const std::u16string& name, ACCESS_MASK zugriff, ULONG teilen) const;
    // Renames the open file `datei` to `name` in this folder, replacing a
    // plain file of that name.
    bool umbenennen(HANDLE datei, const std::u16string& name) const;
    // Removes the entry of that name through its own handle; a link is
    // removed itself, never what it points to. True when it is gone.
    bool entfernen(const std::u16string& name) const;
    // The whole plain file of that name, at most `hoechstens` bytes: nothing
    // when it is missing, not plain, or holds more.
    std::optional<std::vector<uint8_t>> lesen(const std::u16string& name, uint64_t hoechstens) const;

    HANDLE get() const { return g_.get(); }

  private:
    explicit Ordnergriff(Dateigriff g) : g_(std::move(g)) {}
    Dateigriff oeffnen_relativ(const std::u16string& name, ACCESS_MASK zugriff, ULONG teilen, ULONG anlage,
                               ULONG optionen, uint32_t& status) const;
    Dateigriff g_;
};

// Marks an open file for removal; true on success.
bool griff_entfernen(HANDLE datei);
// Whether the handle is a plain disk file: no folder, no reparse point.
bool griff_ist_datei(HANDLE datei);
// Reads from the file's start until its end, at most `hoechstens` bytes:
// nothing when it holds more or a read fails.
std::optional<std::vector<uint8_t>> griff_lesen(HANDLE datei, uint64_t hoechstens);
// Writes all bytes at the current position.
bool griff_schreiben(HANDLE datei, const uint8_t* daten, std::size_t n);
