#pragma once
// The one JSON text writer every answer and event uses. It writes straight
// into one text buffer, without white space, and gives valid JSON for any
// text: quotes, backslashes and control characters are escaped, invalid
// UTF-8 and unpaired surrogates become U+FFFD.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonText {
  public:
    std::string& text() { return s_; }
    std::string nehmen() { return std::move(s_); }

    JsonText& objekt_auf();
    JsonText& objekt_zu();
    JsonText& liste_auf();
    JsonText& liste_zu();
    // A key inside an object; the next value belongs to it.
    JsonText& schluessel(std::string_view name);

    JsonText& zahl(uint64_t v);
    JsonText& zahl(int64_t v);
    JsonText& zahl(uint32_t v) { return zahl(static_cast<uint64_t>(v)); }
    JsonText& zahl(int v) { return zahl(static_cast<int64_t>(v)); }
    // Shortest text that reads back to the same value; null when not finite.
    JsonText& zahl_f64(double v);
    JsonText& zahl_f32(float v);
    JsonText& wahrheit(bool v);
    JsonText& null();
    JsonText& text(std::string_view utf8);
    JsonText& text_utf16(std::u16string_view units);
    // An already encoded JSON value.
    JsonText& roh(std::string_view json);

  private:
    void wert_beginnen();
    template <class T> void zahl_schreiben(T v);
    std::string s_;
    std::vector<bool> erstes_; // per open container: nothing written yet
    bool nach_schluessel_ = false;
};

// A JSON string literal of a UTF-8 text.
std::string json_text(std::string_view utf8);
void json_text_anhaengen(std::string_view utf8, std::string& ziel);
