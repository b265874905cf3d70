// The Linux sources of the protection rules: environment, password
// database, user-dirs.dirs, the mount table and realpath.
#include "plattform/linux/schutzregeln.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "plattform/linux/laufwerke.hpp"
#include "plattform/linux/linux.hpp"
#include "plattform/plattform.hpp"

namespace {

std::optional<std::string> regulaere_datei_lesen(const std::string& pfad) {
    // O_NONBLOCK above keeps a FIFO planted under the name from hanging us;
    // the file is small text, anything larger is not a user-dirs file.
    return ganz_lesen(pfad, 1 << 20);
}

std::optional<std::string> passwort_heim() {
    long groesse = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::size_t n = groesse > 0 ? static_cast<std::size_t>(groesse) : 16384;
    for (int versuch = 0; versuch < 6; ++versuch, n *= 4) {
        std::unique_ptr<char[]> puffer(new char[n]);
        passwd pw{};
        passwd* treffer = nullptr;
        int e = ::getpwuid_r(::getuid(), &pw, puffer.get(), n, &treffer);
        if (e == ERANGE) continue;
        if (e != 0 || !treffer || !pw.pw_dir) return std::nullopt;
        return std::string(pw.pw_dir);
    }
    return std::nullopt;
}

} // namespace

namespace {

std::vector<std::string> einhaengepunkte_aus(std::vector<Einhaengung> alle) {
    std::vector<std::string> aus;
    for (Einhaengung& e : alle)
        if (!e.ziel.empty() && e.ziel[0] == '/') aus.push_back(std::move(e.ziel));
    return aus;
}

} // namespace

std::vector<std::string> einhaengepunkte_aus_mountinfo(std::string_view text) {
    return einhaengepunkte_aus(mountinfo_lesen(text));
}

std::optional<std::string> bind_ursprung(const std::vector<Einhaengung>& alle, std::string_view pfad) {
    const Einhaengung* traeger = traegende_einhaengung(alle, pfad);
    if (!traeger || traeger->wurzel == "/" || traeger->wurzel.empty() || traeger->wurzel[0] != '/')
        return std::nullopt;
    const std::string innen = linux_pfad_umsetzen(pfad, traeger->ziel, traeger->wurzel);
    // Another mount of the same file system that shows this folder; the one
    // showing the most specific folder, of equals the first.
    const Einhaengung* anderer = nullptr;
    for (const Einhaengung& e : alle) {
        if (&e == traeger || e.major != traeger->major || e.minor != traeger->minor || e.wurzel.empty() ||
            !linux_pfad_in(innen, e.wurzel))
            continue;
        if (!anderer || e.wurzel.size() > anderer->wurzel.size()) anderer = &e;
    }
    if (!anderer) return std::nullopt;
    std::string ziel = linux_pfad_umsetzen(innen, anderer->wurzel, anderer->ziel);
    if (ziel == pfad) return std::nullopt;
    return ziel;
}

std::vector<std::string> einhaengepunkte_lesen() {
    // An unreadable table gives no mount points: the rule matching counts
    // "/" as one in any case.
    return einhaengepunkte_aus(einhaengungen_lesen());
}

std::vector<std::string> wurzelformen_linux(std::string_view wurzel) {
    std::vector<std::string> formen;
    std::optional<std::string> kanonisch = kanonischer_pfad(wurzel);
    if (!kanonisch) return formen;
    formen.push_back(*kanonisch);
    if (std::optional<std::string> ursprung = bind_ursprung(einhaengungen_lesen(), *kanonisch))
        formen.push_back(std::move(*ursprung));
    return formen;
}

std::optional<std::string> kanonischer_pfad(std::string_view pfad) {
    std::string p(pfad);
    if (p.empty() || p.find('\0') != std::string::npos) return std::nullopt;
    std::unique_ptr<char, decltype(&std::free)> r(::realpath(p.c_str(), nullptr), &std::free);
    if (!r) return std::nullopt;
    return std::string(r.get());
}

std::optional<std::string> heimordner_linux() {
    std::optional<std::string> h = umgebung("HOME");
    if (h && !h->empty() && h->front() == '/') return h;
    return passwort_heim();
}

Schutzregeln schutzregeln_der_plattform() {
    Linuxquellen q;
    q.umgebung = [](const char* name) -> std::optional<std::string> {
        const char* w = std::getenv(name);
        if (!w) return std::nullopt;
        return std::string(w);
    };
    q.passwort_heim = passwort_heim;
    q.datei_lesen = regulaere_datei_lesen;
    q.einhaengepunkte = einhaengepunkte_lesen;
    q.wurzelformen = wurzelformen_linux;
    return schutzregeln_linux(q);
}
