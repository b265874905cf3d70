#include "kern/baum.hpp"

#include <algorithm>
#include <vector>

#include "kern/text.hpp"

std::pair<uint32_t, uint16_t> name_anfuegen(Baum& b, std::u16string_view name) {
    auto start = static_cast<uint32_t>(b.namen.size());
    auto laenge = static_cast<uint16_t>(std::min<std::size_t>(name.size(), MAX_NAME_LAENGE));
    b.namen.anhaengen(name.data(), laenge);
    return {start, laenge};
}

Baum baum_neu(std::string_view wurzel, bool aus_mft) {
    Baum b;
    b.wurzelpfad = text_zu_utf16(wurzel);
    Knoten k;
    auto [start, laenge] = name_anfuegen(b, b.wurzelpfad);
    k.name_start = start;
    k.name_laenge = laenge;
    k.flags = ORDNER;
    b.knoten.push_back(k);
    b.aus_mft = aus_mft ? 1 : 0;
    return b;
}

void pfad_anfuegen(std::u16string& pfad, std::u16string_view name, Pfadregeln r) {
    char16_t t = trenner_von(r);
    if (pfad.empty() || pfad.back() != t) pfad.push_back(t);
    pfad.append(name);
}

std::u16string knoten_pfad(const Baum& b, uint32_t id, Pfadregeln r) {
    uint32_t kette[256];
    std::vector<uint32_t> lang;
    std::size_t n = 0;
    std::size_t laenge = b.wurzelpfad.size();
    for (uint32_t i = id; i != 0 && i != KEIN; i = b.knoten[i].eltern) {
        if (n < 256)
            kette[n] = i;
        else {
            if (lang.empty()) lang.assign(kette, kette + 256);
            lang.push_back(i);
        }
        ++n;
        laenge += 1 + b.knoten[i].name_laenge;
    }
    std::u16string p;
    p.reserve(laenge);
    p = b.wurzelpfad;
    const uint32_t* ids = lang.empty() ? kette : lang.data();
    for (std::size_t k = n; k-- > 0;)
        pfad_anfuegen(p, b.name_von(ids[k]), r);
    return p;
}

std::string knoten_name(const Baum& b, uint32_t id) {
    return utf16_zu_text(b.name_von(id));
}

std::string knoten_pfad_text(const Baum& b, uint32_t id, Pfadregeln r) {
    return utf16_zu_text(knoten_pfad(b, id, r));
}

static bool beginnt_mit(std::u16string_view p, std::u16string_view v) {
    return p.size() >= v.size() && p.substr(0, v.size()) == v;
}

std::u16string langer_pfad(std::u16string_view pfad, Pfadregeln r) {
    std::u16string z;
    if (r == Pfadregeln::linux) {
        z.assign(pfad);
    } else if (beginnt_mit(pfad, u"\\\\?\\")) {
        z.assign(pfad);
    } else if (beginnt_mit(pfad, u"\\\\")) {
        z = u"\\\\?\\UNC\\";
        z += text_zu_utf16(utf16_zu_text(pfad.substr(2)));
    } else {
        z.reserve(pfad.size() + 5);
        z = u"\\\\?\\";
        z.append(pfad);
    }
    z.push_back(u'\0');
    return z;
}

std::string ziel_normalisieren(std::string_view ziel, Pfadregeln r) {
    std::string s(leerraum_trimmen(ziel));
    if (r == Pfadregeln::windows) {
        std::replace(s.begin(), s.end(), '/', '\\');
        while (!s.empty() && s.back() == '\\')
            s.pop_back();
        if (s.size() == 2 && static_cast<unsigned char>(s[0]) < 0x80 && s[1] == ':') s.push_back('\\');
        return s;
    }
    // Linux: a lone root stays the root; a backslash is an ordinary character.
    bool absolut = !s.empty() && s.front() == '/';
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    if (s.empty() && absolut) s.push_back('/');
    return s;
}
