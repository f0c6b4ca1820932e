// The sound controller and the settings panel, built from their shipped templates.
#include <engine/audio.h>
#include <engine/json_record.h>
#include <engine/log.h>
#include <engine/paths.h>
#include <engine/prefab.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/audio/PLX_GameSettings.h"
#include "framework/audio/PLX_SFXController.h"
#include "framework/audio/QualitySettings.h"
#include "framework/save/PLX_SaveSystem.h"
#include "framework/startup/ShellServices.h"
#include "support/session_fixture.h"

using engine::LogLevel;
using VelmarGames::Pellux::PLX_GameManager;
using VelmarGames::Pellux::PLX_GameSettings;
using VelmarGames::Pellux::PLX_SaveSystem;
using VelmarGames::Pellux::PLX_SFXController;
using VelmarGames::Pellux::QualitySettings;
using VelmarGames::Pellux::SaveData;
using VelmarGames::Pellux::ShellServices;
using SoundType = VelmarGames::Pellux::Generic::SoundType;

namespace {

// One frame at 60 frames a second; Seconds and the single steps below advance the world by this
// much.
constexpr float kDt = 1.0f / 60;

class SoundTest : public testsupport::SessionTest {
 protected:
  // The quality level, both events and the saved progress are static, so they outlive a test. Each
  // test starts from the default level, events without subscribers and fresh SaveData, whatever
  // ran before it.
  SoundTest() {
    engine::ui::RegisterUiComponentTypes();  // the session's fader is built from a UI template
    QualitySettings::Reset();
    QualitySettings::OnLevelChanged.Clear();
    PLX_GameSettings::OnGameSettingsClosed.Clear();
    SaveData::Instance = std::make_unique<SaveData>();
  }
  // Runs after the test body has returned but before audio and the base's world are destroyed.
  // Subscribers that captured the test's locals by reference must be gone by then, because
  // teardown could otherwise call into dead variables.
  ~SoundTest() override {
    ShellServices::Reset();
    QualitySettings::Reset();
    QualitySettings::OnLevelChanged.Clear();
    PLX_GameSettings::OnGameSettingsClosed.Clear();
  }

  // Create returns the controller the world already has, so repeated calls in one test share one
  // object and its state. ASSERT cannot be used in a function that returns a value, so callers
  // check the pointer themselves.
  PLX_SFXController* Sound() {
    PLX_SFXController* s = PLX_SFXController::Create(world);
    EXPECT_NE(s, nullptr);
    return s;
  }
  // Reads a mixer parameter in decibels. The start value 999 is a level no test expects, so a
  // lookup that leaves db untouched fails the caller's comparison as well.
  float Mixer(const char* parameter) const {
    float db = 999;
    EXPECT_TRUE(audio.mixer().GetFloat(parameter, db)) << parameter;
    return db;
  }
  // Advances the world in single frames so that fades see realistic steps: 0.25 s is 15 steps of
  // 1/60 s. The small slack keeps rounding in the running sum from adding a frame.
  void Seconds(double seconds) {
    for (double t = 0; t < seconds - 1e-6; t += kDt)
      world.Step(1, kDt);
  }

