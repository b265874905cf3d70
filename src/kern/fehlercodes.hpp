#pragma once
// The error codes that can reach the page, defined once. A command that fails
// answers one of them as its rejection text, and a scan that ends without a
// tree sends one as `grund`; the page shows the text of the key "fehler." and
// the code in its language (tests/ui/fehlercodes.test.mjs holds this list and
// the page's texts together, both ways).
//
// A failure whose cause is known answers "code: cause", so that the cause is
// not lost (the program keeps no log file); the page then shows its general
// error text with the whole answer.
//
// Lives in the core because the core's views and walk give codes too.
#include <exception>
#include <string>
#include <string_view>

struct Fehlercode {
    std::string_view code;
    std::string_view bedeutung; // for the reader of the code; the page has its own texts
};

inline constexpr Fehlercode FEHLERCODES[] = {
    {"kein_baum", "no scan has finished yet"},
    {"baum", "the stored tree is damaged: a thread failed while it changed it"},
    {"weg", "no node has this id, or the node was removed"},
    {"kein_ordner", "the target of a scan is missing, no folder or a link"},
    {"zugriff", "the scanned folder may not be listed"},
    {"nicht_gefunden", "the scan's target or the scanned folder does not exist"},
    {"abgebrochen", "the scan was cancelled"},
    {"ordnerwahl_offen", "a folder picker is already open"},
    {"keine_duplikate", "a removal of duplicates without a stored duplicate result"},
    {"intern", "a failure inside the program, followed by its cause"},
};

// The code itself, checked while the program is built: a text that is not in
// the list above does not compile.
consteval std::string_view fehlercode(std::string_view code) {
    for (const Fehlercode& f : FEHLERCODES)
        if (f.code == code) return f.code;
    throw "not an error code: add it to FEHLERCODES and the page's texts";
}

// Whether `code` is one of the list.
bool ist_fehlercode(std::string_view code);

// "code: cause"; the code alone when the cause is empty.
std::string mit_ursache(std::string_view code, std::string_view ursache);

// The code of an answer text: what stands before ": " ("intern: x" gives
// "intern"), or the whole text.
std::string_view code_von(std::string_view text);

// What a caught failure says: the text of a std::exception, else a note that
// it was none.
std::string ausnahme_text(std::exception_ptr ausnahme);
