#pragma once
// Duplicate searches as jobs of the state: the progress ticker, the worker,
// the event `duplikate` and the answer of the stored result.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "anwendung/zustand.hpp"
#include "shell/shell.hpp"

constexpr std::string_view DUPLIKATE_EREIGNIS = "duplikate";

// One "fortschritt" event at once and then one per interval, until the
// search has ended or is cancelled.
void duplikat_fortschritt_melden(Zustand& z, Shell& shell, std::shared_ptr<DuplikatLauf> lauf,
                                 std::shared_ptr<std::atomic<bool>> beendet);

// Runs the finder; if the search is still current at its end, stores the
// result and sends the end event.
void duplikat_arbeiter(Zustand& z, Shell& shell, std::vector<DuplikatKandidat> kandidaten, uint64_t cloud,
                       Vergleichsstand stand, std::shared_ptr<DuplikatLauf> lauf,
                       std::shared_ptr<std::atomic<bool>> beendet);

// The answer of `duplikate` over the stored tree (held for reading) and the
// stored result: the groups with at least two members not removed.
std::string duplikate_antwort(const Baum& baum, const DuplikatErgebnis& ergebnis);

// Payload of "fortschritt".
std::string duplikat_fortschritt_json(const DuplikatLauf& lauf);