  // Being a member of the derived class, it is built after the world it refers to and destroyed
  // before it. With the manual backend the test pulls the samples itself through Render.
  engine::AudioSystem audio{world, {.backend = engine::AudioBackend::Manual}};
};

TEST_F(SoundTest, TemplateGivesLoopingMusicEffectsClipsAndTheMixerParameters) {
  PLX_SFXController* s = Sound();
  ASSERT_NE(s, nullptr);
  for (const auto* clip :
       {&s->SplashScreen, &s->MenusMusic, &s->GamePlayMusic, &s->LevelComplete, &s->LevelFailed,
        &s->CountDown, &s->ButtonPress, &s->VirtualItemPurchase, &s->CurrencyItemPurchase})
    EXPECT_NE(*clip, nullptr) << "every shipped OGG decodes";
  ASSERT_TRUE(s->BGAudioSource && s->SFXAudioSource);
  EXPECT_TRUE(s->BGAudioSource->loop());
  EXPECT_EQ(s->BGAudioSource->output(), "Music");
  EXPECT_EQ(s->SFXAudioSource->output(), "SFX");
  EXPECT_TRUE(PLX_GameManager::Instance().IsSFXControllerAvailable());

  // A second copy (a later scene holding the template too) removes itself.
  engine::GameObject* copy = engine::InstantiateResource(world, PLX_SFXController::kPrefabPath);
  ASSERT_NE(copy, nullptr);
  // The copy gets one step in which to remove itself; after it the first controller must still be
  // the instance, and Create must hand out that one instead of building another.
  world.Step(1, kDt);
  EXPECT_EQ(PLX_SFXController::Instance(), s);
  EXPECT_EQ(world.FindObjectsOfType<PLX_SFXController>().size(), 1u);
  EXPECT_EQ(PLX_SFXController::Create(world), s);
}

TEST_F(SoundTest, MenuMusicStartsOnceUntilStoppedOrReplacedByGameplayMusic) {
  PLX_SFXController* s = Sound();
  ASSERT_NE(s, nullptr);
  engine::AudioSource* bg = s->BGAudioSource.Get();
  s->PlayMusicLoop(SoundType::MenusMusic);
  EXPECT_TRUE(s->Initialized);
  EXPECT_EQ(bg->clip, s->MenusMusic);
  EXPECT_FLOAT_EQ(bg->volume(), s->MenusMusicVolume);
  // Rendering these samples moves the playback position. Without a position above 0 the check
  // after the second call could not tell a restart from music that kept going.
  std::vector<float> out(4800 * 2);
  audio.Render(out);
  const float played = bg->time();
  ASSERT_GT(played, 0);
  s->PlayMusicLoop(SoundType::MenusMusic);
  EXPECT_FLOAT_EQ(bg->time(), played) << "the second call does not restart the music";

  s->StopMusicLoop();
  EXPECT_FALSE(bg->isPlaying());
  // Stopping also ends the "already started" state, so the same call that had no effect above now
  // plays again, and from the beginning.
  s->PlayMusicLoop(SoundType::MenusMusic);
  EXPECT_TRUE(bg->isPlaying());
  EXPECT_FLOAT_EQ(bg->time(), 0);

  // Gameplay music in between: back in a menu, the menu music starts again.
  s->PlayMusicLoop(SoundType::GamePlayMusic);
  EXPECT_EQ(bg->clip, s->GamePlayMusic);
  s->PlayMusicLoop(SoundType::MenusMusic);
  EXPECT_EQ(bg->clip, s->MenusMusic);

  // Unlike a stop, a pause is undone by ResumMusicLoop, with no new PlayMusicLoop call.
  s->PauseMusicLoop();
  EXPECT_FALSE(bg->isPlaying());
  s->ResumMusicLoop();
  EXPECT_TRUE(bg->isPlaying());
}

// The switch runs on real time, so it is driven here during a pause (time scale 0.01).
TEST_F(SoundTest, CrossFadeLowersSwitchesAndRaisesOverTheFadeTimeInRealTime) {
  struct Case {
    const char* name;
    float fade;
  };
  // The zero row takes the path without any fade: clip, volume and playing state must be final
  // when CrossFadeMusicLoop returns, with no step in between.
  const Case cases[] = {{"half a second", 0.5f}, {"no fade time switches at once", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PLX_SFXController* s = Sound();
    ASSERT_NE(s, nullptr);
    s->SoundFadeDuration = c.fade;
    s->GamePlayVolume = 0.6f;
    engine::AudioSource* bg = s->BGAudioSource.Get();
    // Both rows work on the same controller, and the first leaves gameplay music at 0.6. Stopping
    // and starting menu music gives the second row the same beginning.
    s->StopMusicLoop();
    s->PlayMusicLoop(SoundType::MenusMusic);
    // Must follow PlayMusicLoop, which sets the volume to MenusMusicVolume. The numbers below
    // count on a fade that starts at exactly 1.
    bg->SetVolume(1);
    // At this scale half a second of game time would take 50 real seconds. A fade on scaled time
    // would still be near volume 1 at the first check, where 0.8 is expected.
    world.SetTimeScale(0.01f);

    s->CrossFadeMusicLoop(SoundType::GamePlayMusic);
    // The flag drops when the fade begins, before the clip has changed.
    EXPECT_FALSE(s->Initialized);
    if (c.fade == 0) {
      EXPECT_EQ(bg->clip, s->GamePlayMusic);
      EXPECT_TRUE(bg->isPlaying());
      EXPECT_FLOAT_EQ(bg->volume(), 0.6f);
      EXPECT_FALSE(s->IsFading());
      continue;
    }
    // The fade has two phases of SoundFadeDuration each. The first lowers the old clip from its
    // current volume to the new clip's target, not to silence: halfway, 1 - 0.4 * 0.5 = 0.8.
    Seconds(0.25);
    EXPECT_EQ(bg->clip, s->MenusMusic);
    EXPECT_NEAR(bg->volume(), 0.8f, 0.03f) << "halfway from 1 to 0.6";
    // Now 0.55 s in, just past the switch at 0.5 s. The second phase starts at 0, so the volume is
    // about 0.6 * 0.05 / 0.5 = 0.06.
    Seconds(0.3);
    EXPECT_EQ(bg->clip, s->GamePlayMusic) << "switched after half a second";
    EXPECT_TRUE(bg->isPlaying());
    EXPECT_LT(bg->volume(), 0.2f) << "the new clip rises from silence";
    // At 0.8 s the rise has run for 0.3 s of its 0.5 s, which gives 0.6 * 0.3 / 0.5 = 0.36; the
    // tolerance leaves room for a few frames.
    Seconds(0.25);
    EXPECT_NEAR(bg->volume(), 0.35f, 0.05f) << "about 0.3 s into the rise";
    // At 1.1 s both phases, 1 s together, are over. The volume must stop exactly at the target and
    // not overshoot it.
    Seconds(0.3);
    EXPECT_FLOAT_EQ(bg->volume(), 0.6f);
    EXPECT_FALSE(s->IsFading());
  }
}

TEST_F(SoundTest, ANewCrossFadeReplacesTheRunningOne) {
  PLX_SFXController* s = Sound();
  ASSERT_NE(s, nullptr);
  s->SoundFadeDuration = 0.5f;
  s->PlayMusicLoop(SoundType::MenusMusic);
  s->CrossFadeMusicLoop(SoundType::GamePlayMusic);
  // Interrupts the first fade in its lowering phase, before its switch to gameplay music at 0.5 s.
  Seconds(0.2);
  s->CrossFadeMusicLoop(SoundType::MenusMusic);
  // Longer than the 1 s a whole fade takes, so a leftover of the first request would have had time
  // to show.
  Seconds(2);
  EXPECT_EQ(s->BGAudioSource->clip, s->MenusMusic) << "the later request wins";
  EXPECT_FALSE(s->IsFading());
}

TEST_F(SoundTest, EffectsPlayTheirTypesClip) {
  PLX_SFXController* s = Sound();
  ASSERT_NE(s, nullptr);
  engine::AudioSource* sfx = s->SFXAudioSource.Get();
  // Holds the address of the controller's clip field, so the comparison reads the field itself and
  // the table needs no copy of the clip.
  struct Case {
    SoundType type;
    const PLX_SFXController::Clip* clip;
  };
  const Case cases[] = {
      {SoundType::GameSplash, &s->SplashScreen},
      {SoundType::LevelComplete, &s->LevelComplete},
      {SoundType::LevelFailed, &s->LevelFailed},
      {SoundType::ButtonPressed, &s->ButtonPress},
      {SoundType::CountDown, &s->CountDown},
      {SoundType::VirtualItemPurchased, &s->VirtualItemPurchase},
      {SoundType::CurrencyItemPurchase, &s->CurrencyItemPurchase},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    // Silences the source first, so that isPlaying below proves this call started the sound and
    // not the row before it.
    sfx->Stop();
    s->PlaySingleSFX(c.type);
    EXPECT_EQ(sfx->clip, *c.clip);
    EXPECT_TRUE(sfx->isPlaying());
  }
  // The music types replay what the effects source holds.
  sfx->Stop();
  // No clip belongs to a music type here, so the source keeps the one from the last row of the
  // table. Reordering the table changes the clip expected in this check and the next.
  s->PlaySingleSFX(SoundType::MenusMusic);
  EXPECT_EQ(sfx->clip, s->CurrencyItemPurchase);
  EXPECT_TRUE(sfx->isPlaying());

  engine::LogCapture cap;
  // A value outside the enum must give a warning and leave the source's clip as it was.
  s->PlaySingleSFX(static_cast<SoundType>(42));
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "sound type 42"));
  EXPECT_EQ(sfx->clip, s->CurrencyItemPurchase);
}

