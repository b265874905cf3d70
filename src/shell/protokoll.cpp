#include "shell/protokoll.hpp"

#include <nlohmann/json.hpp>

#include "kern/fehlercodes.hpp"
#include "kern/json.hpp"

void Ausgang::einreihen(const std::string& nachricht) {
    // Escaped before the lock: a large answer must not hold up the senders
    // of small ones while it is copied.
    std::string teil;
    teil.reserve(nachricht.size() + nachricht.size() / 8 + 2);
    json_text_anhaengen(nachricht, teil);
    bool wecken;
    {
        std::lock_guard<std::mutex> l(m_);
        puffer_.push_back(puffer_.empty() ? '[' : ',');
        puffer_ += teil;
        wecken = !geweckt_;
        geweckt_ = true;
    }
    if (!wecken || !wecken_ || wecken_()) return;
    // Nothing will take the queue: the next message must try again.
    std::lock_guard<std::mutex> l(m_);
    geweckt_ = false;
}

void Ausgang::antwort(uint64_t id, bool ok, std::string_view wert_json) {
    std::string n;
    n.reserve(wert_json.size() + 32);
    n += "{\"id\":";
    n += std::to_string(id);
    n += ok ? ",\"ok\":true,\"v\":" : ",\"ok\":false,\"v\":";
    wert_einreihen(n, wert_json);
}

void Ausgang::fehler(uint64_t id, std::string_view text) {
    antwort(id, false, json_text(text));
}

void Ausgang::ereignis(std::string_view name, std::string_view wert_json) {
    std::string n;
    n.reserve(wert_json.size() + name.size() + 24);
    n += "{\"ereignis\":";
    json_text_anhaengen(name, n);
    n += ",\"v\":";
    wert_einreihen(n, wert_json);
}

void Ausgang::wert_einreihen(std::string& nachricht, std::string_view wert_json) {
    nachricht += wert_json.empty() ? std::string_view("null") : wert_json;
    nachricht += '}';
    einreihen(nachricht);
}

std::string Ausgang::alles_nehmen() {
    std::string stapel;
    {
        std::lock_guard<std::mutex> l(m_);
        stapel.swap(puffer_);
        geweckt_ = false;
    }
    if (!stapel.empty()) stapel.push_back(']');
    return stapel;
}

std::string befehl_text(std::string_view name) {
    std::string s = "command \"";
    s += name;
    s += '"';
    return s;
}

namespace {

// A lenient look at a message the JSON reader refused: the unsigned integer
// of the top-level key "id", found by skipping strings (their contents are
// not checked, so a lone surrogate does not stop it) and nested values.
// Nothing when the text does not get that far.
class IdSucher {
  public:
    explicit IdSucher(std::string_view t) : t_(t) {}

    std::optional<uint64_t> suchen() {
        leer();
        if (!zeichen('{')) return std::nullopt;
        for (;;) {
            leer();
            std::string_view schluessel;
            if (!text(schluessel)) return std::nullopt;
            leer();
            if (!zeichen(':')) return std::nullopt;
            leer();
            if (schluessel == "id") return zahl();
            if (!wert_ueberspringen()) return std::nullopt;
            leer();
            if (!zeichen(',')) return std::nullopt;
        }
    }

  private:
    bool zeichen(char c) {
        if (i_ >= t_.size() || t_[i_] != c) return false;
        ++i_;
        return true;
    }
    void leer() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r'))
            ++i_;
    }
    // A string's raw contents between its quotes, escapes left as they are.
    bool text(std::string_view& roh) {
        if (!zeichen('"')) return false;
        const std::size_t anfang = i_;
        for (; i_ < t_.size(); ++i_) {
            if (t_[i_] == '\\') {
                ++i_;
            } else if (t_[i_] == '"') {
                roh = t_.substr(anfang, i_ - anfang);
                ++i_;
                return true;
            }
        }
        return false;
    }
    // Digits alone, ending where JSON would end the value: no sign, no
    // fraction, no exponent, no leading zero, and fitting in 64 bits.
    std::optional<uint64_t> zahl() {
        const std::size_t anfang = i_;
        uint64_t v = 0;
        for (; i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9'; ++i_) {
            const uint64_t ziffer = static_cast<uint64_t>(t_[i_] - '0');
            if (v > (UINT64_MAX - ziffer) / 10) return std::nullopt;
            v = v * 10 + ziffer;
        }
        if (i_ == anfang || (t_[anfang] == '0' && i_ - anfang > 1)) return std::nullopt;
        leer();
        if (i_ < t_.size() && t_[i_] != ',' && t_[i_] != '}') return std::nullopt;
        return v;
    }
    // One value of any kind: a string, or a nested object or array with the
    // strings inside it skipped, or a plain word or number.
    bool wert_ueberspringen() {
        std::string_view roh;
        if (i_ < t_.size() && t_[i_] == '"') return text(roh);
        std::size_t tiefe = 0;
        for (; i_ < t_.size(); ++i_) {
            const char c = t_[i_];
            if (c == '"') {
                if (!text(roh)) return false;
                --i_;
            } else if (c == '{' || c == '[') {
                ++tiefe;
            } else if (c == '}' || c == ']') {
                if (tiefe == 0) return true;
                --tiefe;
            } else if (c == ',' && tiefe == 0) {
                return true;
            }
        }
        return false;
    }

