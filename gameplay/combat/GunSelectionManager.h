#pragma once
// The in-level gun shop: one card per gun of the saved weapon list; a locked gun is bought with
// coins, an unlocked one is handed over again.
#include <engine/event.h>
#include <engine/handle.h>
#include <engine/object.h>
#include <engine/ui.h>

#include <string>
#include <vector>

/// One gun's shop card.
struct WeaponAtributes {
  std::string name;
  bool isLocked = true;                                // not read: the saved weapon list decides
  bool isSelected = false;                             // not read
  float powerFill = 0, rangeFill = 0, damageFill = 0;  // 0..1
  float reloadTime = 0;                                // seconds
  std::string gunImage;                                // sprite resource path
  int price = 0;                                       // coins
  engine::Handle<engine::GameObject> SelectedOverLay, UnSlectedOverlay, LockOverLay;

  // Overlays by object name in layouts.
  std::string SelectedOverLayName, UnSlectedOverlayName, LockOverLayName;
  template <class V>
  void Fields(V& v) {
    v("name", name);
    v("isLocked", isLocked);
    v("isSelected", isSelected);
    v("powerFill", powerFill);
    v("rangeFill", rangeFill);
    v("damageFill", damageFill);
    v("reloadTime", reloadTime);
    v("gunImage", gunImage);
    v("price", price);
    v("SelectedOverLay", SelectedOverLayName);
    v("UnSlectedOverlay", UnSlectedOverlayName);
    v("LockOverLay", LockOverLayName);
  }
};

class GunSelectionManager : public engine::Component {
 public:
  std::vector<WeaponAtributes> Atributes;  // in the order of the saved weapon list
  engine::Handle<engine::ui::Text> gunNameText;
  engine::Handle<engine::ui::Image> powerFillSlider, rangeFillSlider, damageFillSlider,
      reloadFillSlider;
  engine::Handle<engine::ui::Text> reloadText, powerText, rangeText, damageText;
  engine::Handle<engine::ui::Image> gunImage;
  engine::Handle<engine::ui::Button> nextButton, previousButton, selectButton;
  int currentIndex = 0;

  void SelectGun();
  void ShowNextGun();
  void ShowPreviousGun();
  /// Shows card `i`; ignored outside the saved weapon list.
  void ShowGun(int i);

  void Start() override;
  void OnDestroy() override;

  /// Names of the shop's UI objects, as scene layouts give them; resolved at start where the
  /// reference is still unset.
  struct LayoutReferences {
    std::string gunNameText, powerFillSlider, rangeFillSlider, damageFillSlider, reloadText,
        gunImage, nextButton, previousButton, selectButton;
  };
  LayoutReferences layoutReferences;

  template <class V>
  void Fields(V& v) {
    auto& r = layoutReferences;
    v("Atributes", Atributes);
    v("gunNameText", r.gunNameText);
    v("powerFillSlider", r.powerFillSlider);
    v("rangeFillSlider", r.rangeFillSlider);
    v("damageFillSlider", r.damageFillSlider);
    v("reloadText", r.reloadText);
    v("gunImage", r.gunImage);
    v("nextButton", r.nextButton);
    v("previousButton", r.previousButton);
    v("selectButton", r.selectButton);
    v("currentIndex", currentIndex);
  }

 private:
  void ResolveLayoutReferences();
  int GunCount() const;
  /// Gun i of the live body, added to its inventory; false (with a log line) when missing.
  bool HandGunToPlayer(int i);
  void Subscribe(const engine::Handle<engine::ui::Button>& button,
                 void (GunSelectionManager::*fn)());

  struct Listener {
    engine::Handle<engine::ui::Button> button;
    engine::SubscriptionId id = 0;
  };
  std::vector<Listener> listeners_;
};
