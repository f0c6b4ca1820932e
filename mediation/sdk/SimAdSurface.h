#pragma once
// The simulated networks' ads on screen, as panels of the engine's UI on a canvas of their own
// that sorts above the game's. A full-screen panel names its network and format, counts the ad
// down and carries a close button that turns interactable when the countdown ends; a rewarded
// ad may be closed before that, which is a skip. Banners and MRECs are small panels at their
// screen position, shown, hidden and destroyed with their views.
//
// A person closes an ad by clicking the button (the UI event system routes the pointer); the
// simulated user of an autoplay profile presses the same button, so both take one path and the
// panel and the SDK's callbacks cannot disagree. The canvases are kept across scene loads, as
// an SDK's overlay sits above whatever scene is up.
//
// Lifetime: the world outlives the surfaces; the surfaces outlive nothing they call back (their
// panels check the surfaces' LifeToken before every callback).
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/ui.h>
#include <engine/world.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "mediation/sdk/DirectAdSdk.h"
#include "mediation/sdk/MediationSdk.h"
#include "mediation/sdk/SdkTypes.h"

namespace VelmarGames::Zentabi::Sdk {

struct FullScreenSurfaceDef {
  std::string network;  // named on the panel
  AdFormat format = AdFormat::Interstitial;
  float countdown = 5;  // seconds of real time, app pauses excluded; >= 0
  /// When the simulated user presses close, in seconds after the display; none waits for a click.
  std::optional<float> autoCloseAfter;
  std::function<void()> onCountdownDone;         // once; for a rewarded ad, the reward is earned
  std::function<void(bool completed)> onClosed;  // once: by the button, or when the panel goes
};

/// One full-screen ad on screen: a component on the panel's object.
class SimAdPanel final : public engine::Component {
 public:
  AdFormat format() const { return format_; }
  bool completed() const { return completed_; }
  bool closed() const { return closed_; }
  /// Seconds of the countdown left, 0 once it ended.
  float remaining() const;
  engine::ui::Button* closeButton() const { return close_.Get(); }
  engine::ui::Text* label() const { return label_.Get(); }
  engine::ui::Text* countdownText() const { return countdownText_.Get(); }

  /// What the close button does: ends the ad and takes the panel away. Closing a rewarded ad
  /// before its countdown ends is a skip.
  void Close();
  /// Takes the panel away without calling back: the ad it showed is gone inside the SDK.
  void Dismiss();

  void Update() override;
  void OnApplicationPause(bool paused) override;
  void OnDestroy() override;

 private:
  friend class SimAdSurfaces;
  void Tick(float dt);
  void ShowCountdown();
  void End();                       // once: marks it closed and calls back
  static constexpr int kDone = -2;  // shownSeconds_ once the countdown text says it ended

  AdFormat format_ = AdFormat::Interstitial;
  float countdown_ = 0, elapsed_ = 0;
  std::optional<float> autoCloseAfter_;
  bool completed_ = false, closed_ = false, paused_ = false;
  int shownSeconds_ = -1;  // the whole seconds on the countdown text, so it changes only then
  std::function<void()> onCountdownDone_;
  std::function<void(bool)> onClosed_;
  Liveness owner_;
  engine::Handle<engine::ui::Button> close_;
  engine::Handle<engine::ui::Text> label_, countdownText_, closeText_;
  engine::SubscriptionId clickSub_ = 0;
};

/// The panels of one simulated network: its banners and MRECs on one canvas above the game's,
/// its full-screen ads on another above every view.
class SimAdSurfaces {
 public:
  /// The canvases are made on first use, named after `name`; `orderOffset` keeps two networks'
  /// canvases apart.
  SimAdSurfaces(engine::World& world, std::string name, int orderOffset);
  /// Takes every panel away without calling back.
  ~SimAdSurfaces();
  SimAdSurfaces(const SimAdSurfaces&) = delete;
  SimAdSurfaces& operator=(const SimAdSurfaces&) = delete;

  static constexpr int kViewSortingOrder = 30000;        // above every canvas of the game
  static constexpr int kFullScreenSortingOrder = 30100;  // above every view
  /// Canvas units per density-independent pixel of an ad size.
  static constexpr float kUnitsPerDp = 2;

  /// A full-screen panel, on screen at once.
  engine::Handle<SimAdPanel> ShowFullScreen(FullScreenSurfaceDef def);
  /// A hidden banner or MREC panel of `sizeDp` at `anchor` (fractions of the screen, 0,0 the
  /// bottom left; the panel's matching corner or edge sits there).
  engine::Handle<engine::GameObject> CreateView(std::string_view network, AdFormat format,
                                                engine::Vec2 anchor, engine::Vec2 sizeDp);
  static void SetViewVisible(const engine::Handle<engine::GameObject>& view, bool visible);
  /// Destroys a view panel (a null or stale handle is ignored).
  static void DestroyView(engine::Handle<engine::GameObject>& view);

 private:
  engine::GameObject* Root(engine::Handle<engine::GameObject>& root, const char* what, int order);

  engine::World& world_;
  std::string name_;
  int orderOffset_;
  engine::Handle<engine::GameObject> viewRoot_, fullScreenRoot_;
  LifeToken life_;
};

/// Where a view of each SDK position sits, as fractions of the screen.
engine::Vec2 AnchorOf(ScreenPosition position);
engine::Vec2 AnchorOf(ViewPosition position);

}  // namespace VelmarGames::Zentabi::Sdk