TEST_F(SoundTest, SavedVolumesAreSliderValuesTheMixerGetsInDecibels) {
  PLX_SFXController* s = Sound();
  ASSERT_NE(s, nullptr);
  struct Case {
    const char* name;
    float saved;
    float decibels;
    bool warns;
  };
  // The conversion is 20 * log10(value), so 0.5 gives -6.02 dB and 1 gives 0 dB. Values outside
  // 0..1 are clamped before it: -12.5 becomes 0, which is silence, and 3 becomes 1.
  const Case cases[] = {
      {"the saved default is full volume", 1, 0, false},
      {"half is about -6 dB", 0.5f, -6.02f, false},
      {"zero is silence", 0, engine::kSilenceDecibels, false},
      {"an old decibel value is clamped to silence", -12.5f, engine::kSilenceDecibels, true},
      {"above full is clamped", 3, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A capture for each row ties the warning check to that row's load.
    engine::LogCapture cap;
    SaveData::Instance->MusicVolume = c.saved;
    SaveData::Instance->SFXVolume = c.saved;
    s->LoadDefaultVolumes();
    EXPECT_NEAR(Mixer("MusicVolume"), c.decibels, 0.01f);
    EXPECT_NEAR(Mixer("SFXVolume"), c.decibels, 0.01f);
    EXPECT_EQ(cap.Contains(LogLevel::Warning, "outside 0..1"), c.warns);
  }

  // Puts the mixer at a level that is neither full volume nor silence, so a refused value can be
  // told from one that was clamped.
  SaveData::Instance->MusicVolume = 0.5f;
  s->LoadDefaultVolumes();
  engine::LogCapture cap;
  s->SetMusicVolume(std::nanf(""));
  EXPECT_NEAR(Mixer("MusicVolume"), -6.02f, 0.01f) << "a value that is not a number is refused";
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "MusicVolume"));

  // With no save data at all, loading falls back to volume 1. The mixer still stands at -6.02 dB
  // here, so reading 0 proves the fallback was really applied.
  SaveData::Instance.reset();
  s->LoadDefaultVolumes();
  EXPECT_FLOAT_EQ(Mixer("MusicVolume"), 0) << "the default volume 1 is 0 dB, not +1 dB";
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "no saved progress"));
}

