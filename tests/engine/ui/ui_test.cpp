/*
 * Tests the UI layer from layout to drawing, mostly through the screen positions and events a
 * player would produce. The fixture holds a world and an event system for a 1920 by 1080 screen,
 * plus helpers that build canvases, rectangles and buttons in code. Pointer tests send down, move
 * and up events with a pointer id and check both the widget's reaction and whether the UI kept the
 * event from the game. Layout and draw-list tests pass a screen size of their own and compare
 * pixel rectangles, with the origin at the bottom left and y pointing up. The last test builds the
 * same kinds of widgets from JSON templates on disk.
 */
#include <engine/log.h>
#include <engine/paths.h>
#include <engine/prefab.h>
#include <engine/ui.h>
#include <engine/world.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "support/temp_dir.h"

using namespace engine;
using namespace engine::ui;

namespace {

void ExpectRect(const Rect& got, const Rect& want, float tol = 0.01f) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.width, want.width, tol);
  EXPECT_NEAR(got.height, want.height, tol);
}

struct UiTest : ::testing::Test {
  World world;
  // Built from the world, so it must stay declared after it. Tap positions in the fixture's tests
  // are pixels of this screen size.
  UiEventSystem events{world, {1920, 1080}};

  GameObject* NewCanvas(const char* name = "Canvas", int order = 0) {
    GameObject* o = world.CreateObject(name);
    auto* c = o->AddComponent<Canvas>();
    c->sortingOrder = order;
    o->AddComponent<RectTransform>();
    return o;
  }
  // Anchors are fractions of the parent's rectangle and the pivot is a fraction of this one. The
  // size is the anchored span plus `size`, so with equal anchors `size` is the actual size, and
  // with stretched anchors a negative value is an inset.
  RectTransform* NewRect(GameObject* parent, const char* name, Vec2 anchorMin, Vec2 anchorMax,
                         Vec2 pivot, Vec2 position, Vec2 size) {
    GameObject* o = world.CreateObject(name, parent);
    auto* rt = o->AddComponent<RectTransform>();
    rt->SetAnchors(anchorMin, anchorMax);
    rt->pivot = pivot;
    rt->anchoredPosition = position;
    rt->sizeDelta = size;
    return rt;
  }
  // A button of `size` whose centre sits `position` from the parent's centre.
  Button* NewButton(GameObject* parent, const char* name, Vec2 position, Vec2 size = {200, 100}) {
    RectTransform* rt =
        NewRect(parent, name, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
    // Added along with the button: it gives the button a visible area and is the graphic that
    // takes the pressed tint.
    rt->gameObject().AddComponent<Image>();
    return rt->gameObject().AddComponent<Button>();
  }
  RectTransform* FullScreen(GameObject* parent, const char* name) {
    // Stretched anchors with no extra size make the rectangle equal to its parent's, whatever the
    // screen; the name holds only if the parent itself fills the screen.
    RectTransform* rt = NewRect(parent, name, {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0});
    return rt;
  }
  // Stores both results before combining them, so the release is sent even when the press was not
  // taken; a direct && would skip it and leave the pointer down.
  bool Tap(Vec2 at) {
    bool down = events.PointerDown(1, at);
    bool up = events.PointerUp(1, at);
    return down && up;
  }
  // Half of the event system's 1920 by 1080 screen, where a rectangle with centred anchors and no
  // offset sits.
  static constexpr Vec2 kCenter{960, 540};
};

// ---------------------------------------------------------------- layout

TEST_F(UiTest, RectsFollowTheirAnchorsAtEveryResolutionAndOrientation) {
  GameObject* canvas = NewCanvas();
  canvas->GetComponent<Canvas>()->referenceResolution = {1920, 1080};
  canvas->GetComponent<Canvas>()->matchWidthOrHeight = 0.5f;
  // The top right corner is pinned 20 units inside the screen's, so the left edge is 20 + 200 =
  // 220 from the right. At the reference size the rectangle is 1700, 960, 200, 100.
  RectTransform* corner = NewRect(canvas, "Corner", {1, 1}, {1, 1}, {1, 1}, {-20, -20}, {200, 100});
  // Stretched both ways with 40 less in each direction, split evenly by the centred pivot: 20
  // units on every side.
  RectTransform* inset = NewRect(canvas, "Inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -40});
  RectTransform* bar = NewRect(canvas, "Bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {0, 80});
  RectTransform* badge = NewRect(&corner->gameObject(), "Badge", {0.5f, 0.5f}, {0.5f, 0.5f},
                                 {0.5f, 0.5f}, {10, 0}, {50, 50});
  RectTransform* grown =
      NewRect(canvas, "Grown", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50});
  // Scales about the centred pivot, so 100 by 50 becomes 200 by 100 around the same middle point.
  grown->transform().SetLocalScale({2, 2, 1});
  RectTransform* turned =
      NewRect(canvas, "Turned", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50});
  // A quarter turn swaps the sides: ScreenRect reports the upright box around the rotated shape,
  // 50 wide and 100 high.
  turned->transform().SetLocalEulerAngles({0, 0, 90});

  struct Case {
    const char* name;
    Vec2 screen;
    float scale;  // the reference resolution's scale at this size (match 0.5)
  };
  // Portrait keeps scale 1 because the two ratios cancel at match 0.5: 1080/1920 times 1920/1080
  // is 1, and so is its square root.
  const Case cases[] = {
      {"landscape at reference", {1920, 1080}, 1},
      {"landscape 720p", {1280, 720}, 2.0f / 3},
      {"portrait, same pixels", {1080, 1920}, 1},
      {"portrait 720p", {720, 1280}, 2.0f / 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const float s = c.scale, w = c.screen.x, h = c.screen.y;
    // The same objects are laid out again for each size, so a position left over from the previous
    // screen would fail the next case.
    LayoutCanvases(world, c.screen);
    EXPECT_NEAR(canvas->GetComponent<Canvas>()->scale(), s, 1e-4);
    ExpectRect(corner->ScreenRect(), {w - 220 * s, h - 120 * s, 200 * s, 100 * s});
    ExpectRect(inset->ScreenRect(), {20 * s, 20 * s, w - 40 * s, h - 40 * s});
    ExpectRect(bar->ScreenRect(), {0, 10 * s, w, 80 * s});
    // Placed from the middle of its parent, not of the canvas. At scale 1 that middle is 1800,
    // 1010, so the badge starts at 1800 + 10 - 25 = 1785 and 1010 - 25 = 985.
    ExpectRect(badge->ScreenRect(),
               {w - 120 * s + 10 * s - 25 * s, h - 70 * s - 25 * s, 50 * s, 50 * s});
    ExpectRect(grown->ScreenRect(), {w / 2 - 100 * s, h / 2 - 50 * s, 200 * s, 100 * s});
    ExpectRect(turned->ScreenRect(), {w / 2 - 25 * s, h / 2 - 50 * s, 50 * s, 100 * s});
    EXPECT_TRUE(corner->ContainsScreenPoint({w - 30 * s, h - 30 * s}));
    // Ten units from the edge falls in the 20-unit margin, outside the rectangle; the point 30
    // units in is inside.
    EXPECT_FALSE(corner->ContainsScreenPoint({w - 10 * s, h - 10 * s}));
  }
}

TEST_F(UiTest, CanvasScaleFollowsTheReferenceResolution) {
  struct Case {
    const char* name;
    Vec2 screen, reference;
    float match;
    ScaleMode mode;
    // Takes effect in the constant-pixel-size row, where the scale is simply this number; the
    // scaled rows leave it at 1.
    float factor;
    float scale;
  };
  const auto kScaled = ScaleMode::ScaleWithScreenSize;
  // Match 0 uses the width ratio and match 1 the height ratio. On the 2560 by 1080 screen these
  // are 1.333 and 1, and halfway gives sqrt(1.333), about 1.155, where a plain average would give
  // 1.167. The zero reference has no usable ratio, so the scale falls back to 1.
  const Case cases[] = {
      {"at reference", {1920, 1080}, {1920, 1080}, 0.5f, kScaled, 1, 1},
      {"twice the pixels", {3840, 2160}, {1920, 1080}, 0.5f, kScaled, 1, 2},
      {"ultrawide, match width", {2560, 1080}, {1920, 1080}, 0, kScaled, 1, 4.0f / 3},
      {"ultrawide, match height", {2560, 1080}, {1920, 1080}, 1, kScaled, 1, 1},
      {"ultrawide, halfway is the geometric mean",
       {2560, 1080},
       {1920, 1080},
       0.5f,
       kScaled,
       1,
       std::sqrt(4.0f / 3)},
      {"portrait screen, landscape reference, match height",
       {1080, 1920},
       {1920, 1080},
       1,
       kScaled,
       1,
       1920.0f / 1080},
      {"portrait reference", {720, 1280}, {1080, 1920}, 0.5f, kScaled, 1, 2.0f / 3},
      {"constant pixel size",
       {1280, 720},
       {1920, 1080},
       0.5f,
       ScaleMode::ConstantPixelSize,
       1.5f,
       1.5f},
      {"a zero reference falls back to 1", {1280, 720}, {0, 0}, 0.5f, kScaled, 1, 1},
  };
  GameObject* o = NewCanvas();
  auto* canvas = o->GetComponent<Canvas>();
  // One canvas serves all cases, so each must set every scaling field or it would inherit the
  // previous row's.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    canvas->referenceResolution = c.reference;
    canvas->matchWidthOrHeight = c.match;
    canvas->scaleMode = c.mode;
    canvas->scaleFactor = c.factor;
    LayoutCanvases(world, c.screen);
    EXPECT_NEAR(canvas->scale(), c.scale, 1e-4);
    // The canvas size is in its own units, the screen divided by the scale: 1280 / 1.5 is about
    // 853 for the constant-size row.
    EXPECT_NEAR(canvas->size().x, c.screen.x / c.scale, 0.01f);
    EXPECT_NEAR(canvas->size().y, c.screen.y / c.scale, 0.01f);
  }
}

TEST_F(UiTest, LayoutGroupStacksChildrenAndFitsItsContent) {
  GameObject* canvas = NewCanvas();
  // Pinned by its top left corner with no height of its own, so the height seen below can only
  // come from the group fitting its content, and growth goes downwards.
  RectTransform* list = NewRect(canvas, "List", {0, 1}, {0, 1}, {0, 1}, {0, 0}, {300, 0});
  auto* group = list->gameObject().AddComponent<LayoutGroup>();
  group->layout = LayoutKind::Vertical;
  group->spacing = 10;
  group->paddingTop = 5;
  group->paddingBottom = 5;
  group->fitContent = true;
  std::vector<RectTransform*> items;
  for (int i = 0; i < 3; ++i)
    items.push_back(NewRect(&list->gameObject(), "Item", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f},
                            {0, 0}, {300, 100}));
  items[1]->gameObject().SetActive(false);  // inactive children take no room
  LayoutCanvases(world, {1920, 1080});
  // Two active rows of 100, one gap of 10 and padding of 5 + 5 give 220. An inactive row that kept
  // its gap would give 230.
  ExpectRect(list->ScreenRect(), {0, 1080 - 220, 300, 220});
  ExpectRect(items[0]->ScreenRect(), {0, 1080 - 105, 300, 100});
  // Directly follows the first row: the top is 5 + 100 + 10 = 115 below the list's top and the
  // bottom 215 below.
  ExpectRect(items[2]->ScreenRect(), {0, 1080 - 215, 300, 100});
}

