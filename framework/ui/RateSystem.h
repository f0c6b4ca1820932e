#pragma once
// The rating dialog: one to five stars; below 4 a feedback form follows, 4 or more is accepted at
// once and opens the game's store page. The last rating and a random user id are kept in the
// stored preferences ("Rating", "UserId"); each step sends a design event through
// EventsManager. The review text stays on the device: it is never logged or sent.
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/ui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shared/Singleton.h"

namespace VelmarGames::Pellux {

class RateSystem {
 public:
  /// "{0}" is the game's orientation ("Landscape" or "Portrait").
  static constexpr const char* kTemplatePath = "VelmarGames/Pellux/Templates/Rate-Dialog ({0})";
  static constexpr const char* kUserIdKey = "UserId";
  static constexpr const char* kRatingKey = "Rating";

  static inline engine::Event<> OnGoodRating;
  static inline engine::Event<> OnFeedbackSubmitted;

  static void ShowRatePopup();
  static void ShowFeedbackPopup();
  static void ShowNativeRatePopup() {}
  /// 32 characters of A-Z, a-z, 0-9, from a cryptographic random source.
  static std::string GenerateRandomUserId();
  /// Opens this game's page in the store of the build's platform (the bundle id, or the App
  /// Store id on Apple) through SharedUtils::OpenAppURL. A game without an id opens nothing.
  static void OpenStorePage();

 private:
  static class PLX_RateDialog* CreateDialog();
};

class PLX_RateDialog : public SingletonPersistent<PLX_RateDialog> {
 public:
  engine::Handle<engine::GameObject> ratingPanel, bgPanel, feedbackPanel, loaderObject;
  engine::Handle<engine::ui::Slider> ratingSlider;
  engine::Handle<engine::ui::Image> defaultStar, filledStar;
  std::vector<engine::Handle<engine::ui::Image>> starImages;
  engine::Handle<engine::ui::Button> submitratingButton, closeRateButton, submitFeedbackButton,
      skipFeedbackButton, closeFeedbackButton;
  engine::Handle<engine::ui::InputField> reviewInputField;

  int32_t currentRating = 0;
  std::string userId;
  bool skipFeedback = false;  // once set it stays set for the run
  bool skipRating = false;

  void Init();
  void ShowRateDialog();
  void ShowFeedbackDialog(bool skipRating);
  void SubmitRating();
  void SkipFeedback();
  void CloseRateDialog();
  void CloseFeedbackDialog();
  /// The slider's handler: the value rounded to a whole rating (halves to even), stars shown.
  void SetRatingFromSlider(float value);

  void Awake() override;

  template <class V>
  void Fields(V& v) {
    v("ratingPanel", paths_.ratingPanel);
    v("bgPanel", paths_.bgPanel);
    v("feedbackPanel", paths_.feedbackPanel);
    v("loaderObject", paths_.loaderObject);
    v("ratingSlider", paths_.ratingSlider);
    v("defaultStar", paths_.defaultStar);
    v("filledStar", paths_.filledStar);
    v("starImages", paths_.starImages);
    v("submitratingButton", paths_.submitratingButton);
    v("closeRateButton", paths_.closeRateButton);
    v("submitFeedbackButton", paths_.submitFeedbackButton);
    v("skipFeedbackButton", paths_.skipFeedbackButton);
    v("closeFeedbackButton", paths_.closeFeedbackButton);
    v("reviewInputField", paths_.reviewInputField);
  }

 private:
  struct Paths {
    std::string ratingPanel, bgPanel, feedbackPanel, loaderObject, ratingSlider, defaultStar,
        filledStar, submitratingButton, closeRateButton, submitFeedbackButton, skipFeedbackButton,
        closeFeedbackButton, reviewInputField;
    std::vector<std::string> starImages;
  };
  void Resolve();
  void ShowStars();
  void Submit();
  void SubmitFeedbackPressed();
  static void SetActive(const engine::Handle<engine::GameObject>& o, bool active);
  static void DesignEvent(const char* name);

  Paths paths_;
};

}  // namespace VelmarGames::Pellux