TEST_F(SoundTest, SettingsTemplatesBuildCleanlyInBothOrientations) {
  using VelmarGames::Shared::Orientation;
  for (Orientation o : {Orientation::Landscape, Orientation::Portrait}) {
    SCOPED_TRACE(static_cast<int>(o));
    VelmarGames::Shared::SharedUtils::GameOrientation = o;
    // Opened before Create so that it catches what is logged while the template is being built.
    engine::LogCapture cap;
    PLX_GameSettings* settings = PLX_GameSettings::Create(world);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(cap.Count(LogLevel::Warning) + cap.Count(LogLevel::Error), 0u);
    EXPECT_TRUE(settings->SettingsPanel && settings->MusicSlider && settings->SFXSlider &&
                settings->GraphicsDropdown);
    EXPECT_FLOAT_EQ(settings->MusicSlider->minValue(), 0);
    EXPECT_FLOAT_EQ(settings->MusicSlider->maxValue(), 1);
    // Removes this panel before the next orientation builds its own in the same world.
    world.DestroyImmediate(&settings->gameObject());
  }
}

TEST_F(SoundTest, MissingTemplatesAreAnErrorAndNoComponent) {
  testsupport::TempDir empty;
  const auto previous = engine::AssetsPath();
  // The assets path is global, so it is put back before the results are checked. The two calls in
  // between use EXPECT, because an ASSERT would return early and leave the empty folder set for
  // later tests.
  engine::SetAssetsPath(empty.path());
  engine::LogCapture cap;
  EXPECT_EQ(PLX_SFXController::Create(world), nullptr);
  EXPECT_EQ(PLX_GameSettings::Create(world), nullptr);
  engine::SetAssetsPath(previous);
  EXPECT_TRUE(cap.Contains(LogLevel::Error, PLX_SFXController::kPrefabPath));
  EXPECT_TRUE(cap.Contains(LogLevel::Error, "GameSettings (Landscape)"));
  EXPECT_FALSE(PLX_GameManager::Instance().IsSFXControllerAvailable());
}

// ---------------------------------------------------------------- settings panel

