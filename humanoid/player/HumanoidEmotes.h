#pragma once
// Emotes: an animator state played on the animator's second layer, which fades in while the
// emote runs and back out after it.
#include <engine/handle.h>
#include <engine/object.h>

#include <string>
#include <vector>

namespace Zerezevo_Zezezo::Player {

class HumanoidCore;

struct EmoteAnimation {
  int id = 0;            // its index in the list (Reseed keeps it so)
  std::string name;      // the animator state to play
  float animLength = 0;  // seconds
  template <class V>
  void Fields(V& v) {
    v("id", id);
    v("name", name);
    v("animLength", animLength);
  }
};

class HumanoidEmotes : public engine::Component {
 public:
  static constexpr int kEmoteLayer = 1;
  static constexpr float kEmoteWeight = 0.9f;

  engine::Handle<HumanoidCore> humanoidCore;  // same object, found before the first frame
  std::vector<EmoteAnimation> animationList;
  bool isEmoting = false;
  float emoteLastPlayed = 0;  // game time when the running emote ends
  float blendLayer = 0;       // target weight of the emote layer
  float currentBlend = 0;     // its weight now

  /// False while an emote runs or while a gun is drawn.
  bool CanPlayEmote() const;
  /// Plays `animationList[id]`; an index outside the list logs a warning and plays nothing.
  virtual void PlayEmote(int id);
  /// Every emote's id := its list index.
  void Reseed();

  template <class V>
  void Fields(V& v) {
    v("animationList", animationList);
  }

  void Awake() override { Reseed(); }
  void OnEnable() override { Reseed(); }
  void OnDisable() override { Reseed(); }
  void Start() override;
  void Update() override;
};

}  // namespace Zerezevo_Zezezo::Player
