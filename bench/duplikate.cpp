// quarn-bench duplikate DIR [--min BYTES] [--antwort]: one scan and one
// duplicate search through the command set, as the page runs them; prints
// one JSON line of figures, or with --antwort the exact answer of
// `duplikate`.
// quarn-bench hashen FILE: the whole-file stage over one file on this
// thread alone, for a comparison with `b3sum --num-threads 1`.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "anwendung/anwendung.hpp"
#include "anwendung/zustand.hpp"
#include "bench.hpp"
#include "kern/text.hpp"
#include "plattform/plattform.hpp"

namespace {

// Records the end events of the scan and of the search.
class Endeshell : public Shell {
  public:
    // Progress events are dropped, so what gets stored is taken as an end event. The name "suche"
    // fills the scan's slot and any other name the search's. The lock is needed because events can
    // come from the threads started by blockierend.
    void ereignis_senden(std::string_view name, std::string wert) override {
        if (wert.find("\"fortschritt\"") != std::string::npos) return;
        std::lock_guard<std::mutex> g(m_);
        (name == "suche" ? suche_ : duplikate_) = wert;
        cv_.notify_all();
    }
    // The thread is detached and nobody can join it, so completion is visible only through the
    // events.
    void blockierend(std::function<void()> arbeit) override { std::thread(std::move(arbeit)).detach(); }
    std::uintptr_t fensterhandle() override { return 0; }
    void fenster_zeigen() override {}

    // Blocks without a time limit until the wanted slot is filled. The condition also covers an
    // event that arrived before the call. Slots are never emptied, so one object serves one scan
    // and one search.
    std::string warten(bool suche) {
        std::unique_lock<std::mutex> l(m_);
        std::string& ziel = suche ? suche_ : duplikate_;
        cv_.wait(l, [&] { return !ziel.empty(); });
        return ziel;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::string suche_, duplikate_;
};

// One command's answer. Shared with the caller, which waits for it: `suchen`
// answers from its scan's thread and `duplikate` from the blocking pool, both
// after the dispatcher's call has returned.
struct Antwortplatz {
    std::mutex m;
    std::condition_variable cv;
    std::optional<std::string> wert;

    void geben(std::string v) {
        std::lock_guard<std::mutex> g(m);
        wert = std::move(v);
        cv.notify_all();
    }
};

class Merker : public Antworter {
  public:
    explicit Merker(std::shared_ptr<Antwortplatz> p) : platz_(std::move(p)) {}
    void erfolg(std::string v) override { platz_->geben(std::move(v)); }
    void fehler(std::string t) override { platz_->geben("fehler:" + t); }