class SettingsTest : public SoundTest {
 protected:
  // The SoundTest constructor has run by now, so default save data is in place when the panel's
  // Start reads it. A failed Create leaves a null pointer, which the tests assert on.
  SettingsTest() {
    sound = Sound();
    settings = PLX_GameSettings::Create(world);
    world.Step(1, kDt);  // Start: the panel shows the saved values
  }
  // Both objects belong to the world; the pointers dangle once a test destroys the game object
  // behind them.
  PLX_SFXController* sound = nullptr;
  PLX_GameSettings* settings = nullptr;
};

TEST_F(SettingsTest, SlidersDriveTheMixerAtOnceDiscardRestoresSaveWritesAndCloses) {
  ASSERT_NE(settings, nullptr);
  EXPECT_FALSE(settings->IsOpen()) << "hidden at creation";
  EXPECT_FLOAT_EQ(settings->MusicSlider->value(), 1) << "the saved default";
  SaveData::Instance->MusicVolume = 0.5f;
  // Changing the save data alone does not move the sliders; this call copies the stored values
  // into the panel.
  settings->LoadStoredValues();
  settings->OpenSettings(false);
  EXPECT_TRUE(settings->IsOpen());

  // Moving a slider reaches the mixer without a save: 20 * log10(0.1) is -20 dB.
  settings->MusicSlider->SetValue(0.1f);
  EXPECT_NEAR(Mixer("MusicVolume"), -20, 0.01f);
  settings->SFXSlider->SetValue(0);
  EXPECT_FLOAT_EQ(Mixer("SFXVolume"), engine::kSilenceDecibels);

  // Discarding goes back to the stored values, 0.5 for music and 1 for effects, in both sliders
  // and mixer, and closes the panel.
  settings->DiscardSettings();
  EXPECT_FALSE(settings->IsOpen());
  EXPECT_FLOAT_EQ(settings->MusicSlider->value(), 0.5f);
  EXPECT_NEAR(Mixer("MusicVolume"), -6.02f, 0.01f);
  EXPECT_FLOAT_EQ(Mixer("SFXVolume"), 0);
  EXPECT_FLOAT_EQ(SaveData::Instance->SFXVolume, 1) << "nothing was saved";

  settings->OpenSettings(false);
  settings->MusicSlider->SetValue(0.25f);
  settings->GraphicsDropdown->SetValue(0);
  settings->SaveSettings();
  EXPECT_FALSE(settings->IsOpen());
  // Read back from the file, not from memory.
  SaveData::Instance = std::make_unique<SaveData>();
  PLX_SaveSystem::LoadProgress();
  EXPECT_FLOAT_EQ(SaveData::Instance->MusicVolume, 0.25f);
  EXPECT_EQ(SaveData::Instance->GraphicsQuality, 0);
}

