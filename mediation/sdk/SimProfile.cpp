/*
 * Turns the JSON text of an ad profile into values the simulated SDKs can use, and finds presets
 * by name in the resource folder. Loading checks the name, reads the text, parses it and then
 * validates the result. Text that cannot be parsed gives no profile, while a value out of range is
 * replaced or clamped with a warning and the profile is kept. The validators change the profile in
 * place and can also be called on their own for a single section.
 */
#include "mediation/sdk/SimProfile.h"

#include <engine/json_record.h>
#include <engine/log.h>
#include <engine/resources.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "mediation/sdk/ConsentSdk.h"
#include "mediation/sdk/SimCore.h"

namespace VelmarGames::Zentabi::Sdk {
namespace {

// Indexed by the numeric value of LoadOutcome in both directions, so the order here must match the
// enum: "Timeout" at index 3 is LoadOutcome::Timeout. A new outcome needs its name at the same
// position.
constexpr std::array<std::string_view, 7> kLoadOutcomeNames{
    "Fill", "NoFill", "NetworkError", "Timeout", "InvalidRequest", "Internal", "NoAnswer"};
constexpr double kMaxSeconds = 24 * 3600;  // nothing in a profile waits longer than a day
constexpr size_t kMaxScript = 10000;

// Holds the profile's name for the warning lines; its methods correct a value in place and log
// what was used instead.
struct Checker {
  std::string where;

  void Warn(std::string_view field, std::string_view what) const {
    engine::LogWarning("Ad profile '" + where + "': " + std::string(field) + " " +
                       std::string(what));
  }
  void Rate(float& v, std::string_view field) const {
    // Must come before the range test: NaN compares false with both bounds and would slip through.
    // Infinity also ends as 0 here, not as 1.
    if (!std::isfinite(v)) {
      Warn(field, "is not a number; 0 is used");
      v = 0;
    } else if (v < 0 || v > 1) {
      Warn(field, "is outside [0, 1]; clamped");
      v = std::clamp(v, 0.0f, 1.0f);
    }
  }
  void Seconds(float& v, std::string_view field) const {
    // Negative, NaN and infinite values become 0; only a finite value above the limit becomes a
    // day, so 90000 turns into 86400.
    if (!std::isfinite(v) || v < 0) {
      Warn(field, "is negative or not a number; 0 is used");
      v = 0;
    } else if (v > kMaxSeconds) {
      Warn(field, "is longer than a day; a day is used");
      v = static_cast<float>(kMaxSeconds);
    }
  }
  // Filters a scripted list in place, keeping the order of the entries that remain.
  template <class Known>
  void Names(std::vector<std::string>& list, std::string_view field, Known known) const {
    std::erase_if(list, [&](const std::string& s) {
      if (known(s)) return false;
      Warn(field, "names unknown outcome '" + s + "'; dropped");
      return true;
    });
    // Checked after the filter, so unknown names do not count towards the limit. The entries at
    // the end are the ones cut.
    if (list.size() > kMaxScript) {
      Warn(field, "holds more than " + std::to_string(kMaxScript) + " entries; cut");
      list.resize(kMaxScript);
    }
  }
  // Matches exactly, including case. With emptyAllowed an empty string is a valid choice and
  // passes without a warning.
  void OneOf(std::string& v, std::string_view field, std::initializer_list<std::string_view> names,
             std::string_view fallback, bool emptyAllowed = false) const {
    if (emptyAllowed && v.empty()) return;
    for (auto n : names)
      if (v == n) return;
    Warn(field,
         "'" + v + "' is not one of the known values; '" + std::string(fallback) + "' is used");
    v = std::string(fallback);
  }
};

void CheckFormat(const Checker& c, FormatProfile& f, const std::string& name) {
  c.Rate(f.FillRate, name + ".FillRate");
  c.Seconds(f.LoadLatency, name + ".LoadLatency");
  c.Seconds(f.LoadLatencyJitter, name + ".LoadLatencyJitter");
  auto failure = ParseLoadOutcome(f.FailureOutcome);
  // "Fill" is a known outcome name but is refused here, because this field says how a load that
  // does not fill ends. "NoAnswer" is accepted.
  if (!failure || *failure == LoadOutcome::Fill) {
    c.Warn(name + ".FailureOutcome", "'" + f.FailureOutcome + "' is not a failure; NoFill is used");
    f.FailureOutcome = "NoFill";
  }
  c.Names(f.LoadOutcomes, name + ".LoadOutcomes",
          [](const std::string& s) { return ParseLoadOutcome(s).has_value(); });
  c.Rate(f.ShowFailRate, name + ".ShowFailRate");
  c.Names(f.ShowOutcomes, name + ".ShowOutcomes",
          [](const std::string& s) { return s == "Show" || s == "Fail"; });
  c.Seconds(f.DisplayLatency, name + ".DisplayLatency");
  c.Seconds(f.AdDuration, name + ".AdDuration");
  c.Seconds(f.SkipAfter, name + ".SkipAfter");
  c.Rate(f.CompletionRate, name + ".CompletionRate");
  c.Names(f.ViewOutcomes, name + ".ViewOutcomes",
          [](const std::string& s) { return s == "Complete" || s == "Skip"; });
  c.Rate(f.ClickRate, name + ".ClickRate");
  if (!std::isfinite(f.Revenue) || f.Revenue < 0) {
    c.Warn(name + ".Revenue", "is negative or not a number; 0 is used");
    f.Revenue = 0;
  }
  c.Seconds(f.ExpirySeconds, name + ".ExpirySeconds");
  if (f.RewardAmount < 0) {
    c.Warn(name + ".RewardAmount", "is negative; 0 is used");
    f.RewardAmount = 0;
  }
}

void CheckNetwork(const Checker& c, NetworkProfile& n, const std::string& name) {
  c.Seconds(n.InitLatency, name + ".InitLatency");
  c.Seconds(n.TimeoutSeconds, name + ".TimeoutSeconds");
  // Relies on the AdFormat values running from 0 to kAdFormatCount - 1 without gaps.
  for (int i = 0; i < kAdFormatCount; ++i) {
    auto f = static_cast<AdFormat>(i);
    CheckFormat(c, detail::FormatOf(n, f), name + "." + std::string(AdFormatName(f)));
  }
  c.Seconds(n.Misbehaviour.LateAfterResumeSeconds, name + ".Misbehaviour.LateAfterResumeSeconds");
}

// Accepts 1 to 64 letters, digits, '-' or '_'. Dots and slashes are refused, so a name that passes
// cannot lead out of the profiles folder when it is joined to the path.
bool IsPlainName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  // The cast matters because std::isalnum is undefined for negative values, which a plain char can
  // hold for non-ASCII bytes.
  for (char ch : name)
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '_')) return false;
  return true;
}

