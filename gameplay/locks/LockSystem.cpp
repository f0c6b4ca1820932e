/*
 * Runs two on-screen locks and the buttons that feed them. A click raises the button's value
 * event, which the button's Start has tied to the lock's AddInput; the keypad compares a typed
 * number on Enter, while the dial lock compares digit strings after playing them. Both finish in
 * the shared base, whose grant and deny methods are mostly reached through a delayed Invoke by
 * name, so Awake must register those names first. Objects, texts and sounds are looked up by
 * layout name, and a missing one is skipped where it would be used.
 */
#include "gameplay/locks/LockSystem.h"

#include <engine/log.h>
#include <engine/world.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "gameplay/interaction/Interactable.h"

namespace {

constexpr float kGrantDelay = 1.0f;  // success message to "AccessGrantedInvoke"
constexpr float kDenyDelay = 1.0f;   // the dial lock's fail message to "AccessDeniedInvoke"
constexpr engine::ui::Color kLit{1, 0, 0, 1};
constexpr engine::ui::Color kUnlit{1, 1, 1, 1};

void SetActive(engine::GameObject* o, bool on) {
  if (o && o->activeSelf() != on) o->SetActive(on);
}

// Gives an empty handle when the object or its T component is missing, so callers must test the
// result before use.
template <class T>
engine::Handle<T> FindOn(engine::World& w, const std::string& name, std::string_view who,
                         std::string_view field, const engine::GameObject* near) {
  engine::GameObject* o = interaction::FindSceneObject(w, name, who, field, near);
  if (!o) return {};
  T* c = o->GetComponent<T>();
  if (!c)
    engine::LogWarning(std::string(who) + ": '" + name + "' has no component for " +
                       std::string(field) + "; left unset");
  return c;
}

}  // namespace

// ----------------------------------------------------------------------------- base

void LockSystemCallBack::Awake() {
  // Delayed calls name their method by string, so both must be registered before any Invoke; the
  // derived Awakes therefore call this one first.
  RegisterMethod("AccessGrantedInvoke", &LockSystemCallBack::AccessGrantedInvoke);
  RegisterMethod("AccessDeniedInvoke", &LockSystemCallBack::AccessDeniedInvoke);
  engine::World& w = world();
  auto resolve = [&](const std::vector<std::string>& in,
                     std::vector<engine::Handle<engine::GameObject>>& out, const char* field) {
    // Handles already set win over the layout's names. A name that finds nothing is left out, as
    // neither list is read by position.
    if (!out.empty()) return;
    for (const std::string& n : in)
      if (engine::GameObject* o = interaction::FindSceneObject(w, n, "LockSystemCallBack", field))
        out.push_back(o);
  };
  resolve(unlockObjectNames, unlockObjects, "unlockObjects");
  resolve(lockedObjectNames, lockedObjects, "lockedObjects");
}

void LockSystemCallBack::AccessGrantedInvoke() {
  // The keypad may schedule its grant again on reopening; this keeps the event, the objects and
  // the objective to one delivery. The flag is set before the listeners run, so one that calls
  // back in here returns at once.
  if (grantDelivered_) return;
  grantDelivered_ = true;
  onAccessGranted.Invoke();
  for (auto& o : unlockObjects)
    SetActive(o.Get(), true);
  for (auto& o : lockedObjects)
    SetActive(o.Get(), false);
  if (completesObjective) interaction::ReportObjective(gameObject().name());
}

void LockSystemCallBack::AccessDeniedInvoke() {
  onAccessDenied.Invoke();
}

void LockSystemCallBack::PlayOnce(engine::AudioSource* source,
                                  const std::shared_ptr<const engine::AudioClip>& clip) {
  if (source && clip) source->PlayOneShot(clip);
}

std::shared_ptr<const engine::AudioClip> LockSystemCallBack::LoadClip(const std::string& path,
                                                                      std::string_view who) {
  // No path gives null without a log line, unlike a path that fails to load.
  if (path.empty()) return nullptr;
  auto clip = engine::AudioClip::Load(path);
  if (!clip)
    engine::LogWarning(std::string(who) + ": no sound '" + path + "'; the lock stays silent there");
  return clip;
}

// ----------------------------------------------------------------------------- buttons

void KeyButtonBase::Awake() {
  // The object's name is both label and input: one called "7" types 7, and one called "Enter"
  // submits the keypad.
  value = gameObject().name();
  button = GetComponent<engine::ui::Button>();
  if (!button)
    engine::LogWarning("KeyButtonBase '" + value +
                       "': no UI button on the object; it takes no clicks");
  if (auto* label = gameObject().GetComponentInChildren<engine::ui::Text>(true))
    label->text = value;
}

