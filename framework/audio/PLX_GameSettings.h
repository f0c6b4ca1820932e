#pragma once
// The persistent settings panel: music and effects sliders (0..1, the saved volumes' range; the
// sound controller turns them into mixer decibels), the graphics-quality drop-down, save and
// discard.
//
// The first scene creates it with Create(world); menus open it with OpenSettings(false), the
// gameplay scene with OpenSettings(true). Closing raises OnGameSettingsClosed and runs, once,
// the handlers given to AddCloseHandlerOnce.
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/ui.h>
#include <engine/world.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/audio/QualitySettings.h"
#include "shared/Singleton.h"

namespace VelmarGames::Pellux {

class PLX_GameSettings : public SingletonPersistent<PLX_GameSettings> {
 public:
  /// "{0}" is the game's orientation ("Landscape" or "Portrait").
  static constexpr const char* kPrefabPath = "VelmarGames/Pellux/Templates/GameSettings ({0})";

  /// Instantiates the prefab for the game's orientation, unless a live panel exists (then
  /// returns it). Null with an error line when the prefab is missing.
  static PLX_GameSettings* Create(engine::World& world);

  engine::Handle<engine::GameObject> SettingsPanel;
  engine::Handle<engine::ui::Slider> MusicSlider, SFXSlider;
  engine::Handle<QualityDropdown> GraphicsDropdown;  // optional
  /// Raised when the panel closes. Whoever subscribes unsubscribes when it goes away.
  static inline engine::Event<> OnGameSettingsClosed;

  /// Runs `handler` when the panel next closes, then forgets it. One pending handler per owner:
  /// adding again for the same owner replaces it, so opening twice still runs it once. Dropped
  /// unrun when `owner` is destroyed first.
  void AddCloseHandlerOnce(const engine::Component& owner, std::function<void()> handler);
  size_t PendingCloseHandlers() const { return closeHandlers_.size(); }

  void Initialize() { LoadStoredValues(); }
  void LoadStoredValues();
  void SetMusicVolume();
  void SetSFXVolume();
  void SetGraphicsQuality();
  void OpenSettings(bool StopTime);
  void CloseSettings();
  void SaveSettings();
  void DiscardSettings();
  void ButtonPressed();
  bool IsOpen() const;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  template <class V>
  void Fields(V& v) {
    v("SettingsPanel", panelPath_);
    v("MusicSlider", musicPath_);
    v("SFXSlider", sfxPath_);
    v("GraphicsDropdown", dropdownPath_);
    v("SaveButton", savePath_);
    v("DiscardButton", discardPath_);
  }

 private:
  struct CloseHandler {
    engine::ObjectRef owner;
    std::function<void()> fn;
  };
  void Bind();
  engine::Transform* Find(const std::string& path, const char* field, bool required) const;

  std::string panelPath_ = "SettingsPanel", musicPath_, sfxPath_, dropdownPath_, savePath_,
              discardPath_;
  std::vector<CloseHandler> closeHandlers_;
  std::vector<std::function<void()>> unbind_;
  bool initialized_ = false;
};

}  // namespace VelmarGames::Pellux