std::string KnownList() {
  std::string out;
  for (const auto& n : AvailableAdProfiles())
    out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "none" : out;
}

}  // namespace

std::optional<LoadOutcome> ParseLoadOutcome(std::string_view name) {
  for (size_t i = 0; i < kLoadOutcomeNames.size(); ++i)
    if (kLoadOutcomeNames[i] == name) return static_cast<LoadOutcome>(i);
  return std::nullopt;
}

std::string_view LoadOutcomeName(LoadOutcome outcome) {
  // A negative enum value becomes a huge size_t, so the single upper bound test covers both ends
  // and yields an empty name.
  auto i = static_cast<size_t>(outcome);
  return i < kLoadOutcomeNames.size() ? kLoadOutcomeNames[i] : std::string_view{};
}

void ValidateNetworkProfile(NetworkProfile& profile, std::string_view where) {
  CheckNetwork(Checker{std::string(where)}, profile, "network");
}

void ValidateConsentProfile(ConsentProfile& k, std::string_view where) {
  Checker c{std::string(where)};
  c.OneOf(k.Region, "Consent.Region", {"EEA", "CCPA", "Other"}, "Other");
  c.Seconds(k.LoadLatency, "Consent.LoadLatency");
  // -1 is itself a meaningful value, so only lower ones are corrected: -5 becomes -1 and still
  // means that every start fails.
  if (k.FailedStarts < -1) {
    c.Warn("Consent.FailedStarts", "is below -1; -1 (every start fails) is used");
    k.FailedStarts = -1;
  }
  c.Seconds(k.ShowLatency, "Consent.ShowLatency");
  c.OneOf(k.Answer, "Consent.Answer", {"AcceptAll", "RejectAll", "Custom", "NoAnswer"},
          "AcceptAll");
  // The fallback is the empty string, which means that the re-shown form uses Answer; an unknown
  // word therefore acts as if the field were not set.
  c.OneOf(k.AnswerOnReshow, "Consent.AnswerOnReshow",
          {"AcceptAll", "RejectAll", "Custom", "NoAnswer"}, "", true);
  if (k.PurposeConsents.size() > kConsentPurposeCount) {
    c.Warn("Consent.PurposeConsents", "lists more purposes than there are; cut");
    k.PurposeConsents.resize(kConsentPurposeCount);
  }
  c.Seconds(k.AnswerDelay, "Consent.AnswerDelay");
  c.Seconds(k.LateAfterResumeSeconds, "Consent.LateAfterResumeSeconds");
}