void KeyButtonBase::Start() {
  engine::ui::Button* b = button.Get();
  if (!b) return;
  // Drops earlier listeners, so one click sends the value once. The new listener holds a handle
  // instead of `this` and does nothing once the component is gone.
  b->onClick.Clear();
  engine::Handle<KeyButtonBase> self(this);
  clickToken_ = b->onClick.Subscribe([self] {
    if (KeyButtonBase* k = self.Get()) k->OnButtonClick();
  });
}

void KeyButtonBase::OnButtonClick() {
  OnClickInputEvent.Invoke(value);
}

namespace {

// Attaches the lock's AddInput to a button exactly once; the lock by name or the nearest above.
template <class Lock>
void AttachLock(KeyButtonBase& b, engine::Handle<Lock>& lock, const std::string& lockName,
                engine::SubscriptionId& token, const char* who) {
  // A handle set beforehand wins, then the layout's name; the search through the parents also
  // serves when the name finds no such lock.
  if (!lock && !lockName.empty()) lock = FindOn<Lock>(b.world(), lockName, who, "lock", nullptr);
  if (!lock) lock = b.GetComponentInParent<Lock>();
  if (!lock) {
    engine::LogWarning(std::string(who) + " '" + b.value + "': no lock to send its value to");
    return;
  }
  // If this runs again, a second subscription would send each digit twice.
  if (token) b.OnClickInputEvent.Unsubscribe(token);
  engine::Handle<Lock> target = lock;
  // The lock is checked at each press, so a destroyed, inactive or disabled lock gets no input
  // although the button stays subscribed.
  token = b.OnClickInputEvent.Subscribe([target](const std::string& v) {
    if (Lock* l = target.Get(); l && l->isActiveAndEnabled()) l->AddInput(v);
  });
}

}  // namespace

void KeypadButton::Start() {
  KeyButtonBase::Start();
  AttachLock(*this, keypad, keypadName, inputToken_, "KeypadButton");
}

void DialButton::Start() {
  KeyButtonBase::Start();
  AttachLock(*this, lockDialSequence, lockName, inputToken_, "DialButton");
}

// ----------------------------------------------------------------------------- keypad

void Keypad::Awake() {
  LockSystemCallBack::Awake();
  engine::World& w = world();
  if (!headerImage && !names.headerImage.empty())
    headerImage =
        FindOn<engine::ui::Image>(w, names.headerImage, "Keypad", "headerImage", &gameObject());
  if (!keypadDisplayText && !names.keypadDisplayText.empty())
    keypadDisplayText = FindOn<engine::ui::Text>(w, names.keypadDisplayText, "Keypad",
                                                 "keypadDisplayText", &gameObject());
  if (!audioSource) audioSource = GetComponent<engine::AudioSource>();
  if (!buttonClickedSfx) buttonClickedSfx = LoadClip(names.buttonClickedSfx, "Keypad");
  if (!accessDeniedSfx) accessDeniedSfx = LoadClip(names.accessDeniedSfx, "Keypad");
  if (!accessGrantedSfx) accessGrantedSfx = LoadClip(names.accessGrantedSfx, "Keypad");
  if (keypadCombo < 0) {
    engine::LogError("Keypad '" + gameObject().name() + "': keypadCombo " +
                     std::to_string(keypadCombo) + " is negative; using " +
                     std::to_string(kDefaultCombo));
    keypadCombo = kDefaultCombo;
  }
  // Entry stops at kMaxInput characters, so a longer combo could never match: 1234567890 has ten
  // digits and gives way to 40917.
  if (std::to_string(keypadCombo).size() > kMaxInput) {
    engine::LogError("Keypad '" + gameObject().name() + "': keypadCombo " +
                     std::to_string(keypadCombo) + " is longer than " + std::to_string(kMaxInput) +
                     " digits and cannot be typed; using " + std::to_string(kDefaultCombo));
    keypadCombo = kDefaultCombo;
  }
}

void Keypad::OnEnable() {
  // A result routine stopped by a closed panel leaves nothing showing any more.
  displayingResult = false;
  // A denied code closes the panel with its fail message still showing; the entry and the text are
  // reset here on the next opening.
  currentInput.clear();
  Show("");
  SetHeader(screenNormalColor);
  if (engine::AudioSource* s = audioSource.Get(); s && s->clip) s->Play();
  // A grant whose delivery was cut off by a closed panel is delivered now.
  if (accessWasGranted && !GrantDelivered()) Invoke("AccessGrantedInvoke", kGrantDelay);
}

