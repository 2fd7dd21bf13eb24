// The program's one whole-number syntax, shared by every number the user types
// and every number read from a project file.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quistrel {

// Optional leading blanks, then either an optional sign and decimal digits
// within the 32-bit range, or a hexadecimal number of up to eight digits
// introduced by "$", "x", "X", "0x" or "0X" (no sign; taken as a 32-bit
// pattern). Nothing may follow the digits, not even a blank.
std::optional<std::int32_t> parseWholeNumber(std::string_view text);

// The value of a whole number, 0 for any other text.
std::int32_t NumberOrZero(std::string_view text);

}  // namespace quistrel
