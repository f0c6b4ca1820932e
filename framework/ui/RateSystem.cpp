/*
 * Asks the player for a star rating and, when it is low, for written feedback. RateSystem reuses
 * the live dialog or creates it from the template for the game's orientation; Awake resolves the
 * parts by path and Init binds the controls to them. A rating of 4 or 5 is submitted at once and
 * raises OnGoodRating, while a lower one leads to the feedback panel, where submitting or skipping
 * completes it. The rating and a generated user id are kept in PlayerPrefs, and currentRating
 * carries the choice between the panels.
 */
#include "framework/ui/RateSystem.h"

#include <engine/log.h>
#include <engine/prefab.h>
#include <engine/prefs.h>
#include <engine/resources.h>
#include <engine/world.h>
#include <openssl/rand.h>

#include <array>
#include <cmath>
#include <random>

#include "framework/facades/EventsManager.h"
#include "framework/settings/PLXSettings.h"
#include "framework/ui/NotificationSystem.h"
#include "shared/SharedUtils.h"

namespace VelmarGames::Pellux {
namespace {

using Shared::SharedUtils;

void Info(const std::string& message) {
  SharedUtils::Log(message, SharedUtils::MessageSource::PLX, SharedUtils::MessageTypes::Info);
}

}  // namespace

// ---------------------------------------------------------------- RateSystem

std::string RateSystem::GenerateRandomUserId() {
  // 62 characters, so a byte is reduced modulo 62 to an index: 200 gives 14, which is 'O'. Each of
  // the 32 bytes yields one character.
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, 32> bytes{};
  // Any result but 1 means the bytes were not filled, so they are drawn from random_device
  // instead.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    engine::LogWarning("RateSystem: the cryptographic random source failed; using the system's");
    std::random_device rd;
    for (auto& b : bytes)
      b = static_cast<unsigned char>(rd());
  }
  std::string id;
  id.reserve(bytes.size());
  for (unsigned char b : bytes)
    id.push_back(kAlphabet[b % 62]);
  return id;
}

// Apple is addressed by its AppleID setting, other platforms by the bundle identifier. An unset
// AppleID becomes an empty text and ends in the warning below rather than in a page.
void RateSystem::OpenStorePage() {
  using Shared::Platforms;
  std::string appId;
  switch (PLXSettings::GetPlatform()) {
    case Platforms::Apple:
      appId = PLXSettings::Instance().AppleID.value_or("");
      break;
    case Platforms::UDP:
      return;  // that store has no page to open
    default:
      appId = PLXSettings::GetProjectInfo().BundleIdentifier;
      break;
  }
  if (appId.empty()) {
    engine::LogWarning("RateSystem: the project has no store id for this platform; no page opens");
    return;
  }
  SharedUtils::OpenAppURL(appId);
}

PLX_RateDialog* RateSystem::CreateDialog() {
  engine::World* world = engine::World::Current();
  const std::string path = Shared::GameOrientationPath(kTemplatePath);
  if (!world || !engine::Resources::Exists(path)) {
    SharedUtils::Log("Rating dialog template not found at: " + path,
                     SharedUtils::MessageSource::PLX, SharedUtils::MessageTypes::Error);
    return nullptr;
  }
  // Registration has to precede instantiation, or the dialog component could not be found on the
  // new object.
  if (!engine::ComponentTypes::Has("InputField")) engine::ui::RegisterUiComponentTypes();
  if (!engine::ComponentTypes::Has("PLX_RateDialog"))
    engine::ComponentTypes::Register<PLX_RateDialog>("PLX_RateDialog");
  engine::GameObject* o = engine::InstantiateResource(*world, path);
  auto* dialog = o ? o->GetComponent<PLX_RateDialog>() : nullptr;
  // A duplicate of a live dialog is refused and destroyed too, so callers get either a usable
  // dialog or null.
  if (!dialog || dialog->isDuplicate()) {
    engine::LogError("RateSystem: the template \"" + path +
                     "\" has no PLX_RateDialog; no rating dialog is shown");
    if (o) world->Destroy(o);
    return nullptr;
  }
  dialog->Init();
  return dialog;
}

