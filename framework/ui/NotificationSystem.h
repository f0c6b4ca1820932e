#pragma once
// Toasts: a short message at the top or bottom of the screen for a few seconds, coloured by kind.
//
// NotificationSystem::ShowToast is the entry for every scene. The toast is created from the
// "NotificationToast" template on first use and placed under the first canvas of the loaded
// scenes; when that canvas goes with its scene, the next toast finds a canvas again and is
// created anew under it.
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/ui.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/Singleton.h"

namespace VelmarGames::Pellux {

enum class NotificationType : int32_t { Info = 0, Warning = 1, Error = 2 };
enum class NotificationPosition : int32_t { Top = 0, Bottom = 1 };

class NotificationSystem {
 public:
  static constexpr const char* kTemplatePath = "VelmarGames/Pellux/Templates/NotificationToast";

  static void ShowToast(std::string_view message, NotificationType type = NotificationType::Info,
                        NotificationPosition position = NotificationPosition::Bottom);
  /// The canvas toasts are placed on; found again when it is gone.
  static inline engine::Handle<engine::ui::Canvas> _canvas;

 private:
  static engine::ui::Canvas* FindCanvas(engine::World& world);
};

class PLX_NotificationToast : public SingletonPersistent<PLX_NotificationToast> {
 public:
  static constexpr const char* kShowTrigger = "Show";
  static constexpr const char* kHideTrigger = "Hide";
  static constexpr float kFadeSeconds = 0.2f;  // the Show and Hide transitions, real time

  float topMargin = 150;
  float bottomMargin = 100;
  float displayTime = 2;  // seconds of real time
  engine::ui::Color infoColor{0.18f, 0.50f, 0.98f, 0.95f};
  engine::ui::Color warningColor{0.96f, 0.65f, 0.14f, 0.95f};
  engine::ui::Color errorColor{0.82f, 0.10f, 0.12f, 0.95f};
  engine::Handle<engine::ui::Image> notificationPanel;
  engine::Handle<engine::ui::Text> notificationText;
  engine::Handle<engine::ui::RectTransform> rectTransform;
  engine::Handle<engine::ui::CanvasGroup> animator;  // Show and Hide fade it in and out

  /// Caches its image, fader group, rectangle and child label.
  void Init();
  void ShowToast(std::string_view message, NotificationType type, NotificationPosition position);
  /// Between "Show" and "Hide".
  bool isShowing() const { return showing_; }

  template <class V>
  void Fields(V& v) {
    v("topMargin", topMargin);
    v("bottomMargin", bottomMargin);
    v("displayTime", displayTime);
    v("infoColor", infoColor);
    v("warningColor", warningColor);
    v("errorColor", errorColor);
  }

 private:
  void SetTrigger(std::string_view trigger);
  engine::Routine HideAfter(float seconds);
  bool showing_ = false;
};

}  // namespace VelmarGames::Pellux