// OpenSettings(true) slows time to 0.01 and OpenSettings(false) leaves the scale alone, but
// closing sets 1 in both cases; it does not bring back the scale found on opening.
TEST_F(SettingsTest, ClosingSetsTheDefaultTimeScaleWhateverOpeningDid) {
  ASSERT_NE(settings, nullptr);
  struct Case {
    const char* name;
    bool stopTime;
    float whileOpen;
  };
  const Case cases[] = {{"menu", false, 0.5f}, {"gameplay", true, 0.01f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Neither 1 nor 0.01, so an untouched scale can be told from one that opening or closing has
    // set.
    world.SetTimeScale(0.5f);
    settings->OpenSettings(c.stopTime);
    EXPECT_FLOAT_EQ(world.time().timeScale, c.whileOpen);
    settings->CloseSettings();
    EXPECT_FLOAT_EQ(world.time().timeScale, 1);
  }
}

TEST_F(SettingsTest, CloseHandlersRunOnceAndNeverForAGoneOwner) {
  ASSERT_NE(settings, nullptr);
  int closedEvents = 0;
  PLX_GameSettings::OnGameSettingsClosed.Subscribe([&] { ++closedEvents; });
  auto* owner = world.CreateObject("GameController")->AddComponent<engine::Component>();
  auto* doomed = world.CreateObject("Doomed")->AddComponent<engine::Component>();
  int ownerRuns = 0, doomedRuns = 0;

  // Opens twice without closing and adds four handlers for one owner; the close below must still
  // run just one.
  for (int opening = 0; opening < 2; ++opening) {
    settings->OpenSettings(true);
    settings->AddCloseHandlerOnce(*owner, [&] { ++ownerRuns; });
    settings->AddCloseHandlerOnce(*owner, [&] { ++ownerRuns; });  // opened twice: still once
  }
  // This handler is pending when its owner is destroyed, so closing has to notice the loss and
  // drop the handler without running it.
  settings->AddCloseHandlerOnce(*doomed, [&] { ++doomedRuns; });
  world.DestroyImmediate(&doomed->gameObject());
  settings->CloseSettings();
  EXPECT_EQ(ownerRuns, 1);
  EXPECT_EQ(doomedRuns, 0);
  EXPECT_EQ(settings->PendingCloseHandlers(), 0u);
  // A second round tells the two mechanisms apart: the one-time handler is used up, while the
  // static event fires on each close and reaches 2.
  settings->OpenSettings(false);
  settings->CloseSettings();
  EXPECT_EQ(ownerRuns, 1) << "removed when the panel closed";
  EXPECT_EQ(closedEvents, 2);
}

TEST_F(SettingsTest, ShellCallsReachTheComponentsWhileTheyLive) {
  ASSERT_TRUE(sound && settings);
  PLX_GameManager::Instance();  // the shell asks the session state whether sound exists
  ShellServices::Play(SoundType::ButtonPressed);
  EXPECT_EQ(sound->SFXAudioSource->clip, sound->ButtonPress);
  ShellServices::Music(SoundType::MenusMusic);
  EXPECT_EQ(sound->BGAudioSource->clip, sound->MenusMusic);
  ShellServices::SwitchToGameplayMusic();
  EXPECT_TRUE(sound->IsFading());
  // The flag here has the opposite sense to OpenSettings: true leaves time running, whereas
  // OpenSettings(true) slows it to 0.01. A scale of 0.5 makes the difference visible.
  world.SetTimeScale(0.5f);
  ShellServices::OpenSettingsScreen(true);  // menu style: time goes on
  EXPECT_TRUE(settings->IsOpen());
  EXPECT_FLOAT_EQ(world.time().timeScale, 0.5f);

  // From here on sound and settings dangle, so the checks go through ShellServices alone. Its
  // hooks must be empty once the components behind them are gone.
  world.DestroyImmediate(&sound->gameObject());
  world.DestroyImmediate(&settings->gameObject());
  EXPECT_FALSE(ShellServices::PlaySound || ShellServices::OpenSettingsScreen);
  EXPECT_FALSE(ShellServices::SoundAvailable());
}

TEST_F(SettingsTest, QualityLevelReachesTheRendererHookAndBadLevelsAreClamped) {
  ASSERT_NE(settings, nullptr);
  std::vector<int> seen;
  QualitySettings::OnLevelChanged.Subscribe([&](int level) { seen.push_back(level); });
  settings->OpenSettings(false);
  // The dropdown applies its level at once, and the subscriber must see exactly one change.
  settings->GraphicsDropdown->SetValue(1);
  EXPECT_EQ(QualitySettings::Level(), 1);
  EXPECT_EQ(seen, std::vector<int>{1});

  engine::LogCapture cap;
  SaveData::Instance->GraphicsQuality = 7;  // an edited save file
  // Levels run from 0 to 2, so the stored 7 becomes 2 in both the quality setting and the
  // dropdown.
  settings->LoadStoredValues();
  EXPECT_EQ(QualitySettings::Level(), 2);
  EXPECT_EQ(settings->GraphicsDropdown->value(), 2);
  QualitySettings::SetLevel(-3);
  EXPECT_EQ(QualitySettings::Level(), 0);
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "level -3"));
}

TEST_F(SettingsTest, PanelWithoutDropDownStillAppliesTheSavedLevel) {
  ASSERT_NE(settings, nullptr);
  // Loading must now apply the stored level without a control to show it, and saving must keep
  // that level, having no dropdown to read it from.
  world.DestroyImmediate(&settings->GraphicsDropdown->gameObject());
  SaveData::Instance->GraphicsQuality = 0;
  settings->LoadStoredValues();
  EXPECT_EQ(QualitySettings::Level(), 0);
  settings->OpenSettings(false);
  settings->SaveSettings();
  EXPECT_EQ(SaveData::Instance->GraphicsQuality, 0);
}

}  // namespace
