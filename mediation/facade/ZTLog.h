#pragma once
// Log lines of the package through the shared logging call: source ZT for the facade, the
// formats, the adapters and the settings, source VELMARADS for the cross-promotion; and the
// small text forms the lines use.
#include <initializer_list>
#include <string>
#include <string_view>

namespace VelmarGames::Zentabi::ztlog {

void Info(std::string_view message);
void Warning(std::string_view message);
void Error(std::string_view message);

/// The cross-promotion's lines, under its own prefix.
namespace velmarads {
void Info(std::string_view message);
void Warning(std::string_view message);
void Error(std::string_view message);
}  // namespace velmarads

/// "True" / "False", as the lines write switch states.
inline const char* Bool(bool value) {
  return value ? "True" : "False";
}
/// The shortest text that reads back as the same double ("0.002").
std::string Number(double value);
/// ASCII lower case; other bytes unchanged.
std::string Lower(std::string_view text);
/// Replaces each "{0}", "{1}", ... with the matching argument.
std::string Format(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace VelmarGames::Zentabi::ztlog