    std::string_view t_;
    std::size_t i_ = 0;
};

} // namespace

std::optional<Seitenaufruf> aufruf_lesen(std::string_view nachricht, std::string& fehler) {
    fehler.clear();
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(nachricht);
    } catch (const nlohmann::json::exception& e) {
        // A call whose id can still be read is answered: its promise would
        // otherwise wait for ever. A lone surrogate that JSON.stringify
        // wrote as an escape ends up here, and a number past a double's
        // range, which the reader refuses too.
        std::optional<uint64_t> id = IdSucher(nachricht).suchen();
        if (!id) return std::nullopt;
        Seitenaufruf a;
        a.id = *id;
        const auto* syntax = dynamic_cast<const nlohmann::json::parse_error*>(&e);
        fehler = "invalid call from the page: the message is not JSON (" +
                 (syntax ? "a syntax error at byte " + std::to_string(syntax->byte)
                         : std::string("a number out of range")) +
                 ")";
        return a;
    }
    if (!j.is_object()) return std::nullopt;
    auto id = j.find("id");
    if (id == j.end() || !id->is_number_unsigned()) return std::nullopt;
    Seitenaufruf a;
    a.id = id->get<uint64_t>();
    auto name = j.find("name");
    if (name == j.end() || !name->is_string()) {
        fehler = "invalid call from the page: no command name";
        return a;
    }
    a.name = name->get<std::string>();
    auto args = j.find("args");
    if (args == j.end() || args->is_null()) {
        a.argumente = "{}";
    } else if (args->is_object()) {
        a.argumente = args->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } else {
        fehler = befehl_text(a.name) + ": the arguments are not a JSON object";
    }
    return a;
}

namespace {

// Shared by the responder and the call that handed it out: whoever comes
// last decides what an unanswered command is told.
struct Schwebend {
    Ausgang& ausgang;
    uint64_t id;
    std::string name;
    std::mutex m;
    bool beantwortet = false;
    bool verworfen = false; // responder gone without answering
    bool zurueck = false;   // the handler has returned

    Schwebend(Ausgang& a, uint64_t i, std::string n) : ausgang(a), id(i), name(std::move(n)) {}

    // Marks the command answered; false when it already was.
    bool nehmen() {
        std::lock_guard<std::mutex> l(m);
        if (beantwortet) return false;
        beantwortet = true;
        return true;
    }
};

class Rueckmelder final : public Antworter {
  public:
    explicit Rueckmelder(std::shared_ptr<Schwebend> s) : s_(std::move(s)) {}
    ~Rueckmelder() override {
        bool jetzt = false;
        {
            std::lock_guard<std::mutex> l(s_->m);
            if (s_->beantwortet) return;
            s_->verworfen = true;
            if (s_->zurueck) {
                s_->beantwortet = true;
                jetzt = true;
            }
        }
        if (jetzt) s_->ausgang.fehler(s_->id, befehl_text(s_->name) + " ended without an answer");
    }
    void erfolg(std::string json_wert) override {
        if (s_->nehmen()) s_->ausgang.antwort(s_->id, true, json_wert);
    }
    void fehler(std::string text) override {
        if (s_->nehmen()) s_->ausgang.fehler(s_->id, text);
    }

  private:
    std::shared_ptr<Schwebend> s_;
};

} // namespace

void aufruf_ausfuehren(Ausgang& ausgang, const Seitenaufruf& aufruf, const Annehmer& handler) {
    auto s = std::make_shared<Schwebend>(ausgang, aufruf.id, aufruf.name);
    bool bekannt = false;
    std::exception_ptr ausnahme;
    try {
        bekannt = handler(aufruf.name, aufruf.argumente, std::make_unique<Rueckmelder>(s));
    } catch (...) {
        ausnahme = std::current_exception();
    }
    std::string text;
    {
        std::lock_guard<std::mutex> l(s->m);
        s->zurueck = true;
        if (s->beantwortet) return;
        if (ausnahme)
            text = befehl_text(aufruf.name) + " failed: " + ausnahme_text(ausnahme);
        else if (!bekannt)
            text = befehl_text(aufruf.name) + " not found";
        else if (s->verworfen)
            text = befehl_text(aufruf.name) + " ended without an answer";
        else
            return; // still pending: the responder answers later
        s->beantwortet = true;
    }
    ausgang.fehler(aufruf.id, text);
}

bool nachricht_annehmen(Ausgang& ausgang, std::string_view nachricht, const Annehmer& handler) {
    std::string fehler;
    auto a = aufruf_lesen(nachricht, fehler);
    if (!a) return false;
    if (!fehler.empty()) {
        ausgang.fehler(a->id, fehler);
        return true;
    }
    aufruf_ausfuehren(ausgang, *a, handler);
    return true;
}
