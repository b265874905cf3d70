#include "kern/fehlercodes.hpp"

bool ist_fehlercode(std::string_view code) {
    for (const Fehlercode& f : FEHLERCODES)
        if (f.code == code) return true;
    return false;
}

std::string mit_ursache(std::string_view code, std::string_view ursache) {
    std::string s(code);
    if (ursache.empty()) return s;
    s += ": ";
    s += ursache;
    return s;
}

std::string_view code_von(std::string_view text) {
    return text.substr(0, text.find(": "));
}

std::string ausnahme_text(std::exception_ptr ausnahme) {
    if (!ausnahme) return "no failure";
    try {
        std::rethrow_exception(ausnahme);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "a failure that is no std::exception";
    }
}