void ValidateAnalyticsProfile(AnalyticsProfile& a, std::string_view where) {
  Checker c{std::string(where)};
  std::filesystem::path file(a.EventsFile);
  // The explicit length 3 keeps the NUL in the search set; without it the view would end before
  // that character. Backslash is listed because std::filesystem treats it as a separator only on
  // some platforms.
  if (a.EventsFile.empty() || file.has_parent_path() || file.is_absolute() || a.EventsFile == "." ||
      a.EventsFile == ".." ||
      a.EventsFile.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    c.Warn("Analytics.EventsFile",
           "'" + a.EventsFile + "' is not a plain file name; analytics_events.jsonl is used");
    a.EventsFile = "analytics_events.jsonl";
  }
  if (a.TrackingAnswer < 0 || a.TrackingAnswer > 3) {
    c.Warn("Analytics.TrackingAnswer", "is not 0..3; 0 (not determined) is used");
    a.TrackingAnswer = 0;
  }
  c.Seconds(a.TrackingLatency, "Analytics.TrackingLatency");
}

void ValidateProfile(AdProfile& p, std::string_view where) {
  Checker c{std::string(where)};
  CheckNetwork(c, p.Mediation, "Mediation");
  CheckNetwork(c, p.Direct, "Direct");
  ValidateConsentProfile(p.Consent, where);
  ValidateAnalyticsProfile(p.Analytics, where);
}

std::optional<AdProfile> ParseAdProfile(std::string_view text, std::string_view where) {
  using engine::json::Json;
  // The last argument turns exceptions off, so malformed text gives a discarded value, which is
  // tested below.
  Json j = Json::parse(text.begin(), text.end(), nullptr, false);
  auto fail = [&](const std::string& why) {
    engine::LogError("Ad profile '" + std::string(where) + "' is not usable: " + why);
    return std::nullopt;
  };
  if (j.is_discarded()) return fail("not valid JSON");
  if (!j.is_object()) return fail("not a JSON object");
  AdProfile p;
  // First pass: copies AllFormats into each format of the network, before the whole document is
  // read over it. With AllFormats.FillRate 0.5 and Banner.FillRate 0.9, Banner ends at 0.9 and the
  // other formats at 0.5. This needs FromJson to leave fields without a key as they are, and
  // swapping the passes would let AllFormats overwrite the specific values.
  for (auto [key, net] : {std::pair{"Mediation", &p.Mediation}, std::pair{"Direct", &p.Direct}}) {
    auto n = j.find(key);
    // A network that is absent or not an object is passed over here; the full read below deals
    // with it.
    if (n == j.end() || !n->is_object()) continue;
    auto all = n->find("AllFormats");
    if (all == n->end()) continue;
    for (int i = 0; i < kAdFormatCount; ++i) {
      auto r = engine::json::FromJson(*all, detail::FormatOf(*net, static_cast<AdFormat>(i)));
      if (!r) return fail(std::string(key) + ".AllFormats: " + r.error);
    }
  }
  auto r = engine::json::FromJson(j, p);
  if (!r) return fail(r.error);
  // Runs after both passes so that it sees the final values, whichever pass set them.
  ValidateProfile(p, where);
  return p;
}

std::optional<AdProfile> LoadAdProfile(std::string_view name) {
  // Checked before the name becomes part of a resource path.
  if (!IsPlainName(name)) {
    engine::LogWarning(
        "Ad profile name '" + std::string(name).substr(0, 80) +
        "' is not a preset name (letters, digits, '-' and '_'); known: " + KnownList());
    return std::nullopt;
  }
  std::string path = std::string(kProfilesResourceFolder) + "/" + std::string(name);
  auto text = engine::Resources::LoadText(path, ".json");
  if (!text) {
    engine::LogWarning("Ad profile '" + std::string(name) + "' not found; known: " + KnownList());
    return std::nullopt;
  }
  auto p = ParseAdProfile(*text, name);
  // A Name written in the profile wins; the preset name only fills an empty one.
  if (p && p->Name.empty()) p->Name = std::string(name);
  return p;
}

AdProfile LoadAdProfileOrDefault(std::string_view name) {
  if (auto p = LoadAdProfile(name)) return *p;
  // When the default preset itself failed, loading it again would only repeat the failure, so this
  // goes straight to the built-in values.
  if (name != kDefaultProfileName) {
    engine::LogWarning("Ad profile '" + std::string(name).substr(0, 80) +
                       "' is not usable; the default profile is used");
    if (auto p = LoadAdProfile(kDefaultProfileName)) return *p;
  }
  AdProfile p;
  p.Name = "built-in";
  return p;
}

std::vector<std::string> AvailableAdProfiles() {
  std::vector<std::string> out;
  auto dir = engine::Resources::Locate(kProfilesResourceFolder, "");
  if (!dir) return out;
  std::error_code ec;
  // The error_code overloads keep file system errors from throwing. An error ends the loop, and
  // the names found up to then are still returned.
  for (std::filesystem::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& p = it->path();
    // Applies the same name rule as LoadAdProfile, so a file whose name it would refuse is not
    // offered as a known preset.
    if (p.extension() == ".json" && IsPlainName(p.stem().string()))
      out.push_back(p.stem().string());
  }
  // Directory iteration has no specified order, so sorting keeps the list stable between runs.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace VelmarGames::Zentabi::Sdk
