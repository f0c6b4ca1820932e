/*
 * Runs the settings panel with its volume sliders, quality drop-down and save and discard buttons.
 * Create builds it from a prefab chosen by orientation, Awake finds the controls and Bind
 * subscribes to them. Moving a control takes effect at once; SaveSettings then stores the values,
 * while DiscardSettings puts the stored ones back into controls, sound and renderer. Both end in
 * CloseSettings, which resets the time scale, runs the close handlers and hides the panel.
 */
#include "framework/audio/PLX_GameSettings.h"

#include <engine/log.h>
#include <engine/prefab.h>

#include <algorithm>

#include "framework/audio/PLX_SFXController.h"
#include "framework/audio/ShellServiceLinks.h"
#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "framework/settings/PLXSettings.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Pellux {
namespace {

engine::ui::UiOrientation GameUiOrientation() {
  return Shared::SharedUtils::GameOrientation == Shared::Orientation::Portrait
             ? engine::ui::UiOrientation::Portrait
             : engine::ui::UiOrientation::Landscape;
}

}  // namespace

// Returns the live instance if there is one. The Has checks keep a type from being registered
// twice, with Button standing in for the whole UI set.
PLX_GameSettings* PLX_GameSettings::Create(engine::World& world) {
  if (auto* live = Instance()) return live;
  if (!engine::ComponentTypes::Has("Button")) engine::ui::RegisterUiComponentTypes();
  if (!engine::ComponentTypes::Has("PLX_GameSettings"))
    engine::ComponentTypes::Register<PLX_GameSettings>("PLX_GameSettings");
  if (!engine::ComponentTypes::Has("QualityDropdown"))
    engine::ComponentTypes::Register<QualityDropdown>("QualityDropdown");
  const std::string path = engine::ui::OrientationPath(kPrefabPath, GameUiOrientation());
  engine::GameObject* o = engine::InstantiateResource(world, path);
  auto* settings = o ? o->GetComponent<PLX_GameSettings>() : nullptr;
  if (!settings) {
    engine::LogError("PLX_GameSettings: the prefab \"" + path +
                     "\" is missing or has no PLX_GameSettings; there is no settings screen");
    // A prefab without the component would otherwise leave a stray object in the world.
    if (o) world.Destroy(o);
    return nullptr;
  }
  return settings;
}

// An empty path is an error only for a required field; a path that is given but not found is
// logged either way.
engine::Transform* PLX_GameSettings::Find(const std::string& path, const char* field,
                                          bool required) const {
  engine::Transform* t = path.empty() ? nullptr : engine::ui::FindRelative(transform(), path);
  if (!t && (required || !path.empty()))
    engine::LogError("PLX_GameSettings: " + std::string(field) + " '" + path +
                     "' is not found under '" + name() + "'");
  return t;
}

void PLX_GameSettings::Awake() {
  SingletonPersistent::Awake();
  // A duplicate stops here, so it binds no controls and does not touch the services of the live
  // instance.
  if (isDuplicate()) return;
  // References that are already set win; the paths only fill the gaps.
  if (!SettingsPanel)
    if (auto* t = Find(panelPath_, "SettingsPanel", true)) SettingsPanel = &t->gameObject();
  if (!MusicSlider)
    if (auto* t = Find(musicPath_, "MusicSlider", true))
      MusicSlider = t->gameObject().GetComponent<engine::ui::Slider>();
  if (!SFXSlider)
    if (auto* t = Find(sfxPath_, "SFXSlider", true))
      SFXSlider = t->gameObject().GetComponent<engine::ui::Slider>();
  if (!GraphicsDropdown)
    if (auto* t = Find(dropdownPath_, "GraphicsDropdown", false))
      GraphicsDropdown = t->gameObject().GetComponent<QualityDropdown>();
  Bind();
  InstallSettingsServices();
  if (auto* panel = SettingsPanel.Get()) panel->SetActive(false);
}