void RateSystem::ShowRatePopup() {
  if (auto* dialog = PLX_RateDialog::Instance()) {
    dialog->ShowRateDialog();
    return;
  }
  PLX_RateDialog* dialog = CreateDialog();
  if (!dialog) return;
  dialog->ShowRateDialog();
  // A good rating sends the player on to the store page to rate there too.
  OnGoodRating.Clear();
  // Clearing first leaves this as the sole handler, so one good rating opens the page once.
  OnGoodRating.Subscribe([] { OpenStorePage(); });
  Info("Rate Dialogue Loaded");
}

void RateSystem::ShowFeedbackPopup() {
  PLX_RateDialog* dialog = PLX_RateDialog::Instance();
  if (!dialog) {
    dialog = CreateDialog();
    if (!dialog) return;
    Info("Feedback Dialogue Loaded");
  }
  // Opened on its own, with no rating just given, so skipping must not submit one.
  dialog->ShowFeedbackDialog(true);
}

// ---------------------------------------------------------------- PLX_RateDialog

void PLX_RateDialog::Awake() {
  // The base class decides first whether this is a duplicate; a duplicate looks up nothing, since
  // CreateDialog discards it.
  SingletonPersistent::Awake();
  if (isDuplicate()) return;
  Resolve();
}

// Fills the handles from the prefab's paths. A handle that is already set is kept, and a part that
// is not found is logged and left null, which the other methods tolerate.
void PLX_RateDialog::Resolve() {
  auto find = [this](const std::string& path, const char* field) -> engine::GameObject* {
    engine::Transform* t = path.empty() ? nullptr : engine::ui::FindRelative(transform(), path);
    if (!t) {
      engine::LogError("PLX_RateDialog: " + std::string(field) + " '" + path +
                       "' is not found under '" + name() + "'");
      return nullptr;
    }
    return &t->gameObject();
  };
  auto object = [&](engine::Handle<engine::GameObject>& h, const std::string& p, const char* f) {
    if (!h) h = find(p, f);
  };
  auto component = [&]<class T>(engine::Handle<T>& h, const std::string& p, const char* f) {
    if (h) return;
    engine::GameObject* o = find(p, f);
    h = o ? o->GetComponent<T>() : nullptr;
    if (o && !h)
      engine::LogError("PLX_RateDialog: " + std::string(f) + " '" + p + "' lacks its part");
  };
  object(ratingPanel, paths_.ratingPanel, "ratingPanel");
  object(bgPanel, paths_.bgPanel, "bgPanel");
  object(feedbackPanel, paths_.feedbackPanel, "feedbackPanel");
  object(loaderObject, paths_.loaderObject, "loaderObject");
  component(ratingSlider, paths_.ratingSlider, "ratingSlider");
  component(defaultStar, paths_.defaultStar, "defaultStar");
  component(filledStar, paths_.filledStar, "filledStar");
  component(submitratingButton, paths_.submitratingButton, "submitratingButton");
  component(closeRateButton, paths_.closeRateButton, "closeRateButton");
  component(submitFeedbackButton, paths_.submitFeedbackButton, "submitFeedbackButton");
  component(skipFeedbackButton, paths_.skipFeedbackButton, "skipFeedbackButton");
  component(closeFeedbackButton, paths_.closeFeedbackButton, "closeFeedbackButton");
  component(reviewInputField, paths_.reviewInputField, "reviewInputField");
  // A star that is not found is still pushed as a null handle, so the later stars keep the index
  // that ShowStars compares with the rating.
  if (starImages.empty())
    for (const std::string& p : paths_.starImages) {
      engine::Handle<engine::ui::Image> star;
      component(star, p, "starImages");
      starImages.push_back(star);
    }
}

