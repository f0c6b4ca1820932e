/*
 * Turns loosely typed text from backend fields into enumeration values: one placement from a name
 * or number, and a list of networks from a JSON array. Bad input comes back as an empty optional
 * or an empty list, and a network list is taken whole or not at all.
 */
#include "shared/Records.h"

#include <charconv>

#include "shared/SharedUtils.h"

namespace VelmarGames::Shared {
namespace {

// Long or binary priority texts are cut in log lines.
std::string Excerpt(std::string_view text) {
  constexpr size_t kMax = 120;
  return text.size() <= kMax ? std::string(text) : std::string(text.substr(0, kMax)) + "...";
}

std::optional<Networks> NetworkOf(const engine::json::Json& e) {
  if (e.is_string()) return ParseEnum<Networks>(e.get_ref<const std::string&>());
  // Floats, booleans, nulls and nested values name no network.
  if (!e.is_number_integer()) return std::nullopt;
  constexpr auto kCount = EnumNames<Networks>::names.size();
  // Range first, in the number's own type, so a wide number cannot wrap onto a valid value.
  if (e.is_number_unsigned()) {
    uint64_t n = e.get<uint64_t>();
    if (n >= kCount) return std::nullopt;
    return static_cast<Networks>(n);
  }
  // A signed number needs the lower bound as well: -1 is refused before the cast.
  int64_t n = e.get<int64_t>();
  if (n < 0 || n >= static_cast<int64_t>(kCount)) return std::nullopt;
  return static_cast<Networks>(n);
}

}  // namespace

std::optional<PlacementNames> ParsePlacementName(std::string_view text) {
  if (auto byName = ParseEnum<PlacementNames>(text)) return byName;
  if (text.empty()) return std::nullopt;
  // The digit test comes first because from_chars would also accept a leading minus sign.
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  int32_t n = -1;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Digits that overflow int32_t, such as 99999999999, set the error code and give no placement.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  auto value = static_cast<PlacementNames>(n);
  // 12 is RevivePlayer, while 13 has no name and is refused.
  if (EnumName(value).empty()) return std::nullopt;
  return value;
}

std::vector<Networks> ParseNetworkPriority(const std::string& text) {
  if (text.empty()) return {};
  auto warn = [&](std::string_view why) {
    SharedUtils::Log("NetworkPriority '" + Excerpt(text) + "' " + std::string(why) +
                         "; no network priority is taken from it",
                     SharedUtils::MessageSource::ZT, SharedUtils::MessageTypes::Warning);
    return std::vector<Networks>{};
  };
  auto j = engine::json::Json::parse(text, nullptr, false);
  if (j.is_discarded()) return warn("is not valid JSON");
  if (!j.is_array()) return warn("is not a JSON array");
  std::vector<Networks> out;
  out.reserve(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    auto n = NetworkOf(j[i]);
    // One bad element drops the whole list: [1, 7] gives nothing rather than MEDIATION alone, so a
    // caller never acts on a partial order.
    if (!n) return warn("has element " + std::to_string(i) + " that names no network");
    out.push_back(*n);
  }
  return out;
}

}  // namespace VelmarGames::Shared