// Each subscription adds its own undo step to unbind_ for OnDestroy. Those steps hold handles
// because a control may be destroyed before this component.
void PLX_GameSettings::Bind() {
  auto bindSlider = [this](engine::ui::Slider* slider, void (PLX_GameSettings::*fn)()) {
    if (!slider) return;
    // Set before subscribing, so a value changed by the new range does not reach the setters.
    slider->SetRange(PLX_SFXController::kMinVolume, PLX_SFXController::kMaxVolume);
    // The event's value is ignored: the setters read the control itself, so they can also be
    // called without an event, as LoadStoredValues does for quality.
    auto id = slider->onValueChanged.Subscribe([this, fn](float) { (this->*fn)(); });
    engine::Handle<engine::ui::Slider> h = slider;
    unbind_.push_back([h, id] {
      if (auto* s = h.Get()) s->onValueChanged.Unsubscribe(id);
    });
  };
  bindSlider(MusicSlider.Get(), &PLX_GameSettings::SetMusicVolume);
  bindSlider(SFXSlider.Get(), &PLX_GameSettings::SetSFXVolume);
  if (auto* d = GraphicsDropdown.Get()) {
    auto id = d->onValueChanged.Subscribe([this](int32_t) { SetGraphicsQuality(); });
    engine::Handle<QualityDropdown> h = d;
    unbind_.push_back([h, id] {
      if (auto* x = h.Get()) x->onValueChanged.Unsubscribe(id);
    });
  }
  auto bindButton = [this](const std::string& path, const char* field,
                           void (PLX_GameSettings::*fn)()) {
    // Buttons are optional, and a missing one just leaves that action without a button.
    engine::Transform* t = Find(path, field, false);
    auto* button = t ? t->gameObject().GetComponent<engine::ui::Button>() : nullptr;
    if (!button) return;
    auto id = button->onClick.Subscribe([this, fn] { (this->*fn)(); });
    engine::Handle<engine::ui::Button> h = button;
    unbind_.push_back([h, id] {
      if (auto* b = h.Get()) b->onClick.Unsubscribe(id);
    });
  };
  bindButton(savePath_, "SaveButton", &PLX_GameSettings::SaveSettings);
  bindButton(discardPath_, "DiscardButton", &PLX_GameSettings::DiscardSettings);
}

void PLX_GameSettings::Start() {
  // Nothing else calls Initialize; the saved values exist once a scene controller has run.
  if (!initialized_ && SaveData::Instance) {
    initialized_ = true;
    Initialize();
  }
}

void PLX_GameSettings::OnDestroy() {
  // A duplicate that is destroyed must not take away the services of the live instance.
  if (Instance() == this) RemoveSettingsServices();
  // The subscribed lambdas capture this, so they have to be removed before the object goes.
  for (auto& unbind : unbind_)
    unbind();
  unbind_.clear();
  closeHandlers_.clear();  // their owners must not hear from a panel that is gone
}

void PLX_GameSettings::AddCloseHandlerOnce(const engine::Component& owner,
                                           std::function<void()> handler) {
  const engine::ObjectRef ref = owner.ref();
  // One handler per owner: adding again replaces the earlier one, so two calls from the same owner
  // still run one handler. Entries of destroyed owners are dropped on the way.
  std::erase_if(closeHandlers_, [&](const CloseHandler& h) {
    return h.owner == ref || !engine::detail::Registry::Get(h.owner);
  });
  closeHandlers_.push_back({ref, std::move(handler)});
}

// ---------------------------------------------------------------- values