// ---------------------------------------------------------------- rich text

TEST(RichTextTest, TagsBecomeRunsAndMalformedTagsStayText) {
  TextRun base;  // white, 14, plain
  // Builds an expected run that differs from the base style only in what a row names, so each
  // table row shows just the effect of its tags.
  auto run = [&](std::string text, bool b = false, bool i = false, Color c = {1, 1, 1, 1},
                 float size = 14) {
    return TextRun{std::move(text), b, i, c, size};
  };
  Color red{1, 0, 0, 1};
  struct Case {
    const char* name;
    const char* text;
    std::vector<TextRun> runs;
  };
  // A tag counts only if it is known, its value is valid and it closes in proper nesting;
  // otherwise its characters remain as text. In the crossed row the italic pair does close, so
  // "x</b>" is italic and the leading "<b>" stays literal. Empty text gives no runs at all.
  const Case cases[] = {
      {"plain", "plain", {run("plain")}},
      {"empty", "", {}},
      {"bold", "a <b>bold</b> c", {run("a "), run("bold", true), run(" c")}},
      {"nested", "<b><i>both</i> bold</b>", {run("both", true, true), run(" bold", true)}},
      {"colour with alpha",
       "<color=#FF000080>red</color>",
       {run("red", 0, 0, {1, 0, 0, 128 / 255.0f})}},
      {"named colour", "<color=red>r</color>", {run("r", 0, 0, red)}},
      {"quoted colour", "<color=\"#FF0000\">r</color>", {run("r", 0, 0, red)}},
      {"size", "<size=30>big</size>!", {run("big", 0, 0, {1, 1, 1, 1}, 30), run("!")}},
      {"log prefix",
       "<b><color=#65BF89FF>Zentabi:</color></b> go",
       {run("Zentabi:", true, false, {0x65 / 255.0f, 0xBF / 255.0f, 0x89 / 255.0f, 1}),
        run(" go")}},
      {"unclosed tag", "<b>unclosed", {run("<b>unclosed")}},
      {"stray closing tag", "stray</b>", {run("stray</b>")}},
      {"bad colour", "<color=#XYZ>t</color>", {run("<color=#XYZ>t</color>")}},
      {"bad size", "<size=-3>x</size>", {run("<size=-3>x</size>")}},
      {"unknown tag", "<u>x</u>", {run("<u>x</u>")}},
      {"crossed tags", "<b><i>x</b></i>", {run("<b>"), run("x</b>", false, true)}},
      {"comparison signs", "1 < 2 > 0", {run("1 < 2 > 0")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ParseRichText(c.text, base);
    // A fatal check, because the loop below indexes the expected runs by the parsed ones'
    // positions.
    ASSERT_EQ(got.size(), c.runs.size());
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].text, c.runs[k].text);
      EXPECT_EQ(got[k].bold, c.runs[k].bold);
      EXPECT_EQ(got[k].italic, c.runs[k].italic);
      EXPECT_NEAR(got[k].color.r, c.runs[k].color.r, 1e-3);
      EXPECT_NEAR(got[k].color.g, c.runs[k].color.g, 1e-3);
      EXPECT_NEAR(got[k].color.a, c.runs[k].color.a, 1e-3);
      EXPECT_FLOAT_EQ(got[k].fontSize, c.runs[k].fontSize);
    }
  }
}