// Needs the handles from Resolve. Each event is cleared before it is subscribed, so running this
// again does not make one click act twice.
void PLX_RateDialog::Init() {
  if (auto* s = ratingSlider.Get()) {
    s->onValueChanged.Clear();
    s->onValueChanged.Subscribe([this](float v) { SetRatingFromSlider(v); });
  }
  auto bind = [this](const engine::Handle<engine::ui::Button>& h, void (PLX_RateDialog::*fn)()) {
    if (auto* b = h.Get()) {
      b->onClick.Clear();
      b->onClick.Subscribe([this, fn] { (this->*fn)(); });
    }
  };
  bind(submitratingButton, &PLX_RateDialog::SubmitRating);
  bind(submitFeedbackButton, &PLX_RateDialog::SubmitFeedbackPressed);
  bind(closeRateButton, &PLX_RateDialog::CloseRateDialog);
  bind(closeFeedbackButton, &PLX_RateDialog::CloseFeedbackDialog);
  bind(skipFeedbackButton, &PLX_RateDialog::SkipFeedback);
  if (auto* field = reviewInputField.Get()) {
    field->onValueChanged.Clear();
    // Feedback can be sent only while there is text; ShowFeedbackDialog starts with the button
    // disabled.
    field->onValueChanged.Subscribe([this](const std::string& text) {
      if (auto* b = submitFeedbackButton.Get()) b->interactable = !text.empty();
    });
  }
  SetRatingFromSlider(ratingSlider ? ratingSlider->value() : 0);
  SetActive(bgPanel, false);
  SetActive(ratingPanel, false);
  SetActive(feedbackPanel, false);
  SetActive(loaderObject, false);
  // The id is made once and saved at once, so later runs read the same one back.
  if (!engine::PlayerPrefs::HasKey(RateSystem::kUserIdKey)) {
    engine::PlayerPrefs::SetString(RateSystem::kUserIdKey, RateSystem::GenerateRandomUserId());
    engine::PlayerPrefs::Save();
  }
  userId = engine::PlayerPrefs::GetString(RateSystem::kUserIdKey);
}

void PLX_RateDialog::SetActive(const engine::Handle<engine::GameObject>& o, bool active) {
  if (auto* g = o.Get()) g->SetActive(active);
}

void PLX_RateDialog::DesignEvent(const char* name) {
  EventsManager::GenericDesignEvent(name);
}

// Turns the slider position into a whole rating from 0 to 5. NaN and infinity count as 0, and
// clamping comes before the cast: 3.6 gives 4, 7 gives 5.
void PLX_RateDialog::SetRatingFromSlider(float value) {
  // nearbyint rounds halves to even in the default rounding mode: 2.5 → 2, 3.5 → 4.
  const float r = std::isfinite(value) ? std::nearbyint(value) : 0.0f;
  currentRating = static_cast<int32_t>(std::clamp(r, 0.0f, 5.0f));
  ShowStars();
}

// Copies the look of the filled or the empty sample onto each star. With a rating of 3, indices 0
// to 2 are filled and the rest empty. Null stars or samples are skipped.
void PLX_RateDialog::ShowStars() {
  const engine::ui::Image* filled = filledStar.Get();
  const engine::ui::Image* empty = defaultStar.Get();
  for (size_t i = 0; i < starImages.size(); ++i) {
    engine::ui::Image* star = starImages[i].Get();
    const engine::ui::Image* look = static_cast<int32_t>(i) < currentRating ? filled : empty;
    if (!star || !look) continue;
    star->sprite = look->sprite;
    star->color = look->color;
  }
}

void PLX_RateDialog::ShowRateDialog() {
  // The stored value is clamped, so an out-of-range preference cannot reach the slider or the
  // stars.
  currentRating = std::clamp(engine::PlayerPrefs::GetInt(RateSystem::kRatingKey, 0), 0, 5);
  if (auto* field = reviewInputField.Get()) field->SetText("");
  // The slider is set without notifying, so its handler does not run and ShowStars has to be
  // called here.
  if (auto* s = ratingSlider.Get()) s->SetValueWithoutNotify(static_cast<float>(currentRating));
  ShowStars();
  SetActive(loaderObject, false);
  SetActive(bgPanel, true);
  SetActive(ratingPanel, true);
  SetActive(feedbackPanel, false);
  DesignEvent("rateus_open");
}

