#pragma once
// The change into a guard's uniform: the live body is swapped for one of its prepared police
// bodies when the player walks in.
#include <engine/object.h>
#include <engine/physics.h>

class ChangePlayer : public engine::Component, public engine::ContactReceiver {
 public:
  int index = 0;  // entry of the live body's policeData to change into

  void OnTriggerEnter(engine::Collider& other) override;
  /// The swap itself; once per component, so the new body walking in does not swap again.
  void Change();
  bool Changed() const { return changed_; }

  template <class V>
  void Fields(V& v) {
    v("index", index);
  }

 private:
  bool changed_ = false;
};