TEST_F(UiTest, TextReparsesWhenItsTextOrStyleChanges) {
  auto* t = world.CreateObject("Label")->AddComponent<Text>();
  t->text = "<b>Coins</b>: 5";
  t->fontSize = 20;
  ASSERT_EQ(t->runs().size(), 2u);
  EXPECT_FLOAT_EQ(t->runs()[0].fontSize, 20);
  // The fields are assigned directly with no setter to call, so the label itself has to notice the
  // change when its runs are next read.
  t->text = "Coins: 6";
  EXPECT_EQ(t->PlainText(), "Coins: 6");
  t->fontStyle = FontStyle::Italic;
  EXPECT_TRUE(t->runs()[0].italic);
  t->text = "<b>raw</b>";
  // Switches off tag handling for the same text, so the tags come back as ordinary characters.
  t->richText = false;
  EXPECT_EQ(t->PlainText(), "<b>raw</b>");
}

// ---------------------------------------------------------------- images and sliders

TEST_F(UiTest, FillAmountIsClampedToZeroOne) {
  auto* img = world.CreateObject("Bar")->AddComponent<Image>();
  struct Case {
    float in, out;
  };
  // A plain min and max can let a value that is not a number through, so that case is expected to
  // become 0 and leave a warning.
  const Case cases[] = {{-1, 0}, {0.4f, 0.4f}, {2, 1}, {std::nanf(""), 0}};
  LogCapture cap;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    img->SetFillAmount(c.in);
    EXPECT_FLOAT_EQ(img->fillAmount(), c.out);
  }
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "not a number"));
}