void PLX_GameSettings::LoadStoredValues() {
  // Holds the defaults that are shown while there is no SaveData. It is never stored, so reading
  // it changes no progress.
  SaveData fallback;
  const SaveData* saved = SaveData::Instance.get();
  if (!saved) {
    engine::LogWarning("PLX_GameSettings: no saved progress yet; showing the default settings");
    saved = &fallback;
  }
  // Set without events, so loading does not go through the subscribed setters. Sound gets its
  // values directly below, which also works when a slider is missing.
  if (auto* s = MusicSlider.Get()) s->SetValueWithoutNotify(saved->MusicVolume);
  if (auto* s = SFXSlider.Get()) s->SetValueWithoutNotify(saved->SFXVolume);
  if (auto* d = GraphicsDropdown.Get()) d->SetValueWithoutNotify(saved->GraphicsQuality);
  if (auto* sound = PLX_SFXController::Instance()) {
    sound->SetMusicVolume(saved->MusicVolume);
    sound->SetSFXVolume(saved->SFXVolume);
  }
  // Without a drop-down the saved level still reaches the renderer.
  if (GraphicsDropdown)
    SetGraphicsQuality();
  else
    QualitySettings::SetLevel(saved->GraphicsQuality);
}

// Changes only what is heard now; the value is stored by SaveSettings. Without a slider or sound
// controller nothing happens.
void PLX_GameSettings::SetMusicVolume() {
  auto* sound = PLX_SFXController::Instance();
  if (auto* s = MusicSlider.Get(); s && sound) sound->SetMusicVolume(s->value());
}

void PLX_GameSettings::SetSFXVolume() {
  auto* sound = PLX_SFXController::Instance();
  if (auto* s = SFXSlider.Get(); s && sound) sound->SetSFXVolume(s->value());
}

void PLX_GameSettings::SetGraphicsQuality() {
  if (auto* d = GraphicsDropdown.Get()) QualitySettings::SetLevel(d->value());
}

// ---------------------------------------------------------------- opening and closing

bool PLX_GameSettings::IsOpen() const {
  auto* panel = SettingsPanel.Get();
  return panel && panel->activeSelf();
}

void PLX_GameSettings::OpenSettings(bool StopTime) {
  // Catches the case where Start ran before SaveData existed. The flag is set before the call so
  // that Initialize cannot be entered twice.
  if (!initialized_) {
    initialized_ = true;
    Initialize();
  }
  if (auto* panel = SettingsPanel.Get()) panel->SetActive(true);
  ButtonPressed();
  if (StopTime) world().SetTimeScale(PLXSettings::GetPauseTimeScale());
}

void PLX_GameSettings::CloseSettings() {
  // Applied on each close, whether or not OpenSettings stopped time, and before the handlers, so
  // they already run at the default scale.
  world().SetTimeScale(PLXSettings::GetDefaultTimeScale());
  OnGameSettingsClosed.Invoke();
  // Taken first: a handler may open the panel again and add itself anew.
  std::vector<CloseHandler> once = std::move(closeHandlers_);
  // A moved-from vector has no guaranteed content; this makes sure it is empty before handlers add
  // to it.
  closeHandlers_.clear();
  // The owner is looked up just before its call, as an earlier handler may have destroyed it.
  for (auto& h : once)
    if (engine::detail::Registry::Get(h.owner) && h.fn) h.fn();
  ButtonPressed();
  if (auto* panel = SettingsPanel.Get()) panel->SetActive(false);
}

// A missing control leaves its saved value as it was. Without SaveData nothing is written, but the
// panel still closes.
void PLX_GameSettings::SaveSettings() {
  if (!SaveData::Instance) {
    engine::LogWarning("PLX_GameSettings: no saved progress to write the settings into");
  } else {
    SaveData& save = *SaveData::Instance;
    if (auto* s = MusicSlider.Get()) save.MusicVolume = s->value();
    if (auto* s = SFXSlider.Get()) save.SFXVolume = s->value();
    if (auto* d = GraphicsDropdown.Get()) save.GraphicsQuality = d->value();
    PLX_SaveSystem::SaveProgress();
  }
  CloseSettings();
}

void PLX_GameSettings::DiscardSettings() {
  // Comes first, so changes already heard or seen are undone before the close handlers run.
  LoadStoredValues();
  CloseSettings();
}

void PLX_GameSettings::ButtonPressed() {
  if (auto* sound = PLX_SFXController::Instance())
    sound->PlaySingleSFX(Generic::SoundType::ButtonPressed);
}

}  // namespace VelmarGames::Pellux
