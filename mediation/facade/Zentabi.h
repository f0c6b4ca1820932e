#pragma once
// The mediation package's one entry point: a persistent component on the object "Zentabi".
#include "shared/Singleton.h"

namespace VelmarGames::Zentabi {

class Zentabi : public SingletonPersistent<Zentabi> {
 public:
  void Awake() override { SingletonPersistent<Zentabi>::Awake(); }
};

}  // namespace VelmarGames::Zentabi