// The click sounds even for a press that is then ignored. An accepted code ends input for good, a
// denied one blocks it only while its result shows.
void Keypad::AddInput(const std::string& input) {
  PlayOnce(audioSource.Get(), buttonClickedSfx);
  if (displayingResult || accessWasGranted) return;
  if (input == "Enter") {
    CheckCombo();
    return;
  }
  // Enter is handled before this limit, so a full entry can still be submitted.
  if (currentInput.size() >= kMaxInput) return;
  currentInput += input;
  Show(currentInput);
}

// Compares numbers, not text: "0040917" reads as 40917 and matches the default combo. The whole
// entry must parse; "12a" stops at the a, is logged and stays as typed.
void Keypad::CheckCombo() {
  int64_t number = 0;
  const char* first = currentInput.data();
  const char* last = first + currentInput.size();
  auto [end, ec] = std::from_chars(first, last, number);
  if (currentInput.empty() || ec != std::errc() || end != last) {
    engine::LogWarning("Couldn'timeToDeactiveSound process input for some reason..");
    return;
  }
  if (displayingResult) return;
  StartCoroutine(ShowResult(number == keypadCombo));
}

// Holds the outcome for displayResultTime seconds. A grant then leaves its message and header
// colour in place; a denial resets the entry and closes the keypad's grandparent object.
engine::Routine Keypad::ShowResult(bool granted) {
  displayingResult = true;
  if (granted)
    AccessGranted();
  else
    AccessDenied();
  co_await engine::WaitForSeconds{displayResultTime};
  displayingResult = false;
  if (granted) co_return;
  currentInput.clear();
  SetHeader(screenNormalColor);
  engine::Transform* p = transform().parent();
  engine::Transform* panel = p ? p->parent() : nullptr;
  if (!panel) {
    engine::LogWarning("Keypad '" + gameObject().name() +
                       "': no panel two levels above to close after a denied code");
    Show("");
    co_return;
  }
  panel->gameObject().SetActive(false);  // last: it disables this keypad too
}

void Keypad::AccessGranted() {
  // Remembered apart from the delivery, which comes a second later: if the panel closes in
  // between, OnEnable sees a grant without delivery and schedules it again.
  accessWasGranted = true;
  Show(successMessageText);
  PlayOnce(audioSource.Get(), accessGrantedSfx);
  SetHeader(screenGrantedColor);
  Invoke("AccessGrantedInvoke", kGrantDelay);
}

// The denied event fires at once here, while the dial lock waits kDenyDelay.
void Keypad::AccessDenied() {
  Show(failMessageText);
  PlayOnce(audioSource.Get(), accessDeniedSfx);
  SetHeader(screenDeniedColor);
  AccessDeniedInvoke();
}

void Keypad::SetHeader(const engine::ui::Color& c) {
  if (engine::ui::Image* img = headerImage.Get()) {
    // Scales alpha as well: at the default 2.5 the normal colour 0.98, 0.5, 0.032, 1 becomes 2.45,
    // 1.25, 0.08, 2.5.
    const float k = screenIntensity;
    img->color = {c.r * k, c.g * k, c.b * k, c.a * k};
  }
}

void Keypad::Show(const std::string& text) {
  if (engine::ui::Text* t = keypadDisplayText.Get()) t->text = text;
}

// ----------------------------------------------------------------------------- dial lock

void LockDialSequence::Awake() {
  LockSystemCallBack::Awake();
  RegisterMethod("InitializeThePattern", &LockDialSequence::InitializeThePattern);
  engine::World& w = world();
  const engine::GameObject* near = &gameObject();
  if (!dailKeyUI.keypadDisplayImage && !names.keypadDisplayImage.empty())
    dailKeyUI.keypadDisplayImage = FindOn<engine::ui::Image>(
        w, names.keypadDisplayImage, "LockDialSequence", "keypadDisplayImage", near);
  if (!dailKeyUI.keypadDisplayText && !names.keypadDisplayText.empty())
    dailKeyUI.keypadDisplayText = FindOn<engine::ui::Text>(
        w, names.keypadDisplayText, "LockDialSequence", "keypadDisplayText", near);
  // The position in this list is the digit, so a button that is not found still takes its slot as
  // an empty handle. Leaving it out would shift the later digits onto wrong buttons.
  if (dailKeyUI.dialButtons.empty())
    for (const std::string& n : names.dialButtons)
      dailKeyUI.dialButtons.push_back(
          FindOn<engine::ui::Button>(w, n, "LockDialSequence", "dialButtons", near));
  if (!dailAudio.dialAudio) dailAudio.dialAudio = LoadClip(names.dialAudio, "LockDialSequence");
  if (!dailAudio.successAudio)
    dailAudio.successAudio = LoadClip(names.successAudio, "LockDialSequence");
  if (!dailAudio.failAudio) dailAudio.failAudio = LoadClip(names.failAudio, "LockDialSequence");
  // Must follow the button lookup, because it compares digits with the number of dial buttons.
  DropBadSequences();
  if (totalRounds < 0) {
    engine::LogError("LockDialSequence '" + gameObject().name() + "': totalRounds " +
                     std::to_string(totalRounds) + " is negative; using 0");
    totalRounds = 0;
  }
}