// The flag is kept for SkipFeedback: true means that skipping merely closes the dialog, false that
// a low rating is still waiting to be submitted.
void PLX_RateDialog::ShowFeedbackDialog(bool skip) {
  if (auto* b = submitFeedbackButton.Get()) b->interactable = false;
  SetActive(loaderObject, false);
  SetActive(bgPanel, true);
  SetActive(ratingPanel, false);
  SetActive(feedbackPanel, true);
  skipRating = skip;
  DesignEvent("feedback_open");
}

void PLX_RateDialog::SubmitRating() {
  Info("Current Rating: " + std::to_string(currentRating));
  // 4 and 5 count as good; 0 to 3 go to the feedback panel and are not stored until Submit runs.
  const bool good = currentRating >= 4;
  if (!good) {
    // Closing comes first because it hides the background that both panels share;
    // ShowFeedbackDialog turns it on again.
    CloseRateDialog();
    ShowFeedbackDialog(false);
  } else {
    skipFeedback = true;
    Submit();
  }
  DesignEvent("rateus_submited");
  // Raised last, once the rating is saved and the dialog is closed, because the handler may open
  // the store page.
  if (good) RateSystem::OnGoodRating.Invoke();
}

void PLX_RateDialog::SubmitFeedbackPressed() {
  DesignEvent("feedback_submitted");
  Submit();
}

// The common end of a good rating, a sent feedback and a skipped one. It stores the rating before
// closing the panels.
void PLX_RateDialog::Submit() {
  const size_t reviewLength = reviewInputField ? reviewInputField->text().size() : 0;
  // The review is the player's own words: only its length goes to the log.
  Info("Submitting Rating: " + std::to_string(currentRating) + " Feedback: (" +
       std::to_string(reviewLength) + " bytes)");
  // Runs before CloseFeedbackDialog empties the input field, so the review text is still there
  // while handlers run.
  RateSystem::OnFeedbackSubmitted.Invoke();
  NotificationSystem::ShowToast(
      skipFeedback ? "Thank you for your rating." : "Thank you for your feedback.",
      NotificationType::Info, NotificationPosition::Bottom);
  engine::PlayerPrefs::SetInt(RateSystem::kRatingKey, currentRating);
  engine::PlayerPrefs::Save();
  Info("Feedback submitted successfully");
  // Either panel can lead here, so both are closed; each close also reports its own design event.
  CloseRateDialog();
  CloseFeedbackDialog();
}

void PLX_RateDialog::SkipFeedback() {
  // After a low rating the stars still count without a text: with 0 stored and 2 chosen, 2 is
  // submitted. If the stored rating is already 2, or the dialog was opened for feedback alone, it
  // just closes.
  if (!skipRating && engine::PlayerPrefs::GetInt(RateSystem::kRatingKey, 0) != currentRating) {
    skipFeedback = true;
    Submit();
    return;
  }
  CloseRateDialog();
  CloseFeedbackDialog();
}

void PLX_RateDialog::CloseRateDialog() {
  SetActive(loaderObject, false);
  SetActive(ratingPanel, false);
  SetActive(bgPanel, false);
  DesignEvent("rateus_close");
}

// Empties the field as well, so an abandoned review does not reappear the next time the panel
// opens.
void PLX_RateDialog::CloseFeedbackDialog() {
  SetActive(loaderObject, false);
  SetActive(feedbackPanel, false);
  SetActive(bgPanel, false);
  if (auto* field = reviewInputField.Get()) field->SetText("");
  DesignEvent("feedback_close");
}

}  // namespace VelmarGames::Pellux
