#include "plattform/windows/ntdll_dateien.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The layouts of the native interface, under our own names.
struct NtText {
    USHORT laenge;     // bytes, without a closing NUL
    USHORT hoechstens; // bytes of the buffer
    const wchar_t* puffer;
};
struct NtObjekt {
    ULONG groesse;
    HANDLE wurzel; // the folder the name is relative to
    NtText* name;
    ULONG merkmale;
    void* sicherheit;
    void* dienstguete;
};
struct NtAntwort {
    union {
        LONG status;
        void* zeiger;
    };
    ULONG_PTR information;
};
// FILE_RENAME_INFORMATION: the new name relative to `wurzel`.
struct NtUmbenennung {
    BOOLEAN ersetzen;
    HANDLE wurzel;
    ULONG namenslaenge;
    wchar_t name[1];
};

constexpr ULONG KLASSE_UMBENENNEN = 10; // FileRenameInformation
constexpr ULONG KLASSE_ENTFERNEN = 13;  // FileDispositionInformation

using NtCreateFileT = LONG(WINAPI*)(HANDLE*, ACCESS_MASK, NtObjekt*, NtAntwort*, LARGE_INTEGER*, ULONG, ULONG,
                                    ULONG, ULONG, void*, ULONG);
using NtSetInformationFileT = LONG(WINAPI*)(HANDLE, NtAntwort*, void*, ULONG, ULONG);

struct Ntdll {
    NtCreateFileT anlegen = nullptr;
    NtSetInformationFileT setzen = nullptr;
};

const Ntdll& ntdll_holen() {
    static const Ntdll n = [] {
        Ntdll d;
        if (HMODULE m = GetModuleHandleW(L"ntdll.dll")) {
            d.anlegen =
                reinterpret_cast<NtCreateFileT>(reinterpret_cast<void*>(GetProcAddress(m, "NtCreateFile")));
            d.setzen = reinterpret_cast<NtSetInformationFileT>(
                reinterpret_cast<void*>(GetProcAddress(m, "NtSetInformationFile")));
        }
        return d;
    }();
    return n;
}

// A name that stays inside the folder: no separator, no stream, not . or ..
bool einfacher_name(const std::u16string& name) {
    if (name.empty() || name == u"." || name == u".." || name.size() > 255) return false;
    return name.find_first_of(u"\\/:") == std::u16string::npos;
}

bool setzen(HANDLE datei, void* daten, ULONG laenge, ULONG klasse) {
    const Ntdll& n = ntdll_holen();
    if (!n.setzen) return false;
    NtAntwort antwort{};
    return n.setzen(datei, &antwort, daten, laenge, klasse) >= 0;
}

} // namespace

