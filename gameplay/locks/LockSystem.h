#pragma once
// The on-screen locks: the numeric keypad with its Enter key and the dial-sequence lock that
// plays lit digits for the player to repeat. Both grant through "AccessGrantedInvoke" 1 s after
// their success message, which fires `onAccessGranted`, shows `unlockObjects`, hides
// `lockedObjects` and completes the current objective; all of that happens once per lock.
//
// Rules beyond the plain presses:
// - a keypad closed while its grant was on the way delivers it when it opens again, and one
//   closed while a result showed takes input again when it opens;
// - the dial lock ignores presses while it plays a sequence (they would count towards it);
// - a sequence holding anything but digits is refused with a log line and skipped.
#include <engine/audio.h>
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/routine.h>
#include <engine/ui.h>

#include <memory>
#include <string>
#include <vector>

/// The base of the keypad and the dial lock.
class LockSystemCallBack : public engine::Component {
 public:
  std::string successMessageText = "ACCESS GRANTED";
  std::string failMessageText = "ACCESS DENIED";
  engine::Event<> onAccessGranted, onAccessDenied;
  bool isAccessGuarenteed = false;  // set by the dial lock on success; nothing reads it
  /// What the grant opens and what it closes (the way on).
  std::vector<engine::Handle<engine::GameObject>> unlockObjects, lockedObjects;
  bool completesObjective = true;  // the grant reports the current objective

  engine::Event<>& OnAccessGranted() { return onAccessGranted; }
  engine::Event<>& OnAccessDenied() { return onAccessDenied; }

  virtual void AccessDenied() {}
  virtual void AccessGranted() {}
  virtual void AddInput(const std::string& value) = 0;

  /// Delivers the grant: fires `onAccessGranted`, opens the way, reports the objective; once.
  void AccessGrantedInvoke();
  void AccessDeniedInvoke();
  bool GrantDelivered() const { return grantDelivered_; }

  void Awake() override;

  std::vector<std::string> unlockObjectNames, lockedObjectNames;
  template <class V>
  void LockFields(V& v) {
    v("successMessageText", successMessageText);
    v("failMessageText", failMessageText);
    v("unlockObjects", unlockObjectNames);
    v("lockedObjects", lockedObjectNames);
    v("completesObjective", completesObjective);
  }

 protected:
  /// Plays a clip once on `source` when both are there.
  static void PlayOnce(engine::AudioSource* source,
                       const std::shared_ptr<const engine::AudioClip>& clip);
  static std::shared_ptr<const engine::AudioClip> LoadClip(const std::string& path,
                                                           std::string_view who);

 private:
  bool grantDelivered_ = false;
};

/// One on-screen lock button: its value is its object's name.
class KeyButtonBase : public engine::Component {
 public:
  engine::Handle<engine::ui::Button> button;
  std::string value;
  engine::Event<const std::string&> OnClickInputEvent;

  void OnButtonClick();

  void Awake() override;
  void Start() override;

 private:
  engine::SubscriptionId clickToken_ = 0;
};

class Keypad : public LockSystemCallBack {
 public:
  static constexpr int kDefaultCombo = 40917;
  static constexpr size_t kMaxInput = 9;

  int keypadCombo = kDefaultCombo;
  float displayResultTime = 1;
  float screenIntensity = 2.5f;
  engine::ui::Color screenNormalColor{0.98f, 0.5f, 0.032f, 1};
  engine::ui::Color screenDeniedColor{1, 0, 0, 1};
  engine::ui::Color screenGrantedColor{0, 0.62f, 0.07f, 1};
  std::shared_ptr<const engine::AudioClip> buttonClickedSfx, accessDeniedSfx, accessGrantedSfx;
  engine::Handle<engine::ui::Image> headerImage;
  engine::Handle<engine::ui::Text> keypadDisplayText;
  engine::Handle<engine::AudioSource> audioSource;
  std::string currentInput;
  bool displayingResult = false, accessWasGranted = false;

  void AddInput(const std::string& input) override;
  void AccessGranted() override;
  void AccessDenied() override;

  void Awake() override;
  void OnEnable() override;

