#pragma once
// Carries a body along the three key points of a climb: the core fills the points and starts
// it, the climb animation's events step it from point to point, and every physics step eases
// the body toward the point being approached.
#include <engine/handle.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/physics.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Zerezevo_Zezezo::Player {

class TransformPathMaker : public engine::Component {
 public:
  static constexpr int kPointCount = 3;

  bool play = false;
  engine::Handle<engine::GameObject> reference;  // frame of the key points
  engine::Handle<engine::Rigidbody> rb;          // unset: the rigid body on this object
  int state = 0;                                 // the key point being approached
  /// x along the reference's right, z along its forward, y an absolute height.
  std::array<engine::Vec3, kPointCount> points{};
  std::array<float, kPointCount> pointsTime{};  // approach rate of each point, per second
  engine::Vec3 correctPosition{};
  engine::Quat correctRotation{};  // not read

  // Virtual so a test can record what the core asks of the mover.
  virtual bool IsPlaying() const { return play; }
  /// Starts moving toward the current key point; the body turns kinematic meanwhile.
  virtual void Play();
  /// Advances to the next key point; past the last one the climb ends on a free spot.
  void NextState();
  /// Stops, hands the body back to physics and starts over at the first point; a climb that
  /// ends inside geometry ends on the nearest free spot instead.
  virtual void Reset();
  /// The world goal of the current key point.
  void CorrectPosition();
  /// One physics step toward the goal.
  void MoveTo();

  /// True when the body's capsule at `feet` touches nothing but the body itself.
  bool IsFree(const engine::Vec3& feet) const;

  void Start() override;
  void FixedUpdate() override;

  template <class V>
  void Fields(V& v) {
    std::vector<float> flat, times(pointsTime.begin(), pointsTime.end());
    for (const engine::Vec3& p : points)
      flat.insert(flat.end(), {p.x, p.y, p.z});
    v("reference", referencePath);
    v("points", flat);
    v("pointsTime", times);
    ApplyFields(flat, times);
  }

 private:
  void ApplyFields(const std::vector<float>& flat, const std::vector<float>& times);
  /// Moves the body out of whatever it ended inside, toward where the climb came from.
  void SettleOnFreeSpot();
  void WarnOnce(uint32_t bit, const std::string& what);

  std::string referencePath;
  // The frame used when no reference is set: the body's pose when the climb started, so the
  // points do not ride along with the moving body.
  engine::Vec3 frameOrigin_{};
  engine::Quat frameRotation_{};
  engine::Vec3 startPosition_{};  // where the climb began, known to be free
  uint32_t warned_ = 0;
};

}  // namespace Zerezevo_Zezezo::Player
