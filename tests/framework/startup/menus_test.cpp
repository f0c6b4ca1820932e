// Main menu, level selection and player selection on small hand-built UIs.
#include <engine/application.h>
#include <engine/log.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/menus/PLX_LevelSelection.h"
#include "framework/menus/PLX_MainMenu.h"
#include "framework/menus/PLX_PlayerSelection.h"
#include "framework/save/PLX_SaveSystem.h"
#include "framework/save/SaveData.h"
#include "startup_fixture.h"

namespace startuptest {
namespace {

using VelmarGames::Pellux::PLX_SaveSystem;
using VelmarGames::Pellux::SaveData;
using VelmarGames::Pellux::Controllers::PlayerAttributes;
using VelmarGames::Pellux::Controllers::PLX_LevelSelection;
using VelmarGames::Pellux::Controllers::PLX_MainMenu;
using VelmarGames::Pellux::Controllers::PLX_PlayerSelection;
using ItemPurchaseTypes = VelmarGames::Pellux::Generic::ItemPurchaseTypes;
namespace ui = engine::ui;

/// Progress saved before the scene starts, as a previous run would have left it.
void SaveProgress(int level, int coins) {
  // InitializeGame() creates SaveData::Instance, so it has to run before the fields are set; the
  // write at the end puts them on disk for the controller under test.
  PLX_GameManager::Instance().InitializeGame();
  SaveData::Instance->Level = level;
  SaveData::Instance->Coins = coins;
  PLX_SaveSystem::SaveProgress();
}

// ---------------------------------------------------------------- level selection

class LevelSelectionTest : public StartupTest {
 protected:
  // Builds the panel that set-up expects: each button has its label as child 0 and its lock as
  // child 1, an order Open() relies on. The controller's object stays inactive until its
  // references are filled in, because set-up runs on activation and would otherwise see null
  // pointers.
  PLX_LevelSelection* Build(int buttons) {
    engine::GameObject* panel = world.CreateObject("LevelsPanel");
    for (int i = 0; i < buttons; ++i) {
      engine::GameObject* b = world.CreateObject("Level", panel);
      b->AddComponent<ui::RectTransform>();
      b->AddComponent<ui::Button>();
      world.CreateObject("Label", b)->AddComponent<ui::Text>();
      world.CreateObject("Lock", b)->SetActive(false);
    }
    highlight = world.CreateObject("HighlightState");
    highlight->AddComponent<ui::RectTransform>();
    engine::GameObject* o = world.CreateObject("LevelSelection");
    o->SetActive(false);
    auto* s = o->AddComponent<PLX_LevelSelection>();
    s->LevelsPanel = panel;
    s->HighlightState = highlight;
    s->HighlightOffset = 6;
    o->SetActive(true);
    return s;
  }
  // A level counts as open when its lock, child 1, is switched off; i is zero-based, so i = 2 is
  // level 3.
  static bool Open(const PLX_LevelSelection& s, size_t i) {
    return !s.LevelButtons[i]->gameObject().transform().GetChild(1)->gameObject().activeSelf();
  }
  engine::GameObject* highlight = nullptr;
};

TEST_F(LevelSelectionTest, ButtonsOpenUpToTheSavedLevelAndTheDefaultIsBoundsChecked) {
  struct Case {
    const char* name;
    bool lockLevels;
    int savedLevel;
    int playable;
    int buttons;
    int selected;  // the session's CurrentLevel after set-up
    int open;      // buttons 1..open are open, the rest show their lock
  };
  // With levels locked, the saved level is limited by both the playable levels and the buttons: 3
  // stays 3, 12 becomes 10, and 9 with five buttons becomes 5. A saved 0 opens no button, although
  // the selection still falls back to level 1. With locking off, all ten open and level 1 is
  // selected despite the saved 3.
  const Case cases[] = {
      {"locked, level 3 of 10", true, 3, 10, 10, 3, 3},
      {"saved level past the last playable", true, 12, 10, 10, 10, 10},
      {"levels not locked", false, 3, 10, 10, 1, 10},
      {"saved level below 1", true, 0, 10, 10, 1, 0},
      {"fewer buttons than levels", true, 9, 10, 5, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PLXSettings s = TestSettings();
    s.LockLevels = c.lockLevels;
    s.PlayableLevels = c.playable;
    NewCase(s);
    SaveProgress(c.savedLevel, 0);
    PLX_LevelSelection* sel = Build(c.buttons);
    ASSERT_EQ(sel->LevelButtons.size(), static_cast<size_t>(c.buttons));
    EXPECT_EQ(PLX_GameManager::Instance().CurrentLevel, c.selected);
    for (int i = 0; i < c.buttons; ++i) {
      SCOPED_TRACE(i + 1);
      const bool open = i < c.open;
      // Build() names all buttons "Level", so the numbers come from set-up and start at 1.
      EXPECT_EQ(sel->LevelButtons[i]->gameObject().name(), std::to_string(i + 1));
      EXPECT_EQ(Open(*sel, static_cast<size_t>(i)), open);
      if (!open) {
        EXPECT_FALSE(sel->LevelButtons[i]->interactable);
      }
    }
    // With saved level 0, level 1 is selected while no button is open, so the highlight is left
    // unchecked there. The test for c.selected >= 1 also keeps the index below from going under 0.
    if (c.open >= c.selected && c.selected >= 1) {
      EXPECT_TRUE(highlight->activeSelf());
      EXPECT_EQ(highlight->transform().parent(),
                &sel->LevelButtons[c.selected - 1]->gameObject().transform());
    }
  }
}

TEST_F(LevelSelectionTest, ClickingALevelSelectsItAndNextLeavesOnce) {
  SaveProgress(5, 0);
  PLX_LevelSelection* sel = Build(10);
  // Without the loading screen the target scene itself gets loaded, which is why the list below
  // holds PlayerSelection.
  sel->EnableLoadingScreen = false;
  EXPECT_FALSE(sel->LevelButtons[5]->Click());  // level 6 is not reached yet
  EXPECT_TRUE(sel->LevelButtons[1]->Click());
  EXPECT_EQ(PLX_GameManager::Instance().CurrentLevel, 2);
  sel->NextButton();
  // The second press comes before the load has run and must not queue another one.
  sel->NextButton();
  StepSeconds(0.1);
  EXPECT_EQ(loaded, std::vector<std::string>{"PlayerSelection"});
  EXPECT_EQ(PLX_GameManager::Instance().SessionStartScene, Scenes::LevelSelection);
}

TEST_F(LevelSelectionTest, LevelInfoNeedsOneTextPerLevel) {
  engine::LogCapture log;
  engine::GameObject* infoText = world.CreateObject("InfoText");
  auto* text = infoText->AddComponent<ui::Text>();
  engine::GameObject* o = world.CreateObject("LevelSelection");
  o->SetActive(false);
  auto* sel = o->AddComponent<PLX_LevelSelection>();
  sel->EnableLevelInfo = true;
  sel->InfoText = text;
  sel->LevelInfo = {"one", "two"};
  o->SetActive(true);
  // Two texts are given while PlayableLevels still has the fixture's value, so the counts differ
  // and the error is logged.
  sel->SelectLevel(2);
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                           "LevelInfo text string must be equal to the number of levels defined."));
  // The live settings are changed with no new set-up, so the comparison is made again on the next
  // SelectLevel() call. Level 2 then takes the text at index 1.
  PLXSettings::Instance().PlayableLevels = 2;
  sel->SelectLevel(2);
  EXPECT_EQ(text->text, "two");
}

// ---------------------------------------------------------------- player selection

class PlayerSelectionTest : public StartupTest {
 protected:
  // Takes the players by value so that each can be given its preview object before the list moves
  // into the component. The object is activated last, once the UI references and players are there
  // for set-up to read.
  PLX_PlayerSelection* Build(std::vector<PlayerAttributes> players) {
    engine::GameObject* o = world.CreateObject("PlayerSelection");
    o->SetActive(false);
    auto* s = o->AddComponent<PLX_PlayerSelection>();
    auto& u = s->SelectionUI;
    u.PlayerName = world.CreateObject("PlayerName")->AddComponent<ui::Text>();
    u.PlayerInfoText = world.CreateObject("PlayerInfoText")->AddComponent<ui::Text>();
    u.CoinsAmount = world.CreateObject("CoinsAmount")->AddComponent<ui::Text>();
    u.PurchaseButton_Virtual = world.CreateObject("Purchase")->AddComponent<ui::Button>();
    u.PurchaseAmount_Virtual = world.CreateObject("Price")->AddComponent<ui::Text>();
    u.PlayLevel = world.CreateObject("PlayLevel")->AddComponent<ui::Button>();
    u.NextPlayer = world.CreateObject("NextPlayer")->AddComponent<ui::Button>();
    u.PreviousPlayer = world.CreateObject("PreviousPlayer")->AddComponent<ui::Button>();
    for (int i = 0; i < 2; ++i)
      u.AtrributeFillBars.emplace_back(world.CreateObject("Bar")->AddComponent<ui::Image>());
    for (auto& p : players)
      p.PlayerObject = world.CreateObject("Preview " + p.PlayerName);
    s->Players = std::move(players);
    o->SetActive(true);
    return s;
  }
  // The price matters to the VirtualItem type and the level to LevelBased; both default to 0 for
  // characters that need neither. Attributes use a scale on which 100 fills a bar, and there are
  // two to match the two bars in Build().
  static PlayerAttributes Character(const char* name, ItemPurchaseTypes type, int price = 0,
                                    int level = 0) {
    PlayerAttributes p;
    p.PlayerName = name;
    p.PlayerInfo = std::string("locked ") + name;
    p.Attributes = {50, 100};
    p.PurchaseType = type;
    p.VirtualItemPrice = price;
    p.LevelRequired = level;
    return p;
  }
};

TEST_F(PlayerSelectionTest, BuyingACharacterTakesItsPriceOnlyWhenTheCoinsSuffice) {
  struct Case {
    const char* name;
    int coins;
    int coinsAfter;
    bool unlocked;
  };
  // 600 coins less the price of 500 leave 100 and unlock the character; 400 are too few and stay
  // untouched.
  const Case cases[] = {{"400 coins for 500", 400, 400, false},
                        {"600 coins for 500", 600, 100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewCase(TestSettings());
    SaveProgress(1, c.coins);
    auto* sel = Build({Character("A", ItemPurchaseTypes::None),
                       Character("B", ItemPurchaseTypes::VirtualItem, 500)});
    // The file from SaveProgress() would satisfy the existence check below, so it is removed and
    // has to be written anew.
    std::filesystem::remove(PLX_SaveSystem::GetSavePath());
    sel->SelectNext();
    ASSERT_TRUE(sel->SelectionUI.PurchaseButton_Virtual->gameObject().activeSelf());
    EXPECT_EQ(sel->SelectionUI.PurchaseAmount_Virtual->text, " Price : 500");
    EXPECT_FALSE(sel->SelectionUI.PlayLevel->interactable);
    sel->SelectionUI.PurchaseButton_Virtual->Click();
    EXPECT_EQ(SaveData::Instance->Coins, c.coinsAfter);
    EXPECT_EQ(SaveData::Instance->PlayersData.at(1).isUnlocked, c.unlocked);
    EXPECT_TRUE(std::filesystem::exists(PLX_SaveSystem::GetSavePath()));  // saved either way
    EXPECT_EQ(sel->SelectionUI.PlayLevel->interactable, c.unlocked);
  }
}

TEST_F(PlayerSelectionTest, LockedCharactersAndNavigation) {
  SaveProgress(3, 0);
  auto* sel = Build({Character("A", ItemPurchaseTypes::None),
                     Character("B", ItemPurchaseTypes::LevelBased, 0, 4)});
  EXPECT_EQ(PLXSettings::GetTotalPlayers(), 2);
  // Set-up adds a saved entry for each character, so the sizes must agree before entries are used
  // by player index.
  ASSERT_EQ(SaveData::Instance->PlayersData.size(), 2u);
  EXPECT_FALSE(sel->SelectionUI.PreviousPlayer->interactable);
  EXPECT_TRUE(sel->SelectionUI.NextPlayer->interactable);
  EXPECT_TRUE(sel->Players[0].PlayerObject->activeSelf());
  // B needs level 4 and the save holds 3, so it stays locked; being level based, it offers no
  // purchase button.
  sel->SelectNext();
  EXPECT_EQ(sel->SelectionUI.PlayerName->text, "B");
  EXPECT_FALSE(sel->SelectionUI.PlayLevel->interactable);  // needs level 4
  EXPECT_FALSE(sel->SelectionUI.PurchaseButton_Virtual->gameObject().activeSelf());
  EXPECT_EQ(sel->SelectionUI.PlayerInfoText->text, "locked B");
  EXPECT_FALSE(sel->SelectionUI.NextPlayer->interactable);
  EXPECT_FALSE(sel->Players[0].PlayerObject->activeSelf());
  sel->SelectNext();  // past the last one stays on it
  EXPECT_EQ(sel->currentPlayer, 1);
  // The second attribute is 100, which fills the bar at index 1 completely: 100 / 100 = 1.0.
  EXPECT_FLOAT_EQ(sel->SelectionUI.AtrributeFillBars[1]->fillAmount(), 1.0f);
}

TEST_F(PlayerSelectionTest, ASingleCharacterHasNoNextAndMismatchedBarsAreLogged) {
  engine::LogCapture log;
  auto one = Character("Solo", ItemPurchaseTypes::None);
  // Three attributes meet the two bars made by Build(), which triggers the error; the message
  // counts players from 1.
  one.Attributes = {10, 20, 30};
  auto* sel = Build({one});
  EXPECT_FALSE(sel->SelectionUI.NextPlayer->interactable);
  EXPECT_TRUE(
      log.Contains(engine::LogLevel::Error,
                   "Quanitity of UI attribute fillbars and Player # 1 atrributes do not match !"));
}

TEST_F(PlayerSelectionTest, ARewardedVideoPaysOnceAndSavesWhateverTheRequests) {
  SaveProgress(1, 1000);
  auto* sel = Build({Character("A", ItemPurchaseTypes::None)});
  sel->showrewardedvideo();
  sel->showrewardedvideo();
  // Two requests leave one subscription, otherwise a single finished video would pay twice.
  EXPECT_EQ(Zentabi::OnRewardedVideoCompleteEvent.SubscriberCount(), 1u);
  Zentabi::OnRewardedVideoCompleteEvent.Invoke();
  // The first event paid 500 on top of 1000; this one finds no waiting request, so the total stays
  // at 1500, shown as 1.5K.
  Zentabi::OnRewardedVideoCompleteEvent.Invoke();
  EXPECT_EQ(SaveData::Instance->Coins, 1500);
  EXPECT_EQ(sel->SelectionUI.CoinsAmount->text, "1.5K");
  SaveData::Instance.reset();
  PLX_SaveSystem::LoadProgress();
  // A fresh read of the file holds the reward.
  SaveData::Instance = std::make_unique<SaveData>();
  PLX_SaveSystem::LoadProgress();
  EXPECT_EQ(SaveData::Instance->Coins, 1500);
  sel->showrewardedvideo();
  // A request is still pending here; destroying the component must end its subscription, or a
  // later event would call into a dead object.
  world.DestroyImmediate(&sel->gameObject());
  EXPECT_EQ(Zentabi::OnRewardedVideoCompleteEvent.SubscriberCount(), 0u);
}

TEST_F(PlayerSelectionTest, PlayRecordsTheCharacterAndGoesThroughTheLoadingScreen) {
  auto* sel =
      Build({Character("A", ItemPurchaseTypes::None), Character("B", ItemPurchaseTypes::None)});
  sel->SelectNext();
  sel->NextButton();
  sel->NextButton();
  StepSeconds(0.1);
  PLX_GameManager& gm = PLX_GameManager::Instance();
  // The selected list index is 1, but the session counts characters from 1, hence 2.
  EXPECT_EQ(gm.CurrentPlayer, 2);
  EXPECT_EQ(gm.SessionStartScene, Scenes::PlayerSelection);
  // GamePlay is only noted as the destination; what gets loaded at this point is the loading
  // screen in front of it.
  EXPECT_EQ(gm.NextSceneToLoad, Scenes::GamePlay);
  EXPECT_EQ(loaded, std::vector<std::string>{"LoadingScreen"});
}

// ---------------------------------------------------------------- main menu

class MainMenuTest : public StartupTest {
 protected:
  // Each listed reference gets a new active object, so a part found hidden in the tests was
  // switched off by set-up. Only the levels mode is enabled here, and set-up runs at the final
  // SetActive(true).
  PLX_MainMenu* Build() {
    engine::GameObject* o = world.CreateObject("MainMenu");
    o->SetActive(false);
    auto* m = o->AddComponent<PLX_MainMenu>();
    auto& u = m->MainMenuUI;
    for (auto* ref : {&u.LevelsButton, &u.SurvivalButton, &u.SandboxButton, &u.ExitScreen,
                      &u.RateUs, &u.Share, &u.MoreGames, &u.Reset})
      *ref = world.CreateObject("Part");
    m->EnableLevelsMode = true;
    m->LevelsModeScene = Scenes::LevelSelection;
    o->SetActive(true);
    return m;
  }
};

TEST_F(MainMenuTest, ButtonsFollowThePlatformStageAndLinks) {
  using Platforms = VelmarGames::Shared::Platforms;
  struct Case {
    const char* name;
    Platforms platform;
    bool ads;
    std::string moreGames;
    bool production;
    bool rateShown, moreShown, resetShown;
  };
  // Rating and sharing are hidden on UDP. The more-games button needs both ads and a real link:
  // with ads on, the placeholder text hides it, and without ads even a valid link does not show
  // it. The reset button disappears in the production stage.
  const Case cases[] = {
      {"UDP with ads: no link, so no more games", Platforms::UDP, true, "https://x", false, false,
       false, true},
      {"Google with ads and a link", Platforms::Google, true, "https://play.example/dev", false,
       true, true, true},
      {"Google with the placeholder link", Platforms::Google, true, "Not Fetched", false, true,
       false, true},
      {"Google without ads", Platforms::Google, false, "https://play.example/dev", true, true,
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PLXSettings s = TestSettings();
    s.Platform = c.platform;
    s.EnableAdvertisements = c.ads;
    // This is set in the UDP case as well, where it has no effect because that platform takes no
    // link from this field.
    s.MoreGames_Google = c.moreGames;
    if (c.production) s.SetProjectStage(PLXSettings::Stage::PRODUCTION);
    NewCase(s);
    PLX_MainMenu* m = Build();
    auto& u = m->MainMenuUI;
    EXPECT_TRUE(u.LevelsButton->activeSelf());
    EXPECT_FALSE(u.SurvivalButton->activeSelf());
    EXPECT_FALSE(u.ExitScreen->activeSelf());
    EXPECT_EQ(u.RateUs->activeSelf(), c.rateShown);
    EXPECT_EQ(u.Share->activeSelf(), c.rateShown);
    EXPECT_EQ(u.MoreGames->activeSelf(), c.moreShown);
    EXPECT_EQ(u.Reset->activeSelf(), c.resetShown);
  }
}

TEST_F(MainMenuTest, AModeButtonPressedTwiceLoadsOneScene) {
  PLX_MainMenu* m = Build();
  m->PlayLevelsMode();
  m->PlayLevelsMode();
  // A different mode pressed after the first must neither load a scene nor change the mode already
  // recorded.
  m->PlaySurvivalMode();
  StepSeconds(0.1);
  EXPECT_EQ(loaded, std::vector<std::string>{"LevelSelection"});
  EXPECT_EQ(PLX_GameManager::Instance().SessionStartScene, Scenes::MainMenu);
  EXPECT_EQ(PLX_GameManager::Instance().CurrentGameMode,
            VelmarGames::Pellux::Generic::GameMode::LevelMode);
}

TEST_F(MainMenuTest, StoreAndLinksRefuseWhatIsMissing) {
  engine::LogCapture log;
  // Opened addresses are kept in static storage, so ones from an earlier test would spoil the
  // empty check below.
  engine::Application::ClearOpenedUrls();
  PLX_MainMenu* m = Build();
  m->OpenGameStore();
  EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                           "PLX_StoreManager is not present in the scene or it is disabled: "
                           "OpenGameStore()"));
  m->OpenMoreGames();  // "Not Fetched" is no link
  EXPECT_TRUE(engine::Application::OpenedUrls().empty());
  // The link is read when the button is pressed, so a change made after set-up takes effect.
  PLXSettings::Instance().MoreGames_Google = "https://play.example/dev";
  m->OpenMoreGames();
  EXPECT_EQ(engine::Application::OpenedUrls(),
            std::vector<std::string>{"https://play.example/dev"});
  m->ExitGame();
  EXPECT_TRUE(world.quitRequested);
}

}  // namespace
}  // namespace startuptest