  struct Names {
    std::string headerImage, keypadDisplayText, buttonClickedSfx, accessDeniedSfx, accessGrantedSfx;
  } names;
  template <class V>
  void Fields(V& v) {
    LockFields(v);
    v("keypadCombo", keypadCombo);
    v("displayResultTime", displayResultTime);
    v("screenIntensity", screenIntensity);
    v("screenNormalColor", screenNormalColor);
    v("screenDeniedColor", screenDeniedColor);
    v("screenGrantedColor", screenGrantedColor);
    v("headerImage", names.headerImage);
    v("keypadDisplayText", names.keypadDisplayText);
    v("buttonClickedSfx", names.buttonClickedSfx);
    v("accessDeniedSfx", names.accessDeniedSfx);
    v("accessGrantedSfx", names.accessGrantedSfx);
  }

 private:
  void CheckCombo();
  engine::Routine ShowResult(bool granted);
  void SetHeader(const engine::ui::Color& c);
  void Show(const std::string& text);
};

class KeypadButton : public KeyButtonBase {
 public:
  engine::Handle<Keypad> keypad;

  void Start() override;

  std::string keypadName;  // a layout's name of the keypad's object; else the nearest above
  template <class V>
  void Fields(V& v) {
    v("keypad", keypadName);
  }

 private:
  engine::SubscriptionId inputToken_ = 0;
};

struct DailKeyUI {
  engine::Handle<engine::ui::Image> keypadDisplayImage;
  engine::ui::Color normalColor, successColor{0, 1, 0, 1}, failColor{1, 0, 0, 1};
  engine::Handle<engine::ui::Text> keypadDisplayText;
  std::vector<engine::Handle<engine::ui::Button>> dialButtons;  // index = digit
};

struct DailAudio {
  bool isAudioUse = false;
  std::shared_ptr<const engine::AudioClip> dialAudio, successAudio, failAudio;
};

class LockDialSequence : public LockSystemCallBack {
 public:
  DailKeyUI dailKeyUI;
  DailAudio dailAudio;
  std::vector<std::string> dailSequenceList;
  float dialSequenceSpeed = 0.5f;
  int totalRounds = 5;
  std::string roundMessageText = "SEQUENCE : ";
  engine::Handle<engine::AudioSource> audioSource;
  std::string currentSequence, compareString;
  int currentIndex = -1;
  int currentRound = 0;
  bool isSequenceMatched = false;

  void AddInput(const std::string& value) override;
  void AccessGranted() override;
  void AccessDenied() override;
  void InitializeThePattern();
  void UpdateThePattern() { InitializeThePattern(); }
  void ActiveTheInteractableButton() { SetButtons(true); }
  void DeActiveTheInteractableButton() { SetButtons(false); }
  /// The pattern is playing; presses wait for it.
  bool IsPlaying() const { return playing_; }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  struct Names {
    std::string keypadDisplayImage, keypadDisplayText, dialAudio, successAudio, failAudio;
    std::vector<std::string> dialButtons;
  } names;
  template <class V>
  void Fields(V& v) {
    LockFields(v);
    v("keypadDisplayImage", names.keypadDisplayImage);
    v("keypadDisplayText", names.keypadDisplayText);
    v("dialButtons", names.dialButtons);
    v("normalColor", dailKeyUI.normalColor);
    v("successColor", dailKeyUI.successColor);
    v("failColor", dailKeyUI.failColor);
    v("isAudioUse", dailAudio.isAudioUse);
    v("dialAudio", names.dialAudio);
    v("successAudio", names.successAudio);
    v("failAudio", names.failAudio);
    v("dailSequenceList", dailSequenceList);
    v("dialSequenceSpeed", dialSequenceSpeed);
    v("totalRounds", totalRounds);
    v("roundMessageText", roundMessageText);
  }

 private:
  engine::Routine PlayPattern();
  engine::Routine Compare();
  void PlayDial(char digit);
  void PlayAudio(const std::shared_ptr<const engine::AudioClip>& clip);
  void SetButtons(bool on);
  void SetButtonColor(int digit, const engine::ui::Color& c);
  void Show(const std::string& text);
  void DropBadSequences();
  bool playing_ = false;
};

class DialButton : public KeyButtonBase {
 public:
  engine::Handle<LockDialSequence> lockDialSequence;

  void Start() override;

  std::string lockName;  // a layout's name of the lock's object; else the nearest above
  template <class V>
  void Fields(V& v) {
    v("lockDialSequence", lockName);
  }

 private:
  engine::SubscriptionId inputToken_ = 0;
};

/// Makes the code boxes, the keypad, the dial lock and their buttons available to layouts.
void RegisterLockComponentTypes();