TEST_F(UiTest, SliderClampsRoundsAndNotifiesOncePerChange) {
  auto* slider = world.CreateObject("Volume")->AddComponent<Slider>();
  std::vector<float> seen;
  slider->onValueChanged.Subscribe([&](float v) { seen.push_back(v); });
  slider->SetValue(5);
  EXPECT_FLOAT_EQ(slider->value(), 1) << "clamped to the default 0..1";

  slider->wholeNumbers = true;
  slider->SetRange(0, 10);
  struct Case {
    float in, out;
  };
  // Ties round to the even number, so 2.5 gives 2 while 3.5 gives 4; values outside 0 to 10 end at
  // the nearer limit.
  const Case cases[] = {{2.4f, 2}, {2.5f, 2}, {3.5f, 4}, {-5, 0}, {50, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    slider->SetValue(c.in);
    EXPECT_FLOAT_EQ(slider->value(), c.out);
  }
  seen.clear();
  slider->SetValue(3);
  slider->SetValue(3);
  slider->SetValue(3.2f);  // rounds to the same value
  // Changes the value to 7 silently. That is why the next call, to 4, counts as a change and is
  // the second event in the list.
  slider->SetValueWithoutNotify(7);
  slider->SetValue(4);
  EXPECT_EQ(seen, (std::vector<float>{3, 4}));
  // The value is 4 here; the swapped range is 5 to 10, so it moves up to 5 and listeners are told.
  slider->SetRange(10, 5);  // backwards: swapped, value clamped into it with one event
  EXPECT_FLOAT_EQ(slider->minValue(), 5);
  EXPECT_FLOAT_EQ(slider->value(), 5);
  EXPECT_EQ(seen.back(), 5);
}

TEST_F(UiTest, DraggingASliderSetsItsValueAndMovesItsFill) {
  GameObject* canvas = NewCanvas();
  RectTransform* track =
      NewRect(canvas, "Track", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1000, 40});
  track->gameObject().AddComponent<Image>();
  auto* slider = track->gameObject().AddComponent<Slider>();
  RectTransform* fill = FullScreen(&track->gameObject(), "Fill");
  slider->fillRect = fill;
  // Over 1000 pixels the range 0 to 5 gives 200 pixels per step, with rounding to the nearest
  // step.
  slider->wholeNumbers = true;
  slider->SetRange(0, 5);
  std::vector<float> seen;
  slider->onValueChanged.Subscribe([&](float v) { seen.push_back(v); });

  const float left = 960 - 500;
  // Pressing at the left end gives 0, the value the slider already has, so no event comes before
  // the 1.
  EXPECT_TRUE(events.PointerDown(3, {left, 540}));
  for (int k = 1; k <= 20; ++k)
    events.PointerMove(3, {left + 50.0f * k, 545});
  events.PointerUp(3, {left + 1000, 545});
  // The 20 moves of 50 pixels cross five steps; moves that round to the current value stay silent.
  EXPECT_EQ(seen, (std::vector<float>{1, 2, 3, 4, 5})) << "one event per distinct value";
  EXPECT_FLOAT_EQ(fill->anchorMax.x, 1);

  events.PointerDown(3, {left + 400, 540});
  EXPECT_FLOAT_EQ(slider->value(), 2);
  // The fill is resized through its right anchor, the value's share of the range: 400 pixels in
  // gives 2, and 2 / 5 = 0.4.
  EXPECT_FLOAT_EQ(fill->anchorMax.x, 0.4f);
  // The pointer belongs to the slider from press to release, so moves far above or left of the
  // track still drive it.
  events.PointerMove(3, {left - 300, 900});  // beyond the track: clamped
  EXPECT_FLOAT_EQ(slider->value(), 0);
  events.PointerUp(3, {0, 0});
}

// ---------------------------------------------------------------- pointer routing

