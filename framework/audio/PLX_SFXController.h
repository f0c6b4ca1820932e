#pragma once
// The framework's persistent sound player: a looping music source, an effects source for the
// single sounds of SoundType, and the mixer's two exposed volumes ("MusicVolume", "SFXVolume",
// in decibels). The saved volumes and the settings sliders are 0..1 (1 is full volume, the
// saved default); the setters turn them into decibels for the mixer.
//
// The first scene creates it with Create(world) (the shipped prefab); callers reach it through
// Instance() and play nothing when that is null.
#include <engine/audio.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/world.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/session/Generic.h"
#include "shared/Singleton.h"

namespace VelmarGames::Pellux {

class PLX_SFXController : public SingletonPersistent<PLX_SFXController> {
 public:
  using SoundType = Generic::SoundType;
  using Clip = std::shared_ptr<const engine::AudioClip>;
  enum class FadeType : int32_t { In = 0, Out = 1 };

  static constexpr const char* kPrefabPath = "VelmarGames/Pellux/Templates/SoundController";
  static constexpr const char* kMusicParameter = "MusicVolume";
  static constexpr const char* kSFXParameter = "SFXVolume";
  // The settings sliders and the saved volumes span this range.
  static constexpr float kMinVolume = 0;
  static constexpr float kMaxVolume = 1;

  /// Mixer decibels of a 0..1 volume: 1 is 0 dB, 0 (and below) silence; NaN is silence too.
  static float VolumeToDecibels(float volume);

  /// Instantiates the shipped prefab, unless a live controller exists (then returns it). Null
  /// with an error line when the prefab is missing.
  static PLX_SFXController* Create(engine::World& world);

  float SoundFadeDuration = 0.5f;  // seconds of real time, each half of a cross-fade
  Clip SplashScreen, MenusMusic, GamePlayMusic, LevelComplete, LevelFailed, CountDown, ButtonPress,
      VirtualItemPurchase, CurrencyItemPurchase;
  float MenusMusicVolume = 1;  // 0..1
  float GamePlayVolume = 1;    // 0..1
  engine::Handle<engine::AudioSource> BGAudioSource, SFXAudioSource;
  bool Initialized = false;  // the menu music is playing and must not restart

  /// The world's mixer, or null without an AudioSystem.
  engine::AudioMixer* SoundMixer() const;

  void Initialize() { LoadDefaultVolumes(); }
  /// Mixer volumes := the saved ones (0..1, converted to decibels).
  void LoadDefaultVolumes();
  /// `volume` is 0..1; a value outside is clamped and one that is not a number is refused,
  /// each with a warning.
  void SetMusicVolume(float volume);
  void SetSFXVolume(float volume);

  void PlayMusicLoop(SoundType type);
  void PauseMusicLoop();
  void ResumMusicLoop();
  void StopMusicLoop();
  /// Fades the music out, switches to the type's music and fades it in, SoundFadeDuration each.
  void CrossFadeMusicLoop(SoundType type);
  /// One half of a switch over `timer` seconds of real time; an Out half ends by playing `clip`
  /// and starting the In half. A timer of 0 (or less) applies the end state at once.
  engine::Routine FadeSwitchAudio(float timer, FadeType fadeType, Clip clip);
  bool IsFading() const { return fade_ != 0 && IsRoutineRunning(fade_); }

  void PlaySingleSFX(SoundType type);

  void Awake() override;
  void OnDestroy() override;

  template <class V>
  void Fields(V& v) {
    v("SoundFadeDuration", SoundFadeDuration);
    for (size_t i = 0; i < kClipNames.size(); ++i)
      v(kClipNames[i], clipPaths_[i]);
    v("MenusMusicVolume", MenusMusicVolume);
    v("GamePlayVolume", GamePlayVolume);
    v("BGAudioSource", bgPath_);
    v("SFXAudioSource", sfxPath_);
    v("SoundMixer", mixerDef_);
  }

 private:
  static constexpr std::array<const char*, 9> kClipNames{
      "SplashScreen", "MenusMusic",  "GamePlayMusic",       "LevelComplete",       "LevelFailed",
      "CountDown",    "ButtonPress", "VirtualItemPurchase", "CurrencyItemPurchase"};
  Clip* ClipSlot(size_t i);
  void SetParameter(const char* parameter, float volume);
  void StartFade(float timer, FadeType fadeType, Clip clip);
  void StopFade();

  std::array<std::string, 9> clipPaths_;
  std::string bgPath_ = "Music", sfxPath_ = "Effects";
  engine::AudioMixerDef mixerDef_;
  RoutineId fade_ = 0;
  bool warnedNoMixer_ = false;
};

}  // namespace VelmarGames::Pellux
