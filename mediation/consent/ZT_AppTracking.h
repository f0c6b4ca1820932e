#pragma once
// The app-tracking prompt of platforms that ask for it (the facade skips it on Android): an
// explanation popup, then the operating system's authorization request through the analytics
// SDK. The answer is stored in "app_tracking" (0 not determined, 1 authorized, 2 denied,
// 3 restricted) and raised with OnAuthorizationRequestCompleted.
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>

#include <cstdint>

#include "mediation/sdk/AnalyticsSdk.h"
#include "mediation/sdk/SdkTypes.h"

namespace VelmarGames::Zentabi {

class ZT_AppTracking : public engine::Component {
 public:
  static constexpr const char* kAppTrackingKey = "app_tracking";
  static constexpr const char* kPopupPath = "VelmarGames/Zentabi/PrePopup/Prefabs/PrePopup ({0})";
  static constexpr float kPopupTimeScale = 0.001f;

  /// Raised with the authorization state 0–3.
  static inline engine::Event<int32_t> OnAuthorizationRequestCompleted;

  /// A stored answer is raised at once; otherwise the explanation popup comes up and the game
  /// almost stops behind it until the popup's first button is pressed.
  void Initialize();
  /// The popup's accept step: asks the operating system and destroys the popup.
  void Accept();
  /// The listener of the authorization request.
  void OnAuthorizationAnswer(Sdk::TrackingStatus status);

  bool IsPopupShown() const { return static_cast<bool>(popup_); }
  engine::GameObject* Popup() const { return popup_.Get(); }

  void OnDestroy() override;

 private:
  engine::Handle<engine::GameObject> popup_;
  bool asked_ = false;
  bool answered_ = false;
  Sdk::LifeToken life_;
};

}  // namespace VelmarGames::Zentabi
