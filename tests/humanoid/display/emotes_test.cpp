// Emotes: the emote layer fades in while an emote runs and out after it; one emote at a time,
// none with a gun drawn, and a bad index plays nothing.
#include <engine/log.h>
#include <engine/prefab.h>

#include "display_fixture.h"
#include "humanoid/player/DisplayComponents.h"
#include "humanoid/player/HumanoidEmotes.h"

namespace humanoidtest {
namespace {

// Both entries carry id 7 while the tests play them as 0 and 1, so an emote is picked by its place
// in the list. Emote Talk lasts two seconds and Emote Scan one, and the timings below rest on
// those lengths.
class EmotesTest : public DisplayYardTest {
 protected:
  EmotesTest() {
    emotes = parts.root->AddComponent<HumanoidEmotes>();
    emotes->animationList = {{7, "Emote Talk", 2.0f}, {7, "Emote Scan", 1.0f}};
    world.Step(1);
  }
  // Asks the emote layer alone, by state name; with no emote played that layer sits in "Empty".
  bool LayerPlays(const char* state) {
    return anim().GetCurrentAnimatorStateInfo(HumanoidEmotes::kEmoteLayer).IsName(state);
  }
  float LayerWeight() { return anim().GetLayerWeight(HumanoidEmotes::kEmoteLayer); }

  HumanoidEmotes* emotes = nullptr;
};

// Both entries arrive with id 4 and leave as 0 and 1, so duplicate ids in a layout do no harm.
TEST_F(EmotesTest, ALayoutsIdsAreReplacedByTheListOrder) {
  RegisterDisplayComponentTypes();
  engine::GameObject* o = engine::Instantiate(world, engine::json::Json::parse(R"({
    "name": "Emoter",
    "components": [{"type": "HumanoidEmotes", "animationList": [
      {"id": 4, "name": "Emote Talk", "animLength": 2}, {"id": 4, "name": "Emote Scan"}]}]})"));
  ASSERT_NE(o, nullptr);
  auto* loaded = o->GetComponent<HumanoidEmotes>();
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->animationList.size(), 2u);
  EXPECT_EQ(loaded->animationList[0].id, 0);
  EXPECT_EQ(loaded->animationList[1].id, 1);
  EXPECT_EQ(loaded->animationList[1].name, "Emote Scan");
}

TEST_F(EmotesTest, LayerBlendsInDuringTheEmoteAndOutAfterIt) {
  emotes->PlayEmote(0);
  world.Step(1);
  EXPECT_TRUE(LayerPlays("Emote Talk"));
  EXPECT_TRUE(emotes->isEmoting);

  Run(0.25f);
  const float early = LayerWeight();
  EXPECT_GT(early, 0.1f);
  EXPECT_LT(early, 0.9f) << "the layer fades in rather than jumping";
  // About 1.75 s into the two-second emote, so the weight has reached its full value and the emote
  // is still running.
  Run(1.5f);
  EXPECT_NEAR(LayerWeight(), HumanoidEmotes::kEmoteWeight, 0.05f);
  EXPECT_TRUE(emotes->isEmoting);

  // Now about 2.25 s in: the emote has ended only a quarter of a second ago, so the weight is
  // caught between full and zero.
  Run(0.5f);  // past the two seconds
  EXPECT_FALSE(emotes->isEmoting);
  const float fading = LayerWeight();
  EXPECT_LT(fading, HumanoidEmotes::kEmoteWeight);
  EXPECT_GT(fading, 0.05f) << "the layer fades out rather than dropping";
  Run(3);
  EXPECT_NEAR(LayerWeight(), 0, 0.01f);
}

TEST_F(EmotesTest, OneEmoteAtATime) {
  emotes->PlayEmote(0);
  Run(1);
  emotes->PlayEmote(1);
  world.Step(1);
  EXPECT_TRUE(LayerPlays("Emote Talk")) << "a second key while one plays is ignored";
  // Together with the first second this passes the two seconds of Emote Talk, so the same call is
  // now accepted.
  Run(1.1f);
  emotes->PlayEmote(1);
  world.Step(1);
  EXPECT_TRUE(LayerPlays("Emote Scan"));
}

TEST_F(EmotesTest, ADrawnGunBlocksNewEmotesButNotTheRunningOne) {
  emotes->PlayEmote(1);
  world.Step(1);
  // Set only once the emote is running: at 0.5 s the one-second emote must still play, and at 1.5
  // s it has ended by itself and the gun refuses the next.
  core->equippedWeapon = true;
  Run(0.5f);
  EXPECT_TRUE(emotes->isEmoting);
  EXPECT_TRUE(LayerPlays("Emote Scan"));
  Run(1);
  EXPECT_FALSE(emotes->isEmoting);
  EXPECT_FALSE(emotes->CanPlayEmote());
  emotes->PlayEmote(0);
  world.Step(1);
  EXPECT_FALSE(emotes->isEmoting);
  EXPECT_FALSE(LayerPlays("Emote Talk"));
}

TEST_F(EmotesTest, AnIndexOutsideTheListLogsAndPlaysNothing) {
  // Valid indices are 0 and 1, so these are one below, the first past the end and one far out.
  for (int id : {-1, 2, 1000}) {
    SCOPED_TRACE(id);
    engine::LogCapture log;
    emotes->PlayEmote(id);
    world.Step(1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "emote index " + std::to_string(id)));
    EXPECT_FALSE(emotes->isEmoting);
    EXPECT_TRUE(LayerPlays("Empty"));
  }
}

}  // namespace
}  // namespace humanoidtest
