#pragma once
// Decoding the page's named command arguments by kind.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kern/ergebnis.hpp"

enum class Argart { u32, u64, f32, wahrheit, text, text_optional, u32_liste };

struct Argument {
    std::string_view schluessel;
    Argart art;
};

using Argwert = std::variant<uint32_t, uint64_t, float, bool, std::string, std::optional<std::string>,
                             std::vector<uint32_t>>;

// The decoded arguments of one command, in the order of its table row.
class Argumente {
  public:
    Argumente() = default;
    Argumente(std::span<const Argument> art, std::vector<Argwert> werte)
        : art_(art), werte_(std::move(werte)) {}

    uint32_t u32(std::string_view schluessel) const { return std::get<uint32_t>(wert(schluessel)); }
    uint64_t u64(std::string_view schluessel) const { return std::get<uint64_t>(wert(schluessel)); }
    float f32(std::string_view schluessel) const { return std::get<float>(wert(schluessel)); }
    bool wahrheit(std::string_view schluessel) const { return std::get<bool>(wert(schluessel)); }
    const std::string& text(std::string_view schluessel) const {
        return std::get<std::string>(wert(schluessel));
    }
    const std::optional<std::string>& text_optional(std::string_view schluessel) const {
        return std::get<std::optional<std::string>>(wert(schluessel));
    }
    const std::vector<uint32_t>& u32_liste(std::string_view schluessel) const {
        return std::get<std::vector<uint32_t>>(wert(schluessel));
    }

  private:
    // A key the command's row does not name is a program error: it throws.
    const Argwert& wert(std::string_view schluessel) const;
    std::span<const Argument> art_;
    std::vector<Argwert> werte_;
};

// Decodes `json` (the argument object) for `befehl` in the order of `art`;
// the first argument that cannot be decoded gives the shell's refusal text,
// which names the key, the command and the reason. Extra keys are ignored.
Ergebnis<Argumente> argumente_lesen(std::string_view befehl, std::span<const Argument> art,
                                    std::string_view json);
