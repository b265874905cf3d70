/*
 * Converts between UTF-8 or raw byte names and UTF-16, and builds validation, trimming and octal
 * unescaping on the same primitives. Reading UTF-8 goes through utf8_lesen, which reports a bad
 * sequence by flag and still moves on, so the loops over it end on any input. Reading UTF-16 goes
 * through utf16_laufen, which hands ASCII runs and single code points to callbacks. The text and
 * the byte-name conversions differ only in what they do with invalid input. The functions keep no
 * state between calls.
 */
#include "kern/text.hpp"

// The caller must pass i below the text's size, since the first byte is read unchecked. Lead bytes
// 0x80 to 0xC1 and above 0xF4 match no branch and fall through to the invalid case.
char32_t utf8_lesen(std::string_view s, std::size_t& i, bool& gueltig) {
    const std::size_t n = s.size();
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c0 = b(i);
    gueltig = true;
    if (c0 < 0x80) {
        ++i;
        return c0;
    }
    // The bounds test makes a sequence cut off by the end of the text invalid instead of reading
    // past it.
    auto fort = [&](std::size_t k) { return k < n && (b(k) & 0xC0) == 0x80; };
    if (c0 >= 0xC2 && c0 <= 0xDF && fort(i + 1)) {
        char32_t c = ((c0 & 0x1F) << 6) | (b(i + 1) & 0x3F);
        i += 2;
        return c;
    }
    if (c0 >= 0xE0 && c0 <= 0xEF && fort(i + 1) && fort(i + 2)) {
        unsigned char c1 = b(i + 1);
        if ((c0 == 0xE0 && c1 < 0xA0) || (c0 == 0xED && c1 >= 0xA0)) goto falsch; // overlong, surrogate
        // E2 82 AC gives 0x2000 | 0x80 | 0x2C = U+20AC.
        char32_t c = ((c0 & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (b(i + 2) & 0x3F);
        i += 3;
        return c;
    }
    if (c0 >= 0xF0 && c0 <= 0xF4 && fort(i + 1) && fort(i + 2) && fort(i + 3)) {
        unsigned char c1 = b(i + 1);
        // F0 with a second byte below 0x90 would encode a value under 0x10000, F4 with 0x90 or
        // more one above U+10FFFF.
        if ((c0 == 0xF0 && c1 < 0x90) || (c0 == 0xF4 && c1 >= 0x90)) goto falsch;
        char32_t c = ((c0 & 0x07) << 18) | ((c1 & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
        i += 4;
        return c;
    }
falsch:
    gueltig = false;
    // Only the lead byte is consumed, so C3 41 gives U+FFFD and then a normal A.
    ++i;
    return 0xFFFD;
}

// Expects a code point up to U+10FFFF that is no surrogate; neither is checked here.
void utf8_schreiben(char32_t c, std::string& z) {
    if (c < 0x80) {
        z.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        z.push_back(static_cast<char>(0xC0 | (c >> 6)));
        z.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        z.push_back(static_cast<char>(0xE0 | (c >> 12)));
        z.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        z.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        z.push_back(static_cast<char>(0xF0 | (c >> 18)));
        z.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        z.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        z.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void text_zu_utf16_anhaengen(std::string_view text, std::u16string& z) {
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            z.push_back(b);
            ++i;
            continue;
        }
        bool gueltig;
        char32_t c = utf8_lesen(text, i, gueltig);
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and whose lower ten bits
            // 0x200 give DE00.
            c -= 0x10000;
            z.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            z.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            z.push_back(static_cast<char16_t>(c));
        }
    }
}

std::u16string text_zu_utf16(std::string_view text) {
    std::u16string z;
    // One unit per byte is enough: a sequence never gives more units than it has bytes.
    z.reserve(text.size());
    text_zu_utf16_anhaengen(text, z);
    return z;
}

// Walks UTF-16 units, calling f(code point, lone-surrogate unit or 0) for
// every unit but runs of ASCII, which go to ascii(first, count) whole.
template <class A, class F> static void utf16_laufen(std::u16string_view u, A&& ascii, F&& f) {
    const std::size_t n = u.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t ende = i;
        while (ende < n && u[ende] < 0x80)
            ++ende;
        if (ende > i) {
            ascii(u.data() + i, ende - i);
            // The unit that ended the run is handled in this same pass; the loop's own increment
            // then steps over it.
            i = ende;
            if (i == n) break;
        }
        char16_t c = u[i];
        if (c < 0xD800 || c > 0xDFFF) {
            f(static_cast<char32_t>(c), char16_t(0));
        } else if (c <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            f(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (u[i + 1] - 0xDC00), char16_t(0));
            ++i;
        } else {
            // The unit itself goes along with U+FFFD, so a callback can recover what it held. It
            // is never 0, which keeps 0 free to mean no lone surrogate.
            f(char32_t(0xFFFD), c);
        }
    }
}

// Appends a run of ASCII units as bytes.
static void ascii_anhaengen(std::string& z, const char16_t* p, std::size_t n) {
    std::size_t alt = z.size();
    z.resize(alt + n);
    // Taken after the resize, which may move the string's storage.
    char* d = z.data() + alt;
    for (std::size_t k = 0; k < n; ++k)
        d[k] = static_cast<char>(p[k]);
}

void utf16_zu_text_anhaengen(std::u16string_view u, std::string& z) {
    utf16_laufen(
        u, [&](const char16_t* p, std::size_t n) { ascii_anhaengen(z, p, n); },
        [&](char32_t c, char16_t) { utf8_schreiben(c, z); });
}

std::string utf16_zu_text(std::u16string_view u) {
    std::string z;
    // A lower bound only: a unit outside ASCII takes up to three bytes, and the string then grows.
    z.reserve(u.size());
    utf16_zu_text_anhaengen(u, z);
    return z;
}

std::u16string bytes_zu_utf16(std::string_view bytes) {
    std::u16string z;
    z.reserve(bytes.size());
    bytes_zu_utf16_anhaengen(bytes, z);
    return z;
}

void utf16_zu_bytes_anhaengen(std::u16string_view u, std::string& z) {
    utf16_laufen(
        u, [&](const char16_t* p, std::size_t n) { ascii_anhaengen(z, p, n); },
        [&](char32_t c, char16_t einzeln) {
            // Undoes the escape of bytes_zu_utf16: a lone DCE9 becomes byte E9 again. A low
            // surrogate inside a valid pair arrives with einzeln 0 and is written as UTF-8.
            if (einzeln >= 0xDC80 && einzeln <= 0xDCFF)
                z.push_back(static_cast<char>(einzeln - 0xDC00));
            else
                utf8_schreiben(c, z); // other lone surrogates cannot come from a byte name
        });
}

std::string utf16_zu_bytes(std::u16string_view u) {
    std::string z;
    z.reserve(u.size());
    utf16_zu_bytes_anhaengen(u, z);
    return z;
}

bool ist_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        bool gueltig;
        utf8_lesen(text, i, gueltig);
        // The flag decides, not the returned value, because a text may validly contain U+FFFD
        // itself.
        if (!gueltig) return false;
    }
    return true;
}

