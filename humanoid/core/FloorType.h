#pragma once
// The kind of floor an object is, for the footstep sounds.
#include <engine/object.h>

#include <cstdint>

namespace Zerezevo_Zezezo::Core {

class FloorType : public engine::Component {
 public:
  enum class Types : int32_t {
    Default = 0,
    Dirt = 1,
    Grass = 2,
    Wood = 3,
    Stone = 4,
    Metal = 5,
    Snow = 6,
    Water = 7
  };
  Types type = Types::Default;

  // "type" names the component in a layout entry, so the field goes by another key there.
  template <class V>
  void Fields(V& v) {
    v("floorType", type);
  }
};

}  // namespace Zerezevo_Zezezo::Core