void LockDialSequence::DropBadSequences() {
  const std::string who = "LockDialSequence '" + gameObject().name() + "'";
  // Erasing moves the next sequence into slot i, so i advances only past a kept one. What remains
  // is non-empty and all digits, which PlayPattern relies on for c - '0'.
  for (size_t i = 0; i < dailSequenceList.size();) {
    const std::string& s = dailSequenceList[i];
    const bool digits =
        !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
      ++i;
      continue;
    }
    engine::LogError(who + ": sequence " + std::to_string(i + 1) + " \"" + s +
                     "\" is not a string of digits 0-9; skipped");
    dailSequenceList.erase(dailSequenceList.begin() + static_cast<std::ptrdiff_t>(i));
  }
  if (dailSequenceList.empty()) engine::LogError(who + ": no sequences; the lock never opens");
  const int buttons = static_cast<int>(dailKeyUI.dialButtons.size());
  // Only warns, and stops at the first digit without a slot: with nine buttons, slots 0 to 8, a
  // '9' is reported. The sequence stays in the list.
  for (const std::string& s : dailSequenceList)
    for (char c : s)
      if (c - '0' >= buttons) {
        engine::LogWarning(who + ": digit " + std::string(1, c) + " has no dial button");
        return;
      }
}

void LockDialSequence::OnEnable() {
  // InitializeThePattern steps forward before it reads the list, so -1 leads to the first
  // sequence. Reopening starts over with all retries restored.
  currentIndex = -1;
  currentRound = 0;
  playing_ = false;
  Show("Watch The Sequence, then Repeat it.");
  if (engine::ui::Image* img = dailKeyUI.keypadDisplayImage.Get())
    img->color = dailKeyUI.normalColor;
  isSequenceMatched = false;
  if (!audioSource) audioSource = GetComponent<engine::AudioSource>();
  Invoke("InitializeThePattern", 1);
}

void LockDialSequence::OnDisable() {
  // Keeps a pattern start still queued by OnEnable from running on a closed lock.
  CancelInvoke();
  // A button left lit by a stopped pattern goes back to white.
  for (int d = 0; d < static_cast<int>(dailKeyUI.dialButtons.size()); ++d)
    SetButtonColor(d, kUnlit);
  playing_ = false;
}

void LockDialSequence::InitializeThePattern() {
  // Cleared before the end check, so AddInput ignores presses when no sequence is left to play.
  currentSequence.clear();
  compareString.clear();
  // The signed cast turns an empty list into -1, so the starting index stops here too. With three
  // sequences the index goes 0, 1, 2 and then stays.
  if (currentIndex >= static_cast<int>(dailSequenceList.size()) - 1) return;
  ++currentIndex;
  currentSequence = dailSequenceList[static_cast<size_t>(currentIndex)];
  StartCoroutine(PlayPattern());
}

engine::Routine LockDialSequence::PlayPattern() {
  // Set before the first wait: the buttons are switched off only a second later, and presses until
  // then must not count.
  playing_ = true;
  co_await engine::WaitForSeconds{1};
  Show(roundMessageText + std::to_string(currentIndex + 1));
  SetButtons(false);
  co_await engine::WaitForSeconds{1};
  // The loop spans several waits, so it walks its own copy, which stays whole if
  // InitializeThePattern changes currentSequence. At the default speed "305" lights for 1.5 s in
  // all.
  const std::string sequence = currentSequence;
  for (char c : sequence) {
    PlayDial(c);
    SetButtonColor(c - '0', kLit);
    co_await engine::WaitForSeconds{dialSequenceSpeed};
    SetButtonColor(c - '0', kUnlit);
  }
  Show("Enter the sequence.");
  SetButtons(true);
  playing_ = false;
}