std::optional<Ordnergriff> Ordnergriff::oeffnen(const std::u16string& pfad) {
    Dateigriff g(CreateFileW(breit(pfad),
                             FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!g) return std::nullopt;
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(g.get(), FileAttributeTagInfo, &info, sizeof info)) return std::nullopt;
    if (!(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return std::nullopt;
    return Ordnergriff(std::move(g));
}

std::optional<std::u16string> Ordnergriff::endpfad() const {
    std::vector<wchar_t> puffer(512);
    for (int versuch = 0; versuch < 2; ++versuch) {
        const DWORD m = GetFinalPathNameByHandleW(g_.get(), puffer.data(), static_cast<DWORD>(puffer.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (m == 0) return std::nullopt;
        if (m < puffer.size()) {
            std::u16string p(reinterpret_cast<const char16_t*>(puffer.data()), m);
            if (p.rfind(u"\\\\?\\UNC\\", 0) == 0)
                p = u"\\\\" + p.substr(8);
            else if (p.rfind(u"\\\\?\\", 0) == 0)
                p.erase(0, 4);
            return p;
        }
        puffer.resize(static_cast<std::size_t>(m) + 1);
    }
    return std::nullopt;
}

Dateigriff Ordnergriff::oeffnen_relativ(const std::u16string& name, ACCESS_MASK zugriff, ULONG teilen,
                                        ULONG anlage, ULONG optionen, uint32_t& status) const {
    status = 0xC0000033u; // STATUS_OBJECT_NAME_INVALID
    const Ntdll& n = ntdll_holen();
    if (!n.anlegen || !einfacher_name(name)) return Dateigriff();
    NtText text{static_cast<USHORT>(name.size() * 2), static_cast<USHORT>(name.size() * 2),
                reinterpret_cast<const wchar_t*>(name.data())};
    NtObjekt objekt{sizeof(NtObjekt), g_.get(), &text, ntdll::GROSS_KLEIN_GLEICH, nullptr, nullptr};
    NtAntwort antwort{};
    HANDLE h = INVALID_HANDLE_VALUE;
    const LONG s = n.anlegen(
        &h, zugriff | SYNCHRONIZE, &objekt, &antwort, nullptr, FILE_ATTRIBUTE_NORMAL, teilen, anlage,
        optionen | ntdll::SYNCHRON | ntdll::KEIN_ORDNER | ntdll::REPARSE_SELBST, nullptr, 0);
    status = static_cast<uint32_t>(s);
    if (s < 0) return Dateigriff();
    return Dateigriff(h);
}

Dateigriff Ordnergriff::anlegen(const std::u16string& name, ACCESS_MASK zugriff, ULONG teilen,
                                uint32_t& status) const {
    return oeffnen_relativ(name, zugriff, teilen, ntdll::ANLEGEN, 0, status);
}

Dateigriff Ordnergriff::datei_oeffnen(const std::u16string& name, ACCESS_MASK zugriff, ULONG teilen) const {
    uint32_t status = 0;
    Dateigriff g = oeffnen_relativ(name, zugriff, teilen, ntdll::OFFEN, 0, status);
    if (g && !griff_ist_datei(g.get())) return Dateigriff();
    return g;
}

bool Ordnergriff::umbenennen(HANDLE datei, const std::u16string& name) const {
    if (!einfacher_name(name)) return false;
    const std::size_t fest = offsetof(NtUmbenennung, name);
    std::vector<std::byte> puffer(fest + name.size() * 2 + 2);
    auto* info = reinterpret_cast<NtUmbenennung*>(puffer.data());
    info->ersetzen = TRUE;
    info->wurzel = g_.get();
    info->namenslaenge = static_cast<ULONG>(name.size() * 2);
    std::memcpy(puffer.data() + fest, name.data(), name.size() * 2);
    return setzen(datei, info, static_cast<ULONG>(puffer.size()), KLASSE_UMBENENNEN);
}

bool Ordnergriff::entfernen(const std::u16string& name) const {
    uint32_t status = 0;
    // Not datei_oeffnen: a link planted under the name is removed too, as itself.
    Dateigriff g =
        oeffnen_relativ(name, DELETE | FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, ntdll::OFFEN, 0, status);
    if (!g) return status == 0xC0000034u; // STATUS_OBJECT_NAME_NOT_FOUND: nothing there
    return griff_entfernen(g.get());
}

std::optional<std::vector<uint8_t>> Ordnergriff::lesen(const std::u16string& name,
                                                       uint64_t hoechstens) const {
    Dateigriff g = datei_oeffnen(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (!g) return std::nullopt;
    return griff_lesen(g.get(), hoechstens);
}

bool griff_entfernen(HANDLE datei) {
    BOOLEAN weg = TRUE;
    return setzen(datei, &weg, sizeof weg, KLASSE_ENTFERNEN);
}

bool griff_ist_datei(HANDLE datei) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (GetFileType(datei) != FILE_TYPE_DISK ||
        !GetFileInformationByHandleEx(datei, FileAttributeTagInfo, &info, sizeof info))
        return false;
    return !(info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

std::optional<std::vector<uint8_t>> griff_lesen(HANDLE datei, uint64_t hoechstens) {
    LARGE_INTEGER groesse{};
    if (!GetFileSizeEx(datei, &groesse) || groesse.QuadPart < 0 ||
        static_cast<uint64_t>(groesse.QuadPart) > hoechstens)
        return std::nullopt;
    // The size said is only where the buffer starts: the file may grow or
    // shrink meanwhile, and one byte beyond the bound shows that it grew past.
    std::vector<uint8_t> b(static_cast<std::size_t>(groesse.QuadPart) + 1);
    std::size_t n = 0;
    for (;;) {
        if (n == b.size()) {
            if (b.size() > hoechstens) return std::nullopt;
            b.resize(static_cast<std::size_t>(std::min<uint64_t>(hoechstens + 1, b.size() * 2 + 64)));
        }
        DWORD gelesen = 0;
        const DWORD wunsch = static_cast<DWORD>(std::min<std::size_t>(b.size() - n, 1u << 24));
        if (!ReadFile(datei, b.data() + n, wunsch, &gelesen, nullptr)) return std::nullopt;
        if (gelesen == 0) break;
        n += gelesen;
    }
    if (n > hoechstens) return std::nullopt;
    b.resize(n);
    return b;
}

bool griff_schreiben(HANDLE datei, const uint8_t* daten, std::size_t n) {
    while (n > 0) {
        DWORD geschrieben = 0;
        const DWORD wunsch = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 24));
        if (!WriteFile(datei, daten, wunsch, &geschrieben, nullptr) || geschrieben == 0) return false;
        daten += geschrieben;
        n -= geschrieben;
    }
    return true;
}
