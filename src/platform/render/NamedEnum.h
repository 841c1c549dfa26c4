/*
 * Reads and writes enums as words, using one table per enum. ENG_NAMED_ENUM fills EnumNames and
 * derives the enum's Codec from NamedEnumCodec, whose read and write then do their lookups in that
 * table. It must come before the first use of that Codec, or the specialization arrives too late.
 */
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "platform/core/Codec.h"

namespace eng {

// Enums that data files name by word ("loop", "world", "hard") rather than by number. A type opts in
// with a names table and ENG_NAMED_ENUM; whole numbers are still accepted for old data.
template <class E>
struct EnumNames;

template <class E>
struct NamedEnumCodec {
    static std::string name() { return "enum"; }
    // The first matching row wins, so if two words share a value, the earlier one is written and
    // the later one is only understood on reading.
    static const char* toName(E v) {
        for (const auto& [value, word] : EnumNames<E>::table)
            if (value == v) return word;
        // A value without a row is written as an empty string.
        return "";
    }
    // Leaves out unchanged when no word matches.
    static bool fromName(std::string_view word, E& out) {
        for (const auto& [value, w] : EnumNames<E>::table) {
            if (equalNoCase(word, w)) {
                out = value;
                return true;
            }
        }
        return false;
    }
    static void read(E& v, const json& j, RefResolver&) {
        if (j.is_number_integer()) {
            const int n = j.get<int>();
            // The number is compared with the enumerator's own value, not with its row in the
            // table, so reordering rows doesn't alter what old data means.
            for (const auto& [value, w] : EnumNames<E>::table)
                if (static_cast<int>(value) == n) { v = value; return; }
            dataError("no such choice " + std::to_string(n) + " (expected " + choices() + ")");
        }
        // A number with a fraction part, even 1.0, is not an integer to the json library and is
        // refused here.
        if (!j.is_string()) dataError("expected one of " + choices());
        if (!fromName(j.get<std::string>(), v)) dataError("unknown choice \"" + j.get<std::string>() + "\" (expected " + choices() + ")");
    }
    static json write(const E& v, const RefResolver*) { return toName(v); }
    // An enum holds no references, so there is nothing to remap.
    static void remap(E&, const Remap&) {}
    static std::string choices() {
        std::string s;
        for (const auto& [value, w] : EnumNames<E>::table) {
            if (!s.empty()) s += ", ";
            s += w;
        }
        return s;
    }

private:
    // Folds only A to Z, so the result doesn't depend on the locale: "Loop" matches "loop", while
    // other bytes must be equal.
    static bool equalNoCase(std::string_view a, std::string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
            if (x != y) return false;
        }
        return true;
    }
};

} // namespace eng

// At namespace eng scope, right after the enum: ENG_NAMED_ENUM(WrapMode, {WrapMode::Once, "once"}, ...)
#define ENG_NAMED_ENUM(E, ...)                                                                     \
    template <>                                                                                    \
    struct EnumNames<E> {                                                                          \
        static constexpr std::pair<E, const char*> table[] = {__VA_ARGS__};                      \
    };                                                                                             \
    template <>                                                                                    \
    struct Codec<E> : NamedEnumCodec<E> {};
