/*
 * Plays the framework's music and single sounds and turns 0..1 volumes into mixer decibels. Awake
 * loads the clips, finds or creates the two sources, configures the mixer and hands the shell its
 * links; OnDestroy takes those links back. Music goes through one looping source, either at once
 * (PlayMusicLoop) or through a coroutine (CrossFadeMusicLoop), and fade_ holds the id of the
 * latest switch so that a newer request can stop it. Initialized keeps the menu music from
 * restarting as the player moves between menus. Volumes pass through SetParameter to the mixer,
 * apart from the source volume that fades change.
 */
#include "framework/audio/PLX_SFXController.h"

#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/resources.h>
#include <engine/ui.h>

#include <algorithm>
#include <cmath>

#include "framework/audio/ShellServiceLinks.h"
#include "framework/save/SaveData.h"
#include "framework/session/PLX_GameManager.h"

namespace VelmarGames::Pellux {
namespace {

// Used when the prefab describes no mixer: music and effects get a group each, and the two
// parameter names that SetParameter writes are tied to those groups.
engine::AudioMixerDef DefaultMixer() {
  engine::AudioMixerDef def;
  def.groups = {{"Music", "Master", 0}, {"SFX", "Master", 0}};
  def.exposedParameters = {{PLX_SFXController::kMusicParameter, "Music"},
                           {PLX_SFXController::kSFXParameter, "SFX"}};
  return def;
}

}  // namespace

PLX_SFXController* PLX_SFXController::Create(engine::World& world) {
  if (auto* live = Instance()) return live;
  // The component types must be known before the prefab is instantiated, since its components are
  // created by type name. The Has checks keep a second call from registering them again.
  if (!engine::ComponentTypes::Has("AudioSource")) engine::RegisterAudioComponentTypes();
  if (!engine::ComponentTypes::Has("PLX_SFXController"))
    engine::ComponentTypes::Register<PLX_SFXController>("PLX_SFXController");
  engine::GameObject* o = engine::InstantiateResource(world, kPrefabPath);
  auto* controller = o ? o->GetComponent<PLX_SFXController>() : nullptr;
  if (!controller) {
    engine::LogError(std::string("PLX_SFXController: the prefab \"") + kPrefabPath +
                     "\" is missing or has no PLX_SFXController; the game runs without sound");
    // An object that loaded without the controller is removed again, so a failed Create leaves
    // nothing behind in the world.
    if (o) world.Destroy(o);
    return nullptr;
  }
  return controller;
}

// The order must match kClipNames: Fields reads the path named kClipNames[i] into clipPaths_[i],
// and Awake loads that path into slot i. Swapping two entries here alone would play the wrong
// sounds. An index past the table gives null.
PLX_SFXController::Clip* PLX_SFXController::ClipSlot(size_t i) {
  Clip* slots[] = {&SplashScreen,  &MenusMusic,          &GamePlayMusic,
                   &LevelComplete, &LevelFailed,         &CountDown,
                   &ButtonPress,   &VirtualItemPurchase, &CurrencyItemPurchase};
  return i < std::size(slots) ? slots[i] : nullptr;
}

void PLX_SFXController::Awake() {
  SingletonPersistent::Awake();
  // A duplicate stops here, before it can replace the live controller's links, load clips or
  // reconfigure the shared mixer.
  if (isDuplicate()) return;
  PLX_GameManager::SoundControllerProbe = [] { return Instance() != nullptr; };
  InstallSoundServices();

  for (size_t i = 0; i < clipPaths_.size(); ++i) {
    Clip* slot = ClipSlot(i);
    // A clip assigned from code before Awake is kept; the path from the prefab fills only an empty
    // slot. An empty path leaves the slot null, which plays nothing.
    if (!*slot && !clipPaths_[i].empty()) *slot = engine::AudioClip::Load(clipPaths_[i]);
  }
  auto source = [this](const std::string& path, const char* field) {
    engine::Transform* t = path.empty() ? nullptr : engine::ui::FindRelative(transform(), path);
    auto* s = t ? t->gameObject().GetComponent<engine::AudioSource>() : nullptr;
    if (!s) {
      // A missing source is made here, so a bad prefab loses its settings, not its sound.
      engine::LogError("PLX_SFXController: " + std::string(field) + " '" + path +
                       "' is not an AudioSource under '" + name() + "'; using a plain one");
      s = world().CreateObject(field, &gameObject())->AddComponent<engine::AudioSource>();
    }
    return s;
  };
  if (!BGAudioSource) {
    engine::AudioSource* bg = source(bgPath_, "BGAudioSource");
    bg->SetLoop(true);
    BGAudioSource = bg;
  }
  if (!SFXAudioSource) SFXAudioSource = source(sfxPath_, "SFXAudioSource");

  // Only a definition with neither groups nor parameters counts as absent. One that has groups but
  // lacks a parameter is used as it is, and the check below reports the missing name.
  if (mixerDef_.groups.empty() && mixerDef_.exposedParameters.empty()) mixerDef_ = DefaultMixer();
  if (engine::AudioMixer* mixer = SoundMixer()) {
    mixer->Configure(mixerDef_);
    float unused = 0;
    for (const char* p : {kMusicParameter, kSFXParameter})
      if (!mixer->GetFloat(p, unused))
        engine::LogError(std::string("PLX_SFXController: the mixer exposes no \"") + p +
                         "\"; that volume setting has no effect");
  }
}

void PLX_SFXController::OnDestroy() {
  // A duplicate being destroyed must not take the links away from the controller that is still
  // playing.
  if (Instance() != this) return;
  PLX_GameManager::SoundControllerProbe = nullptr;
  RemoveSoundServices();
}

engine::AudioMixer* PLX_SFXController::SoundMixer() const {
  engine::AudioSystem* system = engine::AudioSystem::Of(world());
  return system ? &system->mixer() : nullptr;
}

// ---------------------------------------------------------------- volumes

float PLX_SFXController::VolumeToDecibels(float volume) {
  // Written as a negated comparison so that NaN, for which every ordering comparison is false,
  // lands on silence too. Above the range, 1.5 is treated as 1 and gives 0 dB.
  if (!(volume > kMinVolume)) return engine::kSilenceDecibels;
  return engine::GainToDecibels(std::min(volume, kMaxVolume));
}

void PLX_SFXController::SetParameter(const char* parameter, float volume) {
  // Must come before the range check: NaN would pass both comparisons there and silence the mixer,
  // and infinity would be clamped to full volume. Here both leave the mixer as it was.
  if (!std::isfinite(volume)) {
    engine::LogWarning(std::string("PLX_SFXController: ") + parameter + " " +
                       std::to_string(volume) + " is not a volume; the mixer keeps its value");
    return;
  }
  if (volume < kMinVolume || volume > kMaxVolume) {
    // An edited save file, or one written while the sliders were in decibels.
    engine::LogWarning(std::string("PLX_SFXController: ") + parameter + " " +
                       std::to_string(volume) + " is outside 0..1; clamped");
    volume = std::clamp(volume, kMinVolume, kMaxVolume);
  }
  engine::AudioMixer* mixer = SoundMixer();
  if (!mixer) {
    // Sliders can call this many times in a row, so the missing mixer is reported once per
    // controller.
    if (!warnedNoMixer_) engine::LogWarning("PLX_SFXController: no AudioSystem; volumes unused");
    warnedNoMixer_ = true;
    return;
  }
  mixer->SetFloat(parameter, VolumeToDecibels(volume));
}

void PLX_SFXController::LoadDefaultVolumes() {
  if (!SaveData::Instance) {
    engine::LogWarning("PLX_SFXController: no saved progress yet; the default volumes are used");
    // A fresh SaveData carries the default volumes, so they are defined in one place and not
    // repeated here.
    const SaveData defaults;
    SetMusicVolume(defaults.MusicVolume);
    SetSFXVolume(defaults.SFXVolume);
    return;
  }
  SetMusicVolume(SaveData::Instance->MusicVolume);
  SetSFXVolume(SaveData::Instance->SFXVolume);
}

void PLX_SFXController::SetMusicVolume(float volume) {
  SetParameter(kMusicParameter, volume);
}
void PLX_SFXController::SetSFXVolume(float volume) {
  SetParameter(kSFXParameter, volume);
}

// ---------------------------------------------------------------- music

void PLX_SFXController::PlayMusicLoop(SoundType type) {
  engine::AudioSource* bg = BGAudioSource.Get();
  if (!bg) return;
  switch (type) {
    case SoundType::GamePlayMusic:
      // A fade still running would go on changing the volume and could later put its own clip on
      // the source, so it ends before the new music starts.
      StopFade();
      // Gameplay music replaces the menu music, so the next menu starts its own again.
      Initialized = false;
      bg->clip = GamePlayMusic;
      bg->Play();
      break;
    case SoundType::MenusMusic:
      // A second menu asking for the same music returns here, and the track plays on without a
      // jump to its beginning.
      if (Initialized) return;
      StopFade();
      Initialized = true;
      // A fade stopped midway leaves the source at a partial volume, so the menu music sets its
      // own level.
      bg->SetVolume(MenusMusicVolume);
      bg->clip = MenusMusic;
      bg->Play();
      break;
    default:
      break;
  }
}

// Pausing leaves Initialized alone: the menu music still counts as running, so it is continued
// with ResumMusicLoop and not by asking for it again.
void PLX_SFXController::PauseMusicLoop() {
  if (auto* bg = BGAudioSource.Get()) bg->Pause();
}
void PLX_SFXController::ResumMusicLoop() {
  if (auto* bg = BGAudioSource.Get()) bg->UnPause();
}

void PLX_SFXController::StopMusicLoop() {
  // Cleared so that the next request for the menu music starts it instead of returning early.
  Initialized = false;
  StopFade();
  if (auto* bg = BGAudioSource.Get()) bg->Stop();
}

void PLX_SFXController::CrossFadeMusicLoop(SoundType type) {
  // Stays null for a type that is not music, and the switch then ends in silence.
  Clip clip;
  if (type == SoundType::GamePlayMusic) {
    clip = GamePlayMusic;
    Initialized = false;
  } else if (type == SoundType::MenusMusic) {
    clip = MenusMusic;
  }
  StartFade(SoundFadeDuration, FadeType::Out, std::move(clip));
}

void PLX_SFXController::StartFade(float timer, FadeType fadeType, Clip clip) {
  StopFade();  // the newest switch wins; two fades would fight over the volume
  if (!isActiveAndEnabled()) {
    engine::LogWarning("PLX_SFXController: inactive; the music switches without a fade");
    timer = 0;
  }
  fade_ = StartCoroutine(FadeSwitchAudio(timer, fadeType, std::move(clip)));
}

void PLX_SFXController::StopFade() {
  if (fade_ != 0) StopCoroutine(fade_);
  fade_ = 0;
}

// Runs as one coroutine for both halves. The Out half puts the new clip on the source and then
// awaits an In half, which skips that block, so the nesting goes one level deep. The source handle
// is looked up again after each wait, because the source may be destroyed between frames.
engine::Routine PLX_SFXController::FadeSwitchAudio(float timer, FadeType fadeType, Clip clip) {
  const float start = fadeType == FadeType::In ? 0.0f : 1.0f;
  // A timer of 0 would make the step infinite; it means "switch now".
  if (timer > 0 && std::isfinite(timer)) {
    const float step = 1.0f / timer;
    float i = 0;
    double last = world().time().realtimeSinceStartup;
    for (;;) {
      // Elapsed real time since the last pass, so the half lasts `timer` whatever the frame
      // rate and however long each wait took.
      const double now = world().time().realtimeSinceStartup;
      // With a timer of 0.5 the step is 2, so after 0.25 s of real time i is 0.5, half way. A slow
      // frame can carry i well past 1; the clamp below holds the volume at its target.
      i += step * static_cast<float>(now - last);
      last = now;
      if (auto* bg = BGAudioSource.Get())
        bg->SetVolume(start + std::clamp(i, 0.0f, 1.0f) * (GamePlayVolume - start));
      // Tested after the volume is set, so the last pass has already applied the exact end value.
      if (i > 1) break;
      co_await engine::NextFrame{};
    }
  } else if (auto* bg = BGAudioSource.Get()) {
    bg->SetVolume(GamePlayVolume);
  }
  if (fadeType == FadeType::Out) {
    if (auto* bg = BGAudioSource.Get()) {
      bg->clip = clip;
      if (clip) {
        bg->Play();
      } else {
        bg->Stop();  // a switch to no music is silence, not the old clip again
      }
    }
    // Awaited rather than started on its own, so fade_ still stands for the whole switch while the
    // new music comes in.
    co_await FadeSwitchAudio(SoundFadeDuration, FadeType::In, clip);
  }
}

// ---------------------------------------------------------------- effects

void PLX_SFXController::PlaySingleSFX(SoundType type) {
  engine::AudioSource* sfx = SFXAudioSource.Get();
  if (!sfx) return;
  Clip clip;
  switch (type) {
    case SoundType::GameSplash:
      clip = SplashScreen;
      break;
    case SoundType::LevelComplete:
      clip = LevelComplete;
      break;
    case SoundType::LevelFailed:
      clip = LevelFailed;
      break;
    case SoundType::ButtonPressed:
      clip = ButtonPress;
      break;
    case SoundType::CountDown:
      clip = CountDown;
      break;
    case SoundType::VirtualItemPurchased:
      clip = VirtualItemPurchase;
      break;
    case SoundType::CurrencyItemPurchase:
      clip = CurrencyItemPurchase;
      break;
    case SoundType::MenusMusic:
    case SoundType::GamePlayMusic:
      if (sfx->clip) sfx->Play();  // replays whatever the effects source holds
      return;
    default:
      engine::LogWarning("PLX_SFXController: sound type " +
                         std::to_string(static_cast<int32_t>(type)) +
                         " does not exist; nothing is played");
      return;
  }
  if (!clip) return;  // its load already said why
  sfx->clip = std::move(clip);
  sfx->Play();
}

}  // namespace VelmarGames::Pellux
