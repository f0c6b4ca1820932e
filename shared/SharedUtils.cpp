/*
 * Builds log lines, store links, resource paths and yes-or-no answers, in part from the
 * process-wide statics of SharedUtils, which are read at the moment of each call and not changed
 * here. The settings must therefore be in place before the calls that depend on them. The meta
 * queries form a chain: IsSynced calls GetMeta, which asks GetSavePath for the file and reads it
 * again every time. Problems found on the way are reported through Log as warnings, so they go
 * unseen while EnableLogs is off.
 */
#include "shared/SharedUtils.h"

#include <engine/application.h>
#include <engine/files.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <engine/ui.h>

#include <algorithm>
#include <array>
#include <filesystem>

namespace VelmarGames::Shared {
namespace {

// Folds ASCII letters only, whatever the locale; the bytes of multi-byte UTF-8 characters lie
// outside A-Z and pass unchanged.
std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// An empty word is found in every text, so callers must rule it out first.
bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

void Notice(std::string_view prefix, std::string_view message) {
  if (!SharedUtils::EnableLogs) return;
  std::string line;
  line.reserve(prefix.size() + message.size());
  line.append(prefix).append(message);
  engine::LogInfo(line);
}

void Warn(const std::string& message) {
  SharedUtils::Log(message, SharedUtils::MessageSource::PLX, SharedUtils::MessageTypes::Warning);
}

// Brands whose bundle ids may carry a shorter house word instead of the full brand name.
std::string_view AlternateBundleWord(Brands brand) {
  switch (brand) {
    case Brands::VelmarGames:
      return "velmar";
    case Brands::Hollowpine:
      return "hpgames";
    // Empty means the brand has no second word, and the caller must test for that before
    // searching.
    default:
      return {};
  }
}

}  // namespace

void SharedUtils::Log(std::string_view message, MessageSource source, MessageTypes type) {
  // Tested before the line is built, so a muted message costs no allocation.
  if (type != MessageTypes::Error && !EnableLogs) return;
  std::string_view prefix;
  switch (source) {
    case MessageSource::PLX:
      prefix = "Pellux: ";
      break;
    case MessageSource::ZT:
      prefix = "Zentabi: ";
      break;
    case MessageSource::VELMARADS:
      prefix = "VelmarAds: ";
      break;
    default:
      break;  // other values write no prefix
  }
  std::string line;
  line.reserve(prefix.size() + message.size());
  line.append(prefix).append(message);
  switch (type) {
    case MessageTypes::Info:
      engine::LogInfo(line);
      break;
    case MessageTypes::Error:
      engine::LogError(line);
      break;
    case MessageTypes::Warning:
      engine::LogWarning(line);
      break;
    default:
      break;  // other types write nothing
  }
}

std::string UrlEscape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Plain char may be signed; a byte such as 0xC3 would then be negative and the shift below
    // would index outside kHex.
    auto c = static_cast<unsigned char>(ch);
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      // High half first: a space is 0x20, so "a b" becomes "a%20b".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

std::string GameOrientationPath(std::string_view pattern) {
  // Any value other than Portrait counts as Landscape.
  auto orientation = SharedUtils::GameOrientation == Orientation::Portrait
                         ? engine::ui::UiOrientation::Portrait
                         : engine::ui::UiOrientation::Landscape;
  return engine::ui::OrientationPath(pattern, orientation);
}

void SharedUtils::OpenAppURL(std::string_view appId) {
  std::string_view base;
  switch (Platform) {
    case Platforms::Google:
      base = "https://play.google.com/store/apps/details?id=";
      break;
    case Platforms::Apple:
      base = "itms-apps://itunes.apple.com/app/id";
      break;
    case Platforms::Amazon:
      base = "https://www.amazon.com/gp/mas/dl/android?p=";
      break;
    case Platforms::UDP:
      // Leaves before the id is checked, so an empty id gives no warning on this platform.
      return;  // that store has no page to open
    default:
      Warn("OpenAppURL: platform " + std::to_string(static_cast<int32_t>(Platform)) +
           " has no store; nothing is opened");
      return;
  }
  if (appId.empty()) {
    Warn("OpenAppURL: the app id is empty; no store page is opened");
    return;
  }
  std::string url(base);
  // Only the id is escaped, since the base needs its own colon, slashes and question mark intact.
  // An id like com.a.b holds only unreserved characters and stays as it is.
  url += UrlEscape(appId);
  engine::Application::OpenURL(url);
}

std::string SharedUtils::GetSavePath() {
  std::filesystem::path data = engine::PersistentDataPath();
  // "/x/data/" has no filename part, and its parent_path is "/x/data". Without this step the
  // parent taken below would be the data folder itself, and the file would be sought one level too
  // deep instead of in /x/ProjectSettings.
  if (!data.has_filename())
    data = data.parent_path();  // "<dir>/data/" names the same folder as "<dir>/data"
  return (data.parent_path() / "ProjectSettings" / "ProjectMeta.asset").string();
}

std::optional<ProjectMeta> SharedUtils::GetMeta() {
  std::string path = GetSavePath();
  if (!engine::FileExists(path)) return std::nullopt;  // the usual case outside the editor
  std::string error;
  std::optional<std::string> text = engine::ReadFile(path, &error);
  if (!text) {
    Warn("Project meta is not read: " + error);
    return std::nullopt;
  }
  // Parsing fills a local, so a failed read never hands a half-filled meta to the caller.
  ProjectMeta meta;
  engine::json::ReadResult r;
  try {
    r = engine::json::Parse(*text, meta);
  } catch (const std::exception& e) {  // only allocation failure can get here
    r = engine::json::ReadResult{false, e.what()};
  }
  if (!r) {
    Warn("Project meta '" + path + "' is not a project meta: " + r.error);
    return std::nullopt;
  }
  return meta;
}

// False covers several cases alike: no meta, no list, no matching entry, or an entry not marked
// synced.
bool SharedUtils::IsSynced(SyncTypes syncType, std::string_view platform, bool isAdItem) {
  std::optional<ProjectMeta> meta = GetMeta();
  if (!meta) return false;
  std::string_view type = EnumName(syncType);
  // An unnamed value must stop here, or its empty text would match entries whose SyncType is
  // empty.
  if (type.empty()) return false;
  // Generic because the two lists hold different record types that share these field names. The
  // first match decides: an unsynced entry followed by a synced one with the same type and
  // platform gives false.
  auto find = [&](const auto& list) -> std::optional<bool> {
    if (!list) return std::nullopt;
    for (const auto& e : *list)
      if (e.SyncType == type && e.Platform == platform) return e.IsSynced;
    return std::nullopt;
  };
  std::optional<bool> flag = isAdItem ? find(meta->AdCompleted) : find(meta->CheckList);
  return flag.value_or(false);
}

std::pair<bool, std::string> SharedUtils::IsBundleIdValid(std::string_view bundleId, Brands brand) {
  if (bundleId.empty()) return {false, "Bundle Identifier is empty !"};
  std::string message = "Please choose correct Brand for this project !";
  std::string_view name = EnumName(brand);  // empty for a value outside 0..10
  // This must precede the search, because an empty name is contained in every id and an
  // out-of-range brand would pass.
  if (name.empty()) return {false, message};
  std::string_view alternate = AlternateBundleWord(brand);
  // The brand name is lowered but the id is searched as given. For VelmarGames, "com.velmar.run"
  // lacks "velmargames" yet passes through the alternate word "velmar".
  bool valid =
      Contains(bundleId, Lowered(name)) || (!alternate.empty() && Contains(bundleId, alternate));
  return {valid, message};
}

bool SharedUtils::HasError_ZT(std::string_view text) {
  return HasError_PLX(text, false);
}

bool SharedUtils::HasError_PLX(std::string_view text, bool ignoreFailed) {
  std::string lower = Lowered(text);
  // With ignoreFailed set, "Sync failed" is no error, but "Sync failed: invalid id" still is,
  // through the word list below.
  if (!ignoreFailed && Contains(lower, "failed")) return true;
  // Words added here must be lower case, since they are compared with the lowered text.
  constexpr std::array<std::string_view, 3> words{"sorry", "invalid", "mismatch"};
  return std::any_of(words.begin(), words.end(),
                     [&](std::string_view w) { return Contains(lower, w); });
}

void SharedUtils::ShowMessage_ZT(std::string_view message) {
  Notice("Kestrune: ", message);
}
void SharedUtils::ShowWarning_ZT(std::string_view message) {
  Notice("Kestrune: ", message);
}
void SharedUtils::ShowError_ZT(std::string_view message) {
  Notice("Kestrune: ", message);
}
void SharedUtils::ShowMessage_PLX(std::string_view message) {
  Notice("Pellux: ", message);
}
void SharedUtils::ShowWarning_PLX(std::string_view message) {
  Notice("Pellux: ", message);
}
// Unlike Log with type Error, this stays silent while EnableLogs is off, so an error that must
// always appear has to go through Log.
void SharedUtils::ShowError_PLX(std::string_view message) {
  Notice("Pellux: ", message);
}

}  // namespace VelmarGames::Shared
