#pragma once
// The shell's calls into services that other framework parts own (sound controller, settings
// screen, store). Those parts install the functions when they come up; an empty one means the
// service is not in this build, and the caller goes on without it.
#include <functional>

#include "framework/session/Generic.h"

namespace VelmarGames::Pellux {

struct ShellServices {
  using SoundType = Generic::SoundType;

  // Sound controller. Each is called only while the sound controller exists.
  static inline std::function<void(SoundType)> PlaySound;      // one-shot effects
  static inline std::function<void(SoundType)> PlayMusicLoop;  // menu music and the like
  static inline std::function<void()> ResumeMusic;             // un-pause the music source
  static inline std::function<void()> LoadDefaultVolumes;      // saved volumes into the mixer
  static inline std::function<void()> SwitchToGameplayMusic;   // fade-out switch before gameplay

  // Screens of other parts.
  static inline std::function<void(bool menuStyle)> OpenSettingsScreen;
  /// Opens the store without stopping time; false when no store is present.
  static inline std::function<bool()> OpenGameStore;

  /// Plays `sound` when the sound controller exists; nothing otherwise.
  static void Play(SoundType sound);
  static void Music(SoundType sound);
  /// True when the session state reports the sound controller.
  static bool SoundAvailable();
  /// Drops every installed function (tests, a new run in the same process).
  static void Reset();
};

}  // namespace VelmarGames::Pellux
