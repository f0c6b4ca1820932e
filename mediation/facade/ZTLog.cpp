/*
 * Sends each line to SharedUtils::Log with a fixed source and severity, and turns values into text
 * for those lines. It keeps no state, so the functions can be called in any order.
 */
#include "mediation/facade/ZTLog.h"

#include <charconv>
#include <cmath>

#include "shared/SharedUtils.h"

namespace VelmarGames::Zentabi::ztlog {

using Shared::SharedUtils;
using Source = SharedUtils::MessageSource;
using Type = SharedUtils::MessageTypes;

void Info(std::string_view message) {
  SharedUtils::Log(message, Source::ZT, Type::Info);
}
void Warning(std::string_view message) {
  SharedUtils::Log(message, Source::ZT, Type::Warning);
}
void Error(std::string_view message) {
  SharedUtils::Log(message, Source::ZT, Type::Error);
}

void velmarads::Info(std::string_view message) {
  SharedUtils::Log(message, Source::VELMARADS, Type::Info);
}
void velmarads::Warning(std::string_view message) {
  SharedUtils::Log(message, Source::VELMARADS, Type::Warning);
}
void velmarads::Error(std::string_view message) {
  SharedUtils::Log(message, Source::VELMARADS, Type::Error);
}

std::string Number(double value) {
  // Handled apart because std::to_chars would write "inf" or "nan" instead of these spellings.
  if (!std::isfinite(value))
    return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  // to_chars adds no terminating zero, so the end pointer it returns sets the length.
  return std::string(buf, r.ptr);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  for (size_t i = 0; i < pattern.size(); ++i) {
    // Only a single digit between braces counts as a placeholder; "{10}" is copied as it stands.
    if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' &&
        pattern[i + 1] >= '0' && pattern[i + 1] <= '9') {
      size_t n = static_cast<size_t>(pattern[i + 1] - '0');
      // An index without an argument stays visible: Format("{0} {1}", {"a"}) gives "a {1}".
      if (n < args.size()) {
        out.append(*(args.begin() + n));
        i += 2;
        continue;
      }
    }
    out.push_back(pattern[i]);
  }
  return out;
}

}  // namespace VelmarGames::Zentabi::ztlog
