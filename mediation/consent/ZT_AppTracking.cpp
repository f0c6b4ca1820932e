/*
 * Obtains the tracking permission and passes it on as a number from 0 to 3. Initialize either
 * raises a stored answer or shows a popup whose button leads to Accept; Accept removes the popup
 * and asks through the analytics service, and OnAuthorizationAnswer stores and raises the result.
 * The stored preference carries the answer from run to run, while asked_ and answered_ keep the
 * steps from repeating within one.
 */
#include "mediation/consent/ZT_AppTracking.h"
#include "mediation/facade/ZTLog.h"

#include <engine/prefab.h>
#include <engine/prefs.h>
#include <engine/ui.h>
#include <engine/world.h>

#include <string>

#include "mediation/sdk/SdkServices.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Zentabi {
namespace {

using Shared::SharedUtils;

using ztlog::Info;
constexpr auto Warn = ztlog::Warning;
using ztlog::Error;

}  // namespace

void ZT_AppTracking::Initialize() {
  if (engine::PlayerPrefs::HasKey(kAppTrackingKey)) {
    // The fallback of -1 lies outside the accepted range, so it is handled like a bad value: a
    // stored 2 is raised as 2, while 7 or -1 is deleted and the prompt follows.
    int stored = engine::PlayerPrefs::GetInt(kAppTrackingKey, -1);
    if (stored >= 0 && stored <= 3) {
      Info("AppTracking already initialized. Skipping...");
      OnAuthorizationRequestCompleted.Invoke(stored);
      return;
    }
    // An answer that cannot be read is asked again rather than guessed.
    Warn("Stored \"app_tracking\" holds an unreadable value; the tracking prompt is shown again.");
    engine::PlayerPrefs::DeleteKey(kAppTrackingKey);
  }
  if (popup_ || asked_) return;  // the prompt is already running

  Info("iOS version is greater than 14. Initializing AppTracking behavior !");
  if (!engine::ComponentTypes::Has("Button")) engine::ui::RegisterUiComponentTypes();
  std::string path = Shared::GameOrientationPath(kPopupPath);
  engine::GameObject* popup = engine::InstantiateResource(world(), path, &gameObject());
  engine::ui::Button* button =
      popup ? popup->GetComponentInChildren<engine::ui::Button>(true) : nullptr;
  if (!button) {
    // Without the explanation the system prompt is still asked, so the networks are not held
    // back for the rest of the run.
    Error("AppTracking: the popup template \"" + path +
          "\" is missing or has no button; asking for tracking authorization without it.");
    if (popup) world().Destroy(popup);
    Accept();
    return;
  }
  popup_ = popup;
  engine::Handle<ZT_AppTracking> self(this);
  // The button may be pressed after this component is gone; the Handle then yields null and the
  // click is ignored.
  button->onClick.Subscribe([self] {
    if (auto* t = self.Get()) t->Accept();
  });
  popup->SetActive(true);
  world().SetTimeScale(kPopupTimeScale);
}

void ZT_AppTracking::Accept() {
  if (asked_) return;
  // Set before the request goes out, so a second click cannot start another one.
  asked_ = true;
  // Stored ahead of the answer: if the run ends before the system replies, the next Initialize
  // finds 0 and raises it without a popup.
  if (!engine::PlayerPrefs::HasKey(kAppTrackingKey))
    engine::PlayerPrefs::SetInt(kAppTrackingKey, 0);
  if (auto* popup = popup_.Get()) world().Destroy(popup);
  popup_.Reset();
  Sdk::AnalyticsSdk* sdk = Sdk::SdkServices::Analytics();
  if (!sdk) {
    Error("AppTracking: no analytics service is installed; tracking stays not determined.");
    OnAuthorizationAnswer(Sdk::TrackingStatus::NotDetermined);
    return;
  }
  engine::Handle<ZT_AppTracking> self(this);
  sdk->RequestTrackingAuthorization(
      [self](Sdk::TrackingStatus status) {
        if (auto* t = self.Get()) t->OnAuthorizationAnswer(status);
      },
      life_.Watch());
}

void ZT_AppTracking::OnAuthorizationAnswer(Sdk::TrackingStatus status) {
  if (answered_) return;  // a second answer from the system changes nothing
  int value = static_cast<int>(status);
  // Keeps the stored value within what Initialize accepts; a 7 written here would be discarded at
  // the next start.
  if (value < 0 || value > 3) {
    Warn("AppTracking: unknown authorization state " + std::to_string(value) +
         "; taken as not determined.");
    value = 0;
  }
  answered_ = true;
  engine::PlayerPrefs::SetInt(kAppTrackingKey, value);
  OnAuthorizationRequestCompleted.Invoke(value);
}

void ZT_AppTracking::OnDestroy() {
  // Ends the watch that Accept handed over with the request.
  life_.Expire();
}

}  // namespace VelmarGames::Zentabi
