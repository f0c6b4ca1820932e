#pragma once
// Types shared by the SDK interfaces of the mediation package. These headers do not include the
// engine: an SDK is a plain C++ service that the adapters drive and that calls back on the main
// thread.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace VelmarGames::Zentabi::Sdk {

enum class AdFormat : int32_t { AppOpen = 0, Banner = 1, Mrec = 2, Interstitial = 3, Rewarded = 4 };
inline constexpr int kAdFormatCount = 5;

/// "AppOpen", "Banner", "Mrec", "Interstitial", "Rewarded"; empty for other values.
std::string_view AdFormatName(AdFormat format);
constexpr bool IsFullScreen(AdFormat f) {
  return f == AdFormat::AppOpen || f == AdFormat::Interstitial || f == AdFormat::Rewarded;
}
constexpr bool IsView(AdFormat f) {
  return f == AdFormat::Banner || f == AdFormat::Mrec;
}

/// A bit per format, for listeners that want only some formats.
using FormatMask = uint32_t;
constexpr FormatMask MaskOf(AdFormat f) {
  return 1u << static_cast<uint32_t>(f);
}
inline constexpr FormatMask kAllFormats = (1u << kAdFormatCount) - 1;

/// The requester's liveness: an SDK calls back only while the token it was given is alive, so a
/// callback that arrives after the requester is gone is dropped, never delivered. An empty
/// token is never alive.
using Liveness = std::weak_ptr<const void>;

/// Owned by a requester (a member of an adapter component); dies with it.
class LifeToken {
 public:
  LifeToken() : alive_(std::make_shared<char>(0)) {}
  LifeToken(const LifeToken&) = delete;
  LifeToken& operator=(const LifeToken&) = delete;
  Liveness Watch() const { return alive_; }
  /// Ends the requester's life early; later callbacks to it are dropped.
  void Expire() { alive_.reset(); }
  bool Alive() const { return alive_ != nullptr; }

 private:
  std::shared_ptr<const void> alive_;
};

/// An ad or ad view inside an SDK, generation-checked: a destroyed ad's handle stays invalid
/// even when its slot is reused. 0 means none.
struct AdHandle {
  uint32_t index = 0;
  uint32_t generation = 0;
  constexpr bool IsNull() const { return index == 0; }
  constexpr bool operator==(const AdHandle&) const = default;
};

/// Keys, ids and codes are never written to a log in full: the first four characters, an
/// ellipsis and the length ("3b7e…(8)"); short texts show only their length.
std::string Redacted(std::string_view secret);

}  // namespace VelmarGames::Zentabi::Sdk