TEST_F(UiTest, CanvasGroupBlocksClicksOnlyWhileItBlocksRaycasts) {
  struct Case {
    const char* name;
    bool faderBlocks;
    Vec2 at;
    // Kept apart because a touch can be taken by the UI without clicking anything, as when the
    // fader is hit; then the game must not see it either.
    bool clicked, consumed;
  };
  const Case cases[] = {
      {"fader blocks the button", true, kCenter, false, true},
      {"fader lets the click through", false, kCenter, true, true},
      {"nothing under the point goes to the game", false, {100, 100}, false, false},
      {"a blocking fader takes every touch", true, {100, 100}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate world and event system for each case, so captured pointers and listeners cannot
    // carry over.
    World w;
    UiEventSystem ev(w, {1920, 1080});
    GameObject* canvas = w.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    GameObject* b = w.CreateObject("Play", canvas);
    b->AddComponent<RectTransform>()->sizeDelta = {200, 100};
    b->AddComponent<Image>();
    auto* button = b->AddComponent<Button>();
    int clicks = 0;
    button->onClick.Subscribe([&] { ++clicks; });
    // Created after the button under the same canvas, so it lies on top and is asked first.
    GameObject* fader = w.CreateObject("Fader", canvas);
    fader->AddComponent<RectTransform>()->Stretch();
    fader->AddComponent<Image>()->color = {0, 0, 0, 1};
    auto* group = fader->AddComponent<CanvasGroup>();
    group->alpha = 0;  // invisible, yet it blocks while blocksRaycasts holds
    group->blocksRaycasts = c.faderBlocks;
    group->interactable = c.faderBlocks;

    bool consumed = ev.PointerDown(7, c.at);
    EXPECT_EQ(ev.IsPointerCaptured(7), c.consumed);
    // The release reports the same as the press did: a touch that began on the UI ends there, and
    // one that began in the game stays the game's.
    EXPECT_EQ(ev.PointerUp(7, c.at), c.consumed);
    EXPECT_EQ(consumed, c.consumed);
    EXPECT_EQ(clicks, c.clicked ? 1 : 0);
  }
}

TEST_F(UiTest, TopMostTargetWins) {
  GameObject* low = NewCanvas("Low", 0);
  GameObject* high = NewCanvas("High", 5);
  // In pixels across the screen's middle row, Under spans 860 to 1060, Over 910 to 1110 and Popup
  // 1160 to 1360. Taps at 970, 870 and 1180 thus fall on Over (with Under beneath), Under and
  // Popup.
  Button* under = NewButton(low, "Under", {0, 0});
  Button* over = NewButton(low, "Over", {50, 0});
  Button* popup = NewButton(high, "Popup", {300, 0});
  // A label inside a button: the click goes to the button around it.
  RectTransform* label = FullScreen(&over->gameObject(), "Label");
  label->gameObject().AddComponent<Text>()->text = "Over";
  // A decoration that ignores pointers does not block what is below it.
  RectTransform* glow =
      NewRect(low, "Glow", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {-50, 0}, {100, 100});
  // The glow covers 860 to 960, so the tap at 870 that reaches Under has to pass through it.
  glow->gameObject().AddComponent<Image>()->raycastTarget = false;

  int u = 0, o = 0, p = 0;
  under->onClick.Subscribe([&] { ++u; });
  over->onClick.Subscribe([&] { ++o; });
  popup->onClick.Subscribe([&] { ++p; });

  struct Case {
    const char* name;
    Vec2 at;
    int under, over, popup;
  };
  const Case cases[] = {
      {"later sibling is on top", {kCenter.x + 10, kCenter.y}, 0, 1, 0},
      {"only the lower one here", {kCenter.x - 90, kCenter.y}, 1, 0, 0},
      {"higher canvas beats a later object", {kCenter.x + 220, kCenter.y}, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The counters are shared by the rows, so each starts from zero and also proves that the other
    // two buttons stayed quiet.
    u = o = p = 0;
    EXPECT_TRUE(Tap(c.at));
    EXPECT_EQ(u, c.under);
    EXPECT_EQ(o, c.over);
    EXPECT_EQ(p, c.popup);
  }
  // Raycast reports the object actually hit, here the label; finding the button among its parents
  // is a separate step of the click.
  EXPECT_EQ(events.Raycast({kCenter.x + 10, kCenter.y}).object, &label->gameObject());
}

TEST_F(UiTest, InteractableIsInheritedFromEveryGroupAbove) {
  GameObject* canvas = NewCanvas();
  RectTransform* panel = FullScreen(canvas, "Panel");
  auto* outer = panel->gameObject().AddComponent<CanvasGroup>();
  RectTransform* inner = FullScreen(&panel->gameObject(), "Inner");
  auto* innerGroup = inner->gameObject().AddComponent<CanvasGroup>();
  Button* button = NewButton(&inner->gameObject(), "Buy", {0, 0});
  int clicks = 0;
  button->onClick.Subscribe([&] { ++clicks; });

  struct Case {
    const char* name;
    bool outerOn, innerOn, innerIgnoresParents;
    bool interactable;
  };
  // All groups upward must be on, except that a group ignoring its parents ends the search there:
  // with the outer group off, the button in the last row still works.
  const Case cases[] = {
      {"all on", true, true, false, true},
      {"outer off", false, true, false, false},
      {"inner off", true, false, false, false},
      {"inner ignores the outer group", false, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    outer->interactable = c.outerOn;
    innerGroup->interactable = c.innerOn;
    innerGroup->ignoreParentGroups = c.innerIgnoresParents;
    clicks = 0;
    EXPECT_EQ(button->IsInteractable(), c.interactable);
    // The disabled look follows the groups at once, with no call on the button after a group
    // changes.
    EXPECT_EQ(button->state() == SelectionState::Disabled, !c.interactable);
    EXPECT_TRUE(Tap(kCenter)) << "a disabled button still keeps the touch from the game";
    EXPECT_EQ(button->Click(), c.interactable);
    // Two when enabled: one from the tap and one from the direct Click; both routes respect the
    // groups.
    EXPECT_EQ(clicks, c.interactable ? 2 : 0);
  }
}

TEST_F(UiTest, PressedStateFollowsThePointerAndReleaseElsewhereDoesNotClick) {
  GameObject* canvas = NewCanvas();
  Button* b = NewButton(canvas, "Ok", {0, 0});
  int clicks = 0;
  b->onClick.Subscribe([&] { ++clicks; });
  events.PointerDown(1, kCenter);
  EXPECT_EQ(b->state(), SelectionState::Pressed);
  // Sliding off only clears the pressed look. The press itself is remembered, which is why coming
  // back shows it again.
  events.PointerMove(1, {10, 10});
  EXPECT_EQ(b->state(), SelectionState::Normal);
  events.PointerMove(1, kCenter);
  EXPECT_EQ(b->state(), SelectionState::Pressed);
  events.PointerMove(1, {10, 10});
  events.PointerUp(1, {10, 10});
  // A click needs the release over the pressed button, so sliding off before lifting is how a
  // player changes their mind.
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(events.IsPointerCaptured(1));

  // Two fingers: one lifting elsewhere leaves the other's press.
  events.PointerDown(1, kCenter);
  events.PointerDown(2, kCenter);
  // Both fingers press the same button, so its state has to be tracked per pointer: the second
  // one's release must not clear or complete the first one's press.
  events.PointerUp(2, {10, 10});
  EXPECT_EQ(b->state(), SelectionState::Pressed);
  events.PointerUp(1, kCenter);
  EXPECT_EQ(clicks, 1);

  // A mouse hovering highlights.
  events.PointerMove(0, kCenter);
  EXPECT_EQ(b->state(), SelectionState::Highlighted);
}

TEST_F(UiTest, DestroyingTheUiDuringAPressIsSafe) {
  // A listener that closes its own panel.
  GameObject* canvas = NewCanvas();
  Button* closer = NewButton(canvas, "Close", {0, 0});
  // Runs inside the release event, so the event system is still working with the button while its
  // whole canvas is being destroyed.
  closer->onClick.Subscribe([&] { world.Destroy(canvas); });
  EXPECT_TRUE(Tap(kCenter));
  // Lets the world finish the requested destruction before checking that nothing is left to hit.
  world.Step(1);
  EXPECT_EQ(events.Raycast(kCenter).object, nullptr);

  // The pressed button goes away before the finger lifts: nothing clicks, nothing is touched.
  GameObject* again = NewCanvas("Again");
  int clicks = 0;
  NewButton(again, "Gone", {0, 0})->onClick.Subscribe([&] { ++clicks; });
  events.PointerDown(1, kCenter);
  // Removes the objects at once rather than at a later step, so the next event arrives with its
  // pressed button already gone.
  world.DestroyImmediate(again);
  events.PointerMove(1, {kCenter.x + 50, kCenter.y});
  EXPECT_TRUE(events.PointerUp(1, kCenter)) << "the press stays the UI's to the end";
  EXPECT_EQ(clicks, 0);
}

TEST_F(UiTest, DraggingAScrollViewScrollsWithinBoundsAndCancelsTheButtonPress) {
  GameObject* canvas = NewCanvas();
  // Covers 760 to 1160 across and 390 to 690 up the screen; its 300-pixel height is the window
  // over the list.
  RectTransform* view =
      NewRect(canvas, "View", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 300});
  view->gameObject().AddComponent<Image>();
  view->gameObject().AddComponent<RectMask>();
  auto* scroll = view->gameObject().AddComponent<ScrollRect>();
  scroll->horizontal = false;
  // Hangs from the view's top edge with its pivot at the top, so a growing list extends downwards
  // and a positive y offset shows later rows.
  RectTransform* content =
      NewRect(&view->gameObject(), "Content", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0});
  auto* list = content->gameObject().AddComponent<LayoutGroup>();
  list->spacing = 10;
  list->fitContent = true;
  scroll->content = content;
  Button* first = nullptr;
  for (int i = 0; i < 10; ++i) {
    RectTransform* row = NewRect(&content->gameObject(), "Row", {0.5f, 0.5f}, {0.5f, 0.5f},
                                 {0.5f, 0.5f}, {0, 0}, {400, 100});
    row->gameObject().AddComponent<Image>();
    auto* b = row->gameObject().AddComponent<Button>();
    if (!first) first = b;
  }
  int clicks = 0;
  first->onClick.Subscribe([&] { ++clicks; });
  LayoutCanvases(world, {1920, 1080});
  EXPECT_FLOAT_EQ(content->ScreenRect().height, 10 * 100 + 9 * 10);
  EXPECT_FLOAT_EQ(scroll->normalizedPosition().y, 1) << "a list starts at its top";

  // The centre of the first row: the view's top is at 540 + 150 = 690 and half a row below that is
  // 640.
  const Vec2 onFirst{960, 540 + 150 - 50};
  events.PointerDown(1, onFirst);
  events.PointerMove(1, {onFirst.x, onFirst.y + 200});
  events.PointerUp(1, {onFirst.x, onFirst.y + 200});
  EXPECT_EQ(clicks, 0) << "a drag is not a click";
  // The content follows the finger one to one, at a canvas scale of 1: up 200 pixels means an
  // offset of 200.
  EXPECT_NEAR(content->anchoredPosition.y, 200, 1e-3);

  events.PointerDown(1, {960, 540});
  events.PointerMove(1, {960, 540 + 5000});
  events.PointerUp(1, {960, 540 + 5000});
  // The furthest offset is the content height minus the view height, 1090 - 300 = 790, however far
  // the finger goes.
  EXPECT_NEAR(content->anchoredPosition.y, 1090 - 300, 1e-3) << "clamped at the end";
  // The vertical position counts from the bottom: 1 shows the top of the list and 0 its end.
  EXPECT_NEAR(scroll->normalizedPosition().y, 0, 1e-4);

  // Rows scrolled out of the view are clipped: no click reaches them outside it.
  EXPECT_EQ(events.Raycast({960, 540 + 200}).object, nullptr);
  // The wheel step is larger than the remaining 790, so it also shows clamping at the upper end.
  events.Scroll({960, 540}, {0, 1000});
  EXPECT_NEAR(scroll->normalizedPosition().y, 1, 1e-4);
}

TEST_F(UiTest, ToggleGroupKeepsOneOn) {
  GameObject* canvas = NewCanvas();
  auto* group = canvas->AddComponent<ToggleGroup>();
  std::vector<Toggle*> toggles;
  for (float x : {-300.0f, 300.0f}) {
    RectTransform* rt =
        NewRect(canvas, "Option", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {x, 0}, {100, 100});
    rt->gameObject().AddComponent<Image>();
    auto* t = rt->gameObject().AddComponent<Toggle>();
    t->SetGroup(group);
    toggles.push_back(t);
  }
  // Switched on before the listeners are attached, so the log holds only what the taps cause.
  toggles[0]->SetIsOn(true);
  std::vector<std::string> log;
  for (size_t i = 0; i < toggles.size(); ++i)
    toggles[i]->onValueChanged.Subscribe(
        [&, i](bool on) { log.push_back(std::to_string(i) + (on ? " on" : " off")); });
  Tap({kCenter.x + 300, kCenter.y});
  EXPECT_TRUE(toggles[1]->isOn());
  EXPECT_FALSE(toggles[0]->isOn());
  // The old option is switched off before the new one reports on, so a listener never hears of two
  // being on.
  EXPECT_EQ(log, (std::vector<std::string>{"0 off", "1 on"}));
  Tap({kCenter.x + 300, kCenter.y});
  EXPECT_TRUE(toggles[1]->isOn()) << "the last one on stays on";
  group->allowSwitchOff = true;
  Tap({kCenter.x + 300, kCenter.y});
  // With switching off allowed, the same tap that did nothing before leaves the group with no
  // active toggle.
  EXPECT_EQ(group->ActiveToggle(), nullptr);
}

TEST_F(UiTest, InputFieldTakesTypedTextWhileFocused) {
  GameObject* canvas = NewCanvas();
  RectTransform* rt =
      NewRect(canvas, "Review", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {600, 80});
  rt->gameObject().AddComponent<Image>();
  auto* field = rt->gameObject().AddComponent<InputField>();
  // Counts characters, not bytes: "hé" is three bytes but two of the four, so only "ll" of the
  // next input fits.
  field->characterLimit = 4;
  std::vector<std::string> changes, ended;
  field->onValueChanged.Subscribe([&](const std::string& s) { changes.push_back(s); });
  field->onEndEdit.Subscribe([&](const std::string& s) { ended.push_back(s); });

  events.TextInput("ignored");  // nothing has the focus yet
  Tap(kCenter);
  EXPECT_TRUE(field->isFocused());
  events.TextInput("h\xC3\xA9");  // "hé": two code points
  events.TextInput("llo");
  EXPECT_EQ(field->text(), "h\xC3\xA9ll") << "the limit counts code points";
  events.Backspace();
  events.Backspace();
  events.Backspace();
  // Three deletions remove l, l and the accented letter, whose two bytes go together; removing
  // single bytes would leave broken text.
  EXPECT_EQ(field->text(), "h");
  events.Submit();
  EXPECT_FALSE(field->isFocused());
  // The first change is the accented text, which also proves that the input sent before the tap
  // raised no event.
  EXPECT_EQ(changes.front(), "h\xC3\xA9");
  // Submitting ends the edit once, with the final text.
  EXPECT_EQ(ended, (std::vector<std::string>{"h"}));
}

// ---------------------------------------------------------------- drawing

TEST_F(UiTest, DrawListIsInOrderWithTintsAlphaAndClips) {
  // Created before the lower canvas on purpose: the draw order must come from the sorting order,
  // not from creation.
  GameObject* top = NewCanvas("Top", 1);
  GameObject* back = NewCanvas("Back", 0);
  RectTransform* panel = FullScreen(back, "Panel");
  panel->gameObject().AddComponent<Image>()->color = {0, 0, 1, 1};
  auto* fade = panel->gameObject().AddComponent<CanvasGroup>();
  // Applies to everything under the panel, so the button's image is expected at half alpha too,
  // although its own colour is opaque.
  fade->alpha = 0.5f;
  Button* b = NewButton(&panel->gameObject(), "Button", {0, 0});
  b->colors.pressed = {0.5f, 0.5f, 0.5f, 1};
  RectTransform* label = FullScreen(&b->gameObject(), "Label");
  auto* text = label->gameObject().AddComponent<Text>();
  text->text = "Go";
  RectTransform* hidden = FullScreen(&panel->gameObject(), "Hidden");
  hidden->gameObject().AddComponent<Image>();
  hidden->gameObject().SetActive(false);
  RectTransform* masked = NewRect(top, "Mask", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {100, 100});
  masked->gameObject().AddComponent<RectMask>();
  RectTransform* spill =
      NewRect(&masked->gameObject(), "Spill", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {500, 500});
  spill->gameObject().AddComponent<Image>();

  // Held down while the list is built, so that the pressed colour is in effect; released at the
  // end.
  events.PointerDown(1, kCenter);
  std::vector<DrawItem> items;
  BuildDrawList(world, {1280, 720}, items);
  // Panel, button, label and spill. The inactive image is left out, and canvases, groups and masks
  // have nothing of their own to draw.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].graphic->name(), "Panel") << "the lower canvas first, parents first";
  EXPECT_EQ(items[1].graphic->name(), "Button");
  EXPECT_EQ(items[2].kind, DrawKind::Text);
  EXPECT_EQ(items[3].graphic->name(), "Spill");
  EXPECT_FLOAT_EQ(items[0].color.a, 0.5f) << "canvas-group alpha";
  EXPECT_FLOAT_EQ(items[1].color.r, 0.5f) << "pressed tint on the button's image";
  EXPECT_FLOAT_EQ(items[1].color.a, 0.5f);
  // At 1280 by 720 the canvas scale is 2/3, so a font size of 30 would be drawn at 20 pixels.
  EXPECT_NEAR(items[2].scale, 2.0f / 3, 1e-4) << "font sizes scale with the canvas";
  EXPECT_TRUE(items[3].clipped);
  // The mask's 100 units become about 66.7 pixels at this scale; clips are in pixels, like
  // ScreenRect.
  ExpectRect(items[3].clip, {0, 0, 100 * 2.0f / 3, 100 * 2.0f / 3});
  events.PointerUp(1, kCenter);
}

// ---------------------------------------------------------------- prefabs

TEST_F(UiTest, PrefabTemplatesLoadByOrientationPath) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir.path() / "Resources" / "UI");
  // Writes one template per orientation, with the same content but its own reference size. The
  // stream is a temporary, so the file is closed and complete when the statement ends.
  auto write = [&](const char* orientation, int w, int h) {
    std::ofstream(dir.path() / "Resources" / "UI" /
                  (std::string("Panel (") + orientation + ").json"))
        << R"({"name": "Panel", "components": [
              {"type": "Canvas", "referenceResolution": [)"
        << w << ", " << h << R"(], "matchWidthOrHeight": 1},
              {"type": "RectTransform"}],
            "children": [
              {"name": "Title", "components": [
                 {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
                  "pivot": [0.5, 1], "sizeDelta": [0, 120]},
                 {"type": "Text", "text": "<b>Rate us</b>", "alignment": "MiddleCenter",
                  "color": "#FF000080", "fontSize": 48}]},
              {"name": "Bar", "components": [
                 {"type": "RectTransform"},
                 {"type": "Image", "imageType": "Filled", "fillMethod": "Horizontal",
                  "fillAmount": 5, "color": [0, 1, 0]}]},
              {"name": "Stars", "components": [
                 {"type": "RectTransform", "sizeDelta": [500, 60]},
                 {"type": "Slider", "maxValue": 5, "wholeNumbers": true, "value": 3.4,
                  "fillRect": "Fill Area/Fill", "colors": {"pressed": "#808080"}}],
               "children": [{"name": "Fill Area", "components": [{"type": "RectTransform"}],
                             "children": [{"name": "Fill",
                                           "components": [{"type": "RectTransform"}]}]}]}]})";
  };
  write("Landscape", 1920, 1080);
  write("Portrait", 1080, 1920);
  // The assets path is shared by the whole process, so it is remembered here and put back in the
  // last statement.
  const auto previousAssets = AssetsPath();
  SetAssetsPath(dir.path());
  // Templates name their components as text, so the names have to be registered before anything is
  // instantiated.
  RegisterUiComponentTypes();

  EXPECT_EQ(OrientationPath("UI/Panel ({0})", UiOrientation::Portrait), "UI/Panel (Portrait)");
  EXPECT_EQ(OrientationOf({1080, 1920}), UiOrientation::Portrait);
  EXPECT_EQ(OrientationOf({1920, 1080}), UiOrientation::Landscape);

  for (UiOrientation o : {UiOrientation::Landscape, UiOrientation::Portrait}) {
    SCOPED_TRACE(OrientationName(o));
    LogCapture cap;
    GameObject* panel = InstantiateResource(world, OrientationPath("UI/Panel ({0})", o));
    ASSERT_NE(panel, nullptr);
    // Out-of-range numbers, such as the fill amount of 5, are clamped quietly; a warning here
    // would mean a key or value was not understood.
    EXPECT_EQ(cap.Count(LogLevel::Warning), 0u);
    auto* canvas = panel->GetComponent<Canvas>();
    EXPECT_EQ(canvas->referenceResolution.x, o == UiOrientation::Portrait ? 1080 : 1920);
    auto* title = panel->transform().Find("Title")->gameObject().GetComponent<Text>();
    EXPECT_EQ(title->alignment, TextAnchor::MiddleCenter);
    EXPECT_NEAR(title->color.a, 128 / 255.0f, 1e-3);
    EXPECT_TRUE(title->runs()[0].bold);
    auto* bar = panel->transform().Find("Bar")->gameObject().GetComponent<Image>();
    EXPECT_EQ(bar->type, ImageType::Filled);
    EXPECT_FLOAT_EQ(bar->fillAmount(), 1);
    // A colour given as three numbers is accepted. Red is checked because the template sets it to
    // 0.
    EXPECT_FLOAT_EQ(bar->color.r, 0);
    auto* stars = panel->transform().Find("Stars")->gameObject().GetComponent<Slider>();
    // The template's 3.4 is rounded because wholeNumbers is set, and is not cut to 1 because
    // maxValue is 5, so both settings are in force for the value.
    EXPECT_FLOAT_EQ(stars->value(), 3);
    EXPECT_NEAR(stars->colors.pressed.r, 128 / 255.0f, 1e-3);
    // The path "Fill Area/Fill" starts at the slider's own object and names a grandchild, so it
    // can only be resolved once the children exist.
    ASSERT_TRUE(stars->fillRect);
    // Loading also moves the fill to match the value: 3 / 5 = 0.6.
    EXPECT_FLOAT_EQ(stars->fillRect->anchorMax.x, 0.6f);
    Vec2 screen = o == UiOrientation::Portrait ? Vec2{720, 1280} : Vec2{1280, 720};
    LayoutCanvases(world, screen);
    auto* titleRect = title->gameObject().GetComponent<RectTransform>();
    // The template matches height, so the scale is 720/1080 in landscape and 1280/1920 in
    // portrait. Both are 2/3, and the 120-unit title becomes 80 pixels.
    EXPECT_NEAR(titleRect->ScreenRect().height,
                120 * screen.y / (o == UiOrientation::Portrait ? 1920 : 1080), 1e-3);
    // Removed at once so the next orientation is laid out in a world without the old panel.
    world.DestroyImmediate(panel);
  }

  LogCapture cap;
  GameObject* bad = Instantiate(world, json::Json::parse(R"({"name": "Bad", "components": [
      {"type": "Text", "alignment": "Sideways"}, {"type": "Slider", "fillRect": "Nowhere"}]})"));
  // An unknown alignment name or a path that leads nowhere costs a warning each, not the whole
  // object.
  ASSERT_NE(bad, nullptr);
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "alignment"));
  EXPECT_TRUE(cap.Contains(LogLevel::Warning, "Nowhere"));
  // A template file that does not exist gives a null object, which callers have to check for.
  EXPECT_EQ(InstantiateResource(world, "UI/Missing (Landscape)"), nullptr);
  SetAssetsPath(previousAssets);
}

}  // namespace
