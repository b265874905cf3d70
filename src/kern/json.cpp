/*
 * Builds JSON by appending to one string. Every value and key written through JsonText first
 * passes wert_beginnen, which decides on the comma from a stack holding one flag per open
 * container and from a flag that a key sets for its value. Callers must pair opening and closing
 * calls and follow each key with exactly one value. Strings go through json_text_anhaengen for
 * quoting and escaping.
 */
#include "kern/json.hpp"

#include <charconv>
#include <cmath>

#include "kern/text.hpp"

void JsonText::wert_beginnen() {
    // The key has already dealt with the comma. In {"a":1,"b":2} key a clears the container's
    // flag, 1 only uses up the key flag, and key b finds the container's flag cleared and adds the
    // comma.
    if (nach_schluessel_) {
        nach_schluessel_ = false;
        return;
    }
    if (!erstes_.empty()) {
        if (!erstes_.back()) s_.push_back(',');
        erstes_.back() = false;
    }
}

JsonText& JsonText::objekt_auf() {
    wert_beginnen();
    s_.push_back('{');
    erstes_.push_back(true);
    return *this;
}
JsonText& JsonText::objekt_zu() {
    s_.push_back('}');
    // Uncovers the enclosing container's flag, already cleared when this object began, so the next
    // sibling gets its comma. An open container is required, as pop_back on an empty vector is
    // undefined.
    erstes_.pop_back();
    return *this;
}
JsonText& JsonText::liste_auf() {
    wert_beginnen();
    s_.push_back('[');
    erstes_.push_back(true);
    return *this;
}
JsonText& JsonText::liste_zu() {
    s_.push_back(']');
    erstes_.pop_back();
    return *this;
}
JsonText& JsonText::schluessel(std::string_view name) {
    wert_beginnen();
    json_text_anhaengen(name, s_);
    s_.push_back(':');
    // Set after wert_beginnen, which would otherwise consume it and leave out the comma before
    // this key.
    nach_schluessel_ = true;
    return *this;
}

// Integers exactly, floating values as the shortest text that reads back to
// the same value, so both builds write the same bytes.
template <class T> void JsonText::zahl_schreiben(T v) {
    wert_beginnen();
    // Enough for the 20 characters of a 64-bit integer and the 24 of the longest shortest-form
    // double. to_chars writes no terminator, so r.ptr marks the end.
    char b[40];
    auto r = std::to_chars(b, b + sizeof b, v);
    s_.append(b, r.ptr);
}

JsonText& JsonText::zahl(uint64_t v) {
    zahl_schreiben(v);
    return *this;
}
JsonText& JsonText::zahl(int64_t v) {
    zahl_schreiben(v);
    return *this;
}
JsonText& JsonText::zahl_f64(double v) {
    // JSON has no form for NaN or infinity. null() handles the comma itself, so this must return
    // before zahl_schreiben.
    if (!std::isfinite(v)) return null();
    zahl_schreiben(v);
    return *this;
}
// The value stays a float, as widening would lengthen the text: 0.1f gives 0.1, but as a double
// 0.10000000149011612.
JsonText& JsonText::zahl_f32(float v) {
    if (!std::isfinite(v)) return null();
    zahl_schreiben(v);
    return *this;
}
JsonText& JsonText::wahrheit(bool v) {
    wert_beginnen();
    s_.append(v ? "true" : "false");
    return *this;
}
JsonText& JsonText::null() {
    wert_beginnen();
    s_.append("null");
    return *this;
}
JsonText& JsonText::text(std::string_view t) {
    wert_beginnen();
    json_text_anhaengen(t, s_);
    return *this;
}
JsonText& JsonText::text_utf16(std::u16string_view u) {
    wert_beginnen();
    std::string t;
    utf16_zu_text_anhaengen(u, t);
    json_text_anhaengen(t, s_);
    return *this;
}
// The text goes in byte for byte, so it must be one complete value.
JsonText& JsonText::roh(std::string_view json) {
    wert_beginnen();
    s_.append(json);
    return *this;
}

void json_text_anhaengen(std::string_view t, std::string& z) {
    static const char HEX[] = "0123456789abcdef";
    z.push_back('"');
    std::size_t i = 0;
    while (i < t.size()) {
        unsigned char c = static_cast<unsigned char>(t[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            z.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (c < 0x80) {
            ++i;
            switch (c) {
            case '"':
                z.append("\\\"");
                break;
            case '\\':
                z.append("\\\\");
                break;
            case '\n':
                z.append("\\n");
                break;
            case '\r':
                z.append("\\r");
                break;
            case '\t':
                z.append("\\t");
                break;
            case '\b':
                z.append("\\b");
                break;
            case '\f':
                z.append("\\f");
                break;
            default:
                z.append("\\u00");
                z.push_back(HEX[c >> 4]);
                z.push_back(HEX[c & 15]);
            }
            continue;
        }
        // Remembers where the sequence starts, since utf8_lesen advances i; a valid one is copied
        // as its original bytes.
        std::size_t von = i;
        bool gueltig;
        char32_t cp = utf8_lesen(t, i, gueltig);
        if (gueltig)
            z.append(t.substr(von, i - von));
        else
            utf8_schreiben(cp, z); // U+FFFD
    }
    z.push_back('"');
}

std::string json_text(std::string_view t) {
    std::string z;
    json_text_anhaengen(t, z);
    return z;
}
