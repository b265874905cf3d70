#pragma once
// The message protocol between the page's bridge and the shell, without any
// window: commands in, answers and events out through one FIFO.
//
// Page -> native: one JSON text {"id": N, "name": "...", "args": {...}}.
// Native -> page: {"id": N, "ok": true|false, "v": value} answers and
// {"ereignis": "...", "v": value} events, each as its own JSON text, handed
// over in batches (a JSON array of those texts as strings) so that one
// damaged value cannot take the rest of a batch with it.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.hpp"

// The one outgoing FIFO. Every method may be called from any thread.
class Ausgang {
  public:
    // `wecken` is called (on the sending thread, without the lock held) when
    // something is queued and no call of `alles_nehmen` is scheduled yet; it
    // schedules one on the UI thread and answers whether it could. When it
    // could not, the next message queued calls it again.
    explicit Ausgang(std::function<bool()> wecken) : wecken_(std::move(wecken)) {}

    void antwort(uint64_t id, bool ok, std::string_view wert_json);
    void fehler(uint64_t id, std::string_view text);
    void ereignis(std::string_view name, std::string_view wert_json);

    // Everything queued so far, oldest first, as a JSON array of JSON texts
    // ('["{...}","{...}"]'); empty when nothing is queued.
    std::string alles_nehmen();

  private:
    void einreihen(const std::string& nachricht);
    // Ends a message with its value (null when empty) and queues it.
    void wert_einreihen(std::string& nachricht, std::string_view wert_json);
    std::function<bool()> wecken_;
    std::mutex m_;
    std::string puffer_;   // the array so far, without its closing bracket
    bool geweckt_ = false; // a call of alles_nehmen is scheduled
};

// One command taken from the page.
struct Seitenaufruf {
    uint64_t id = 0;
    std::string name;
    std::string argumente; // a JSON object text
};

// Reads one message of the bridge. Nothing when it carries no usable id;
// an id with a damaged rest gives `fehler` the text to reject it with, also
// when the message is no valid JSON but its top-level "id" can be read.
std::optional<Seitenaufruf> aufruf_lesen(std::string_view nachricht, std::string& fehler);

// "command \"NAME\"": how the shell's refusals name a command. They are
// English like the argument refusals (anwendung/argumente.cpp); the page
// shows them inside its general error text.
std::string befehl_text(std::string_view name);

// Runs one command through `handler`, so that it gets exactly one answer:
// a handler that does not know the name (returns false) gets the shell's
// refusal 'command "NAME" not found'; a responder dropped unanswered
// answers 'command "NAME" ended without an answer'; a second answer is
// ignored; an exception of the handler answers 'command "NAME" failed: ' and
// the exception's text.
using Annehmer =
    std::function<bool(std::string_view name, std::string_view argumente, std::unique_ptr<Antworter>)>;
void aufruf_ausfuehren(Ausgang& ausgang, const Seitenaufruf& aufruf, const Annehmer& handler);

// Parses and runs one message; a message without a readable id is dropped
// (false: the caller says so in its log).
bool nachricht_annehmen(Ausgang& ausgang, std::string_view nachricht, const Annehmer& handler);
