#pragma once
// Process-wide project state and the one logging call of the framework and mediation packages,
// with the small string, store-link and project-meta helpers both packages share.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shared/Records.h"

namespace VelmarGames::Shared {

class SharedUtils {
 public:
  enum class MessageSource : int32_t { PLX = 0, ZT = 1, VELMARADS = 2 };
  enum class MessageTypes : int32_t { Info = 0, Error = 1, Warning = 2 };
  enum class SyncTypes : int32_t {
    Project = 0,
    Icon = 1,
    Interstitial = 2,
    Placements = 3,
    IdFetch = 4,
    NetworkData = 5,
    Video = 6,
    CPId = 7,
    InterstitialVideo = 8,
    Spotlight = 9,
  };

  // Shared project state, overwritten once at start-up from the project settings.
  static inline int32_t ProjectID = -1;
  static inline std::string Signature;
  static inline bool EnableLogs = true;
  static inline bool TestAds = true;
  static inline Brands Brand = static_cast<Brands>(0);
  static inline Platforms Platform = Platforms::Google;
  static inline ProjectCategory Category = ProjectCategory::Action;
  static inline Orientation GameOrientation = Orientation::Landscape;

  /// Info and Warning are written only while EnableLogs is on; errors always.
  static void Log(std::string_view message, MessageSource source, MessageTypes type);

  static int32_t GetProjectId() { return ProjectID; }
  static Platforms GetCurrentPlatform() { return Platform; }

  /// True when the value is present and not empty; a single blank counts as valid.
  static bool IsStringValid(std::string_view value) { return !value.empty(); }
  static bool IsStringValid(const std::string* value) { return value && !value->empty(); }
  // A template so that a plain string never finds this overload ambiguous with the first.
  template <std::same_as<std::string> S>
  static bool IsStringValid(const std::optional<S>& value) {
    return value && !value->empty();
  }

  /// Opens the store page of another app for the current Platform; UDP opens nothing.
  static void OpenAppURL(std::string_view appId);

  /// The project-meta file: <parent of the data folder>/ProjectSettings/ProjectMeta.asset.
  static std::string GetSavePath();
  /// The project meta, or none when the file is missing, unreadable or not a meta (the last two
  /// with a warning naming the path).
  static std::optional<ProjectMeta> GetMeta();
  /// Whether the meta holds an entry for that sync type and platform (exact names) that is
  /// itself marked synced. Ad items are looked up in AdCompleted, the others in CheckList.
  static bool IsSynced(SyncTypes syncType, std::string_view platform, bool isAdItem);

  /// Editor-time check that the bundle id carries the brand's name (or its alternate word).
  /// The message is returned whatever the verdict.
  static std::pair<bool, std::string> IsBundleIdValid(std::string_view bundleId, Brands brand);

  /// Error-word tests on backend replies, without regard to case.
  static bool HasError_ZT(std::string_view text);
  static bool HasError_PLX(std::string_view text, bool ignoreFailed);

  // Plain notices: all six write to the info channel, and only while EnableLogs is on.
  static void ShowMessage_ZT(std::string_view message);
  static void ShowWarning_ZT(std::string_view message);
  static void ShowError_ZT(std::string_view message);
  static void ShowMessage_PLX(std::string_view message);
  static void ShowWarning_PLX(std::string_view message);
  static void ShowError_PLX(std::string_view message);
};

template <>
struct EnumNames<SharedUtils::SyncTypes> {
  static constexpr std::array<std::string_view, 10> names{
      "Project",     "Icon",  "Interstitial", "Placements",        "IdFetch",
      "NetworkData", "Video", "CPId",         "InterstitialVideo", "Spotlight"};
};
static_assert(EnumName(SharedUtils::SyncTypes::Spotlight) == "Spotlight");

/// Percent-encodes every byte except the unreserved characters A-Z a-z 0-9 - . _ ~.
std::string UrlEscape(std::string_view text);

/// The resource path of a template made per orientation ("Store ({0})"), for GameOrientation
/// as it is when called.
std::string GameOrientationPath(std::string_view pattern);

}  // namespace VelmarGames::Shared