  private:
    std::shared_ptr<Antwortplatz> platz_;
};

std::string rufen(Zustand& z, Shell& s, std::string_view name, std::string_view args) {
    auto platz = std::make_shared<Antwortplatz>();
    befehl_verteilen(z, s, name, args, std::make_unique<Merker>(platz));
    std::unique_lock<std::mutex> l(platz->m);
    platz->cv.wait(l, [&] { return platz->wert.has_value(); });
    return *platz->wert;
}

// Bytes this process has passed through read calls so far (Linux only).
uint64_t gelesene_bytes() {
#ifdef __linux__
    std::ifstream io("/proc/self/io");
    std::string schluessel;
    uint64_t wert = 0;
    // The file consists of pairs of label and number. The rchar value includes reads served from
    // the page cache, so it shows the bytes asked for, not the disk traffic.
    while (io >> schluessel >> wert)
        if (schluessel == "rchar:") return wert;
#endif
    return 0;
}

// Runs a command that starts a job and waits for the job's end event; false,
// with the reason on stderr, when the command is refused (a refused job sends
// no end event) or the job ends otherwise than "fertig".
bool bis_zum_ende(Zustand& z, Endeshell& shell, std::string_view name, const std::string& args, bool suche) {
    const std::string antwort = rufen(z, shell, name, args);
    if (antwort.rfind("fehler:", 0) == 0) {
        std::fprintf(stderr, "%.*s refused: %s\n", int(name.size()), name.data(), antwort.c_str() + 7);
        return false;
    }
    const std::string ende = shell.warten(suche);
    if (ende.find("\"fertig\"") != std::string::npos) return true;
    std::fprintf(stderr, "%.*s: %s\n", int(name.size()), name.data(), ende.c_str());
    return false;
}

void zahlen_ausgeben(const std::string& antwort, double scan_s, double suche_s, uint64_t gelesen,
                     double antwort_s) {
    const auto j = nlohmann::json::parse(antwort);
    uint64_t dateien = 0;
    for (const auto& g : j["gruppen"])
        dateien += g["zeilen"].size();
    std::printf("{\"scan_s\":%.6f,\"suche_s\":%.6f,\"gruppen\":%zu,\"dateien\":%llu,\"verschwendet\":%llu,"
                "\"verglichen\":%llu,\"nicht_lesbar\":%llu,\"gelesen_bytes\":%llu,\"antwort_bytes\":%zu,"
                "\"antwort_s\":%.6f}\n",
                scan_s, suche_s, j["gruppen"].size(), (unsigned long long)dateien,
                (unsigned long long)j["verschwendet"].get<uint64_t>(),
                (unsigned long long)j["verglichen"].get<uint64_t>(),
                (unsigned long long)j["nicht_lesbar"].get<uint64_t>(), (unsigned long long)gelesen,
                antwort.size(), antwort_s);
}

int duplikate(const std::vector<std::string>& a) {
    if (a.empty()) {
        std::fprintf(stderr, "usage: quarn-bench duplikate DIR [--min BYTES] [--antwort]\n");
        return 2;
    }
    const uint64_t min = option(a, "--min") ? std::stoull(*option(a, "--min")) : 1;
    Zustand& z = zustand_anlegen({"quarn-bench"});
    Endeshell shell;
    hauptfenster_merken(z, shell);

    const double t0 = sekunden_jetzt();
    if (!bis_zum_ende(z, shell, "suchen", suchen_argumente(a[0]), true)) return 1;
    const double t1 = sekunden_jetzt();
    const uint64_t vorher = gelesene_bytes();
    if (!bis_zum_ende(z, shell, "duplikate_starten", "{\"min\":" + std::to_string(min) + "}", false))
        return 1;
    const double t2 = sekunden_jetzt();
    const uint64_t gelesen = gelesene_bytes() - vorher;
    const std::string antwort = rufen(z, shell, "duplikate", "{}");
    const double t3 = sekunden_jetzt();
    if (schalter(a, "--antwort")) {
        std::fwrite(antwort.data(), 1, antwort.size(), stdout);
        std::fputc('\n', stdout);
        return 0;
    }
    zahlen_ausgeben(antwort, t1 - t0, t2 - t1, gelesen, t3 - t2);
    // The detached threads may still be winding down: end without waiting.
    std::fflush(stdout);
    std::_Exit(0);
}

int hashen(const std::vector<std::string>& a) {
    if (a.empty()) {
        std::fprintf(stderr, "usage: quarn-bench hashen FILE [--mal N]\n");
        return 2;
    }
    const int mal = option(a, "--mal") ? std::stoi(*option(a, "--mal")) : 3;
    DuplikatKandidat k;
    k.pfad = bytes_zu_utf16(a[0]);
    // Opened at the end so that tellg gives the file's size, which the candidate needs before
    // hashing.
    std::ifstream f(a[0], std::ios::binary | std::ios::ate);
    k.groesse = static_cast<uint64_t>(f.tellg());
    double beste = 1e300;
    for (int i = 0; i < mal; ++i) {
        // A new run object for each round, so no state is carried over from the one before.
        DuplikatLauf lauf;
        const double t0 = sekunden_jetzt();
        Vollpruefung v = voll_hashen(0, k, lauf, hash_zugang());
        const double t1 = sekunden_jetzt();
        if (!v.digest) {
            std::fprintf(stderr, "not readable: %s\n", a[0].c_str());
            return 1;
        }
        beste = std::min(beste, t1 - t0);
    }
    // Megabytes are counted as 1e6 bytes: 500,000,000 bytes in 0.25 s print as 2000.0.
    std::printf("{\"bytes\":%llu,\"sekunden\":%.6f,\"mb_s\":%.1f}\n", (unsigned long long)k.groesse, beste,
                k.groesse / beste / 1e6);
    return 0;
}

Anmeldung anmeldung_duplikate("duplikate", duplikate);
Anmeldung anmeldung_hashen("hashen", hashen);

} // namespace