bool ist_gueltiges_utf16(std::u16string_view u) {
    bool gut = true;
    utf16_laufen(
        u, [](const char16_t*, std::size_t) {},
        [&](char32_t, char16_t einzeln) {
            if (einzeln) gut = false;
        });
    return gut;
}

bool ist_leerraum(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Returns a view into the caller's text, so that text must outlive it. Text of nothing but white
// space gives an empty view.
std::string_view leerraum_trimmen(std::string_view t) {
    std::size_t anfang = 0;
    while (anfang < t.size()) {
        std::size_t j = anfang;
        bool g;
        char32_t c = utf8_lesen(t, j, g);
        if (!g || !ist_leerraum(c)) break;
        anfang = j;
    }
    std::size_t ende = t.size();
    while (ende > anfang) {
        // step back to the start of the last code point
        std::size_t k = ende - 1;
        // Continuation bytes are skipped backwards, but at most four bytes are looked at, the
        // longest a UTF-8 sequence can be.
        while (k > anfang && (static_cast<unsigned char>(t[k]) & 0xC0) == 0x80 && ende - k < 4)
            --k;
        std::size_t j = k;
        bool g;
        char32_t c = utf8_lesen(t, j, g);
        // The decoded code point must end exactly at ende. For a blank followed by a stray 0x80, j
        // stops one byte short, so trimming ends and the stray byte stays.
        if (!g || j != ende || !ist_leerraum(c)) break;
        ende = k;
    }
    return t.substr(anfang, ende - anfang);
}

std::string oktal_entschluesseln(std::string_view s) {
    auto okt = [](char c) { return c >= '0' && c <= '7'; };
    std::string z;
    z.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Output is not scanned again: \134040 becomes a backslash followed by the plain digits
        // 040, not a blank.
        if (s[i] == '\\' && i + 3 < s.size() && okt(s[i + 1]) && okt(s[i + 2]) && okt(s[i + 3])) {
            z.push_back(
                static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0')));
            // Skips the three digits; the loop's increment skips the backslash.
            i += 3;
            continue;
        }
        z.push_back(s[i]);
    }
    return z;
}
