/*
 * Checks and repairs UTF-8 by walking the bytes one sequence at a time. The validity check and the
 * repair rest on the same test of a single sequence, so they agree on what is well formed, and
 * text that is already valid is left untouched.
 */
#include "platform/util/Utf8.h"

namespace eng {

namespace {

// Length of the well-formed UTF-8 sequence starting at `i`, or 0 when the bytes there are not one.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // Narrowing the second byte is what shuts out overlong forms after E0 and F0, surrogates after
    // ED and values above U+10FFFF after F4.
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) { length = 3; low = 0xA0; }
    else if (lead >= 0xE1 && lead <= 0xEC) length = 3;
    else if (lead == 0xED) { length = 3; high = 0x9F; }
    else if (lead >= 0xEE && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) { length = 4; low = 0x90; }
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else if (lead == 0xF4) { length = 4; high = 0x8F; }
    else return 0;
    // Must come before the reads below, which would otherwise run past the end of a truncated
    // sequence.
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

std::size_t validPrefix(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t n = sequenceLength(s, i);
        if (n == 0) break;
        i += n;
    }
    return i;
}

} // namespace

bool isValidUtf8(std::string_view s) { return validPrefix(s) == s.size(); }

bool makeValidUtf8(std::string& s) {
    std::size_t i = validPrefix(s);
    if (i == s.size()) return false;
    std::string out = s.substr(0, i);
    while (i < s.size()) {
        const std::size_t n = sequenceLength(s, i);
        if (n == 0) {
            // Only one byte is skipped, so a good character after a broken sequence survives: E2
            // 82 41 becomes two replacement characters and "A". Each replacement takes three
            // bytes, so the text can grow.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    s = std::move(out);
    return true;
}

std::string validUtf8(std::string s) {
    makeValidUtf8(s);
    return s;
}

} // namespace eng
