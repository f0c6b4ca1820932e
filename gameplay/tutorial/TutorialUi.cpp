/*
 * Holds the small interface pieces around the tutorial: a trigger that pauses the player's
 * controls for a moment, and the settings sliders for volume and view sensitivity. The components
 * do not call one another; each finds its references in Start and then reacts to engine events.
 * Volume changes are written to SaveData and saved at once, while sensitivity goes straight to the
 * player controls and is not stored here. The last function registers the tutorial's component
 * types under the names layouts use.
 */
#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/render/effects.h>
#include <engine/world.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "gameplay/level/DadoruZadiviGameManager.h"
#include "gameplay/tutorial/Tutorial.h"
#include "gameplay/tutorial/TutorialSupport.h"

using VelmarGames::Pellux::PLX_SaveSystem;
using VelmarGames::Pellux::SaveData;

namespace {

constexpr float kControlPauseSeconds = 1;
// A slider position from 0 to 1 maps onto 3 to 10.
constexpr float kMinSensitivity = 3, kSensitivitySpan = 7;

void SetGroup(engine::ui::CanvasGroup& g, float alpha, bool interactable, bool blocks) {
  g.alpha = alpha;
  g.interactable = interactable;
  g.blocksRaycasts = blocks;
}

// At most two decimals, without trailing zeros: 6.5, 10, 3.25.
std::string Decimal(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  std::string s = buf;
  // A finite value printed with %.2f has a decimal point, so the loop stops there and cannot eat
  // zeros of the whole part: "10.00" becomes "10." here and "10" on the next line.
  while (!s.empty() && s.back() == '0')
    s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

// ----------------------------------------------------------------------------- control pause

void ApplyCanvasGroup::Awake() {
  // Invoke finds the method by this string, so it must match the one used in OnTriggerEnter.
  RegisterMethod("ReleaseControls", &ApplyCanvasGroup::ReleaseControls);
}

void ApplyCanvasGroup::Start() {
  tutorial::Resolve(world(), joystickCanvasGroup, joystickCanvasGroupName, "ApplyCanvasGroup",
                    "joystickCanvasGroup");
}

void ApplyCanvasGroup::OnTriggerEnter(engine::Collider& other) {
  // fired_ is not reset, so the pause happens once in the life of this component.
  if (fired_ || !other.CompareTag("Player")) return;
  fired_ = true;  // two player colliders in one step pause once
  // Alpha 0 hides the group, yet it still catches raycasts, while the manager's Joystickgroup
  // below is set to let them through. If both handles name the same group, the later call wins.
  if (engine::ui::CanvasGroup* g = joystickCanvasGroup.Get()) SetGroup(*g, 0, false, true);
  if (auto* fx = GetComponent<engine::ParticleEmitter>()) {
    fx->Clear();
    fx->SetEnabled(false);
  }
  if (auto* box = GetComponent<engine::BoxCollider>()) box->SetEnabled(false);

  // The live body as the level manager knows it now: the tutorial day brings bodies in late.
  DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get();
  if (!m) {
    engine::LogWarning("ApplyCanvasGroup: no prison level manager; only the objective text shows");
  } else {
    // Stops the motion the body already has; otherwise it could slide on while the controls are
    // off.
    if (engine::Rigidbody* rb = m->LiveRigidbody()) rb->SetVelocity({});
    if (engine::ui::CanvasGroup* j = m->Joystickgroup.Get()) SetGroup(*j, 0, false, false);
    if (auto* c = m->playerController.Get()) c->istalkingCon = true;
  }
  if (engine::ui::Text* t = tutorial::ObjectiveText()) t->text = "Use Gun to Shoot the Guard";
  // Scheduled even without a level manager; ReleaseControls then looks for one itself.
  Invoke("ReleaseControls", kControlPauseSeconds);
}

void ApplyCanvasGroup::ReleaseControls() {
  // Looked up again instead of kept from the trigger, because the manager may have gone or been
  // replaced during the pause.
  DadoruZadiviGameManager* m = DadoruZadiviGameManager::Instance.Get();
  if (!m) return;
  if (auto* c = m->playerController.Get()) c->istalkingCon = false;
  if (engine::ui::CanvasGroup* j = m->Joystickgroup.Get()) SetGroup(*j, 1, true, true);
}

// ----------------------------------------------------------------------------- volume sliders

void ChangeVolumeScript::Start() {
  tutorial::Resolve(world(), Music, layoutReferences.Music, "ChangeVolumeScript", "Music");
  tutorial::Resolve(world(), Volume, layoutReferences.Volume, "ChangeVolumeScript", "Volume");
  const SaveData* save = SaveData::Instance.get();
  if (!save)
    engine::LogWarning("ChangeVolumeScript: no saved progress; the sliders keep their values");
  engine::Handle<ChangeVolumeScript> self = this;
  if (engine::ui::Slider* s = Music.Get()) {
    // The stored value goes in without notifying and before the subscription, so opening the
    // settings does not trigger a save.
    if (save) s->SetValueWithoutNotify(save->MusicVolume);
    musicSub_ = s->onValueChanged.Subscribe([self](float) {
      if (ChangeVolumeScript* c = self.Get()) c->changemusic();
    });
  }
  if (engine::ui::Slider* s = Volume.Get()) {
    if (save) s->SetValueWithoutNotify(save->SFXVolume);
    sfxSub_ = s->onValueChanged.Subscribe([self](float) {
      if (ChangeVolumeScript* c = self.Get()) c->changevolumesfx();
    });
  }
}

void ChangeVolumeScript::OnDestroy() {
  // The slider can outlive this component, so the subscription is taken off it here.
  if (engine::ui::Slider* s = Music.Get()) s->onValueChanged.Unsubscribe(musicSub_);
  if (engine::ui::Slider* s = Volume.Get()) s->onValueChanged.Unsubscribe(sfxSub_);
}

// Reads the slider itself instead of the event's argument, so it can also be called directly.
// Without a slider or saved progress nothing is written.
void ChangeVolumeScript::changemusic() {
  engine::ui::Slider* s = Music.Get();
  if (!s || !SaveData::Instance) {
    engine::LogWarning("ChangeVolumeScript: no Music slider or saved progress; nothing stored");
    return;
  }
  SaveData::Instance->MusicVolume = s->value();
  PLX_SaveSystem::SaveProgress();
}

// The counterpart of changemusic for effects: the slider is called Volume, the saved value
// SFXVolume.
void ChangeVolumeScript::changevolumesfx() {
  engine::ui::Slider* s = Volume.Get();
  if (!s || !SaveData::Instance) {
    engine::LogWarning("ChangeVolumeScript: no Volume slider or saved progress; nothing stored");
    return;
  }
  SaveData::Instance->SFXVolume = s->value();
  PLX_SaveSystem::SaveProgress();
}

// ----------------------------------------------------------------------------- sensitivity

void Testing::Start() {
  const LayoutReferences& r = layoutReferences;
  tutorial::Resolve(world(), mousesenstivity, r.mousesenstivity, "Testing", "mousesenstivity");
  tutorial::Resolve(world(), _tpscontrols, r._tpscontrols, "Testing", "_tpscontrols");
  tutorial::Resolve(world(), senvalue, r.senvalue, "Testing", "senvalue");
  // The callback goes through a handle, so a change arriving after this component is gone is
  // ignored.
  engine::Handle<Testing> self = this;
  if (engine::ui::Slider* s = mousesenstivity.Get())
    sub_ = s->onValueChanged.Subscribe([self](float) {
      if (Testing* t = self.Get()) t->Changesenstivity();
    });
}

void Testing::OnDestroy() {
  if (engine::ui::Slider* s = mousesenstivity.Get()) s->onValueChanged.Unsubscribe(sub_);
}

void Testing::Changesenstivity() {
  engine::ui::Slider* s = mousesenstivity.Get();
  if (!s) {
    engine::LogWarning("Testing: no mousesenstivity slider; sensitivity unchanged");
    return;
  }
  float v = s->value();
  // NaN has to be caught first, since std::clamp would hand it back unchanged. Infinities also
  // become 0, giving sensitivity 3; 0.5 gives 6.5, and 1.4 is cut to 1 and gives 10.
  v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
  const float sensitivity = kMinSensitivity + kSensitivitySpan * v;
  if (auto* c = _tpscontrols.Get())
    c->mouseSensitivity = sensitivity;
  else
    engine::LogWarning("Testing: no _tpscontrols; the new sensitivity only shows");
  // Updated even when no controls were found, so the number still follows the slider.
  if (engine::ui::Text* t = senvalue.Get()) t->text = Decimal(sensitivity);
}

// ----------------------------------------------------------------------------- layouts

void RegisterTutorialComponentTypes() {
  using engine::ComponentTypes;
  // These strings are the names scene layouts refer to; changing one breaks the layouts that use
  // it.
  ComponentTypes::Register<TetorialManager>("TetorialManager");
  ComponentTypes::Register<GameTutorial>("GameTutorial");
  ComponentTypes::Register<CutsceneController>("CutsceneController");
  ComponentTypes::Register<ApplyCanvasGroup>("ApplyCanvasGroup");
  ComponentTypes::Register<ChangeVolumeScript>("ChangeVolumeScript");
  ComponentTypes::Register<Testing>("Testing");
  ComponentTypes::Register<PointGizmo>("PointGizmo");
}
