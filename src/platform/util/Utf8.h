#pragma once
#include <string>
#include <string_view>

namespace eng {

// Text that is shown, logged or written as JSON must be valid UTF-8: the JSON writer refuses
// anything else. These follow the writer's rules (no overlong forms, no surrogates, nothing
// above U+10FFFF).
bool isValidUtf8(std::string_view s);
// Replaces every invalid byte by U+FFFD; true when `s` had to be changed.
bool makeValidUtf8(std::string& s);
std::string validUtf8(std::string s);

} // namespace eng