void LockDialSequence::AddInput(const std::string& value) {
  if (value.size() != 1 || value[0] < '0' || value[0] > '9') {
    engine::LogWarning("LockDialSequence '" + gameObject().name() + "': input \"" + value +
                       "\" is not a digit; ignored");
    return;
  }
  // The tone answers any valid digit; the checks below decide only whether it counts.
  PlayDial(value[0]);
  if (playing_ || currentSequence.empty()) return;
  // A full entry takes no more, which keeps Compare from being started twice. Digits are not
  // judged singly: for "305", typing 3, 1, 5 fails only after the 5.
  if (compareString.size() >= currentSequence.size()) return;
  compareString += value;
  Show(compareString);
  if (compareString.size() == currentSequence.size()) {
    isSequenceMatched = compareString == currentSequence;
    StartCoroutine(Compare());
  }
}

// After a pause, a match leads to the next sequence or, on the last one, to the grant; a miss
// replays the sequence while retries remain and is denied after that.
engine::Routine LockDialSequence::Compare() {
  co_await engine::WaitForSeconds{1};
  SetButtons(false);
  const bool last = currentIndex >= static_cast<int>(dailSequenceList.size()) - 1;
  if (isSequenceMatched && !last) {
    InitializeThePattern();
  } else if (isSequenceMatched) {
    // From the last digit to the delivered grant takes about four seconds: one above, this one,
    // one after the message, and kGrantDelay.
    co_await engine::WaitForSeconds{1};
    if (engine::ui::Image* img = dailKeyUI.keypadDisplayImage.Get())
      img->color = dailKeyUI.successColor;
    Show(successMessageText);
    isAccessGuarenteed = true;
    co_await engine::WaitForSeconds{1};
    AccessGranted();
  } else if (currentRound < totalRounds) {
    // Retries are shared by the whole list and a match does not restore them. With the default 5,
    // five misses replay and the sixth is denied.
    ++currentRound;
    Show("Try again sequence: " + std::to_string(currentIndex + 1));
    // InitializeThePattern steps forward again, so index 2 goes to 1 and back to 2, replaying the
    // same sequence.
    --currentIndex;
    InitializeThePattern();
  } else {
    co_await engine::WaitForSeconds{1};
    if (engine::ui::Image* img = dailKeyUI.keypadDisplayImage.Get())
      img->color = dailKeyUI.failColor;
    Show(failMessageText);
    co_await engine::WaitForSeconds{1};
    // Starts no new pattern: the buttons stay off and the entry stays full until one is started,
    // as OnEnable does.
    AccessDenied();
  }
}

void LockDialSequence::AccessGranted() {
  PlayAudio(dailAudio.successAudio);
  Invoke("AccessGrantedInvoke", kGrantDelay);
}

void LockDialSequence::AccessDenied() {
  PlayAudio(dailAudio.failAudio);
  Invoke("AccessDeniedInvoke", kDenyDelay);
}

void LockDialSequence::PlayDial(char digit) {
  engine::AudioSource* s = audioSource.Get();
  if (!s || !dailAudio.dialAudio) return;
  // Each digit has its own pitch: 0 plays at 0.8, 4 at 1.0 and 9 at 1.25.
  s->SetPitch(0.8f + 0.05f * static_cast<float>(digit - '0'));
  s->PlayOneShot(dailAudio.dialAudio);
}

// isAudioUse governs only the success and fail sounds, not the dial tones. This replaces the
// source's clip, unlike PlayDial's one-shot.
void LockDialSequence::PlayAudio(const std::shared_ptr<const engine::AudioClip>& clip) {
  if (!dailAudio.isAudioUse) return;
  engine::AudioSource* s = audioSource.Get();
  if (!s || !clip) return;
  s->clip = clip;
  if (s->isPlaying()) s->Stop();
  s->Play();
}

void LockDialSequence::SetButtons(bool on) {
  for (auto& b : dailKeyUI.dialButtons)
    if (engine::ui::Button* button = b.Get()) button->interactable = on;
}

void LockDialSequence::SetButtonColor(int digit, const engine::ui::Color& c) {
  // A digit without a button is skipped here, so the pattern keeps its tone and timing without a
  // light.
  if (digit < 0 || digit >= static_cast<int>(dailKeyUI.dialButtons.size())) return;
  engine::ui::Button* b = dailKeyUI.dialButtons[static_cast<size_t>(digit)].Get();
  if (!b) return;
  if (auto* img = b->gameObject().GetComponent<engine::ui::Image>()) img->color = c;
}

void LockDialSequence::Show(const std::string& text) {
  if (engine::ui::Text* t = dailKeyUI.keypadDisplayText.Get()) t->text = text;
}
