// Seeded random scripts from script_builder (place, move, play, flip, show and
// movement settings) over sprite items that each carry a ModMove, served by a
// target answering "ok": after every frame each item's position, flip,
// visibility and mover state equal a model of the commands. The seeds are
// printed; FENZO_SCRIPT_SEED replays one.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scene/script_fixture.h"

namespace {

using scenetest::ScriptTest;

// The number goes to the script builder and also sizes the model, so the names Item0 to Item3 stay
// within the array.
constexpr int kItems = 4;

// The defaults must equal the state of a freshly created item and mover, because the first
// comparison already covers items that no command has touched.
struct ItemModel {
  float x = 0, y = 0, flipX = 1;
  bool active = true, visible = true;
  // The mover.
  bool stopped = true;
  float vx = 0, vy = 0, lowerX = 0, upperX = 0, deactivate = -300.0f;
};

struct Model {
  std::vector<std::vector<std::string>> commands;
  size_t next = 0;
  bool waiting = false;  // a move waits one frame for the target's "ok"
  ItemModel items[kItems];
  // Gravity=36 on the mover is per second squared. At 60 frames a second that is 36 / 3600 = 0.01
  // per frame squared.
  const float gravity = 36.0f / 3600.0f;

  // Items move before the commands run, so a command shows its effect on the motion one frame
  // later. The position uses the old speed: the first falling frame leaves y alone and raises vy
  // to 0.01, the second adds that 0.01 to y.
  void Frame() {
    for (ItemModel& m : items) {
      if (!m.active) continue;
      m.x += m.vx;
      m.y += m.vy;
      if (!m.stopped) {
        m.vy += gravity;
        // Nothing in the model changes lowerX, and vx starts at 0, so this clamp keeps vx at 0
        // whatever upperX is.
        m.vx = std::max(std::min(m.vx, m.upperX), m.lowerX);
        m.vy = std::max(std::min(m.vy, 1000.0f), -1000.0f);
      }
    }
    waiting = false;
    while (next < commands.size() && !waiting) Run(commands[next++]);
  }

  void Run(const std::vector<std::string>& c) {
    // "Item2" gives index 2 from the character behind the four letters. "target" gives null, which
    // only "move" may name, as the other commands write through the pointer.
    auto item = [&](const std::string& name) -> ItemModel* {
      return name == "target" ? nullptr : &items[std::atoi(name.c_str() + 4)];
    };
    ItemModel* m = item(c[1]);
    if (c[0] == "place") {
      m->x = (float)std::atoi(c[3].c_str());
      m->y = (float)std::atoi(c[4].c_str());
    } else if (c[0] == "move") {
      waiting = true;
    } else if (c[0] == "flip") {
      m->flipX = c[2] == "1" ? -1.0f : 1.0f;
    } else if (c[0] == "show") {
      m->active = m->visible = c[2] == "1";
    } else if (c[0] == "set") {
      // Any setting wakes the item and starts its mover, even one with no field here, but a hidden
      // item stays invisible.
      m->active = true;
      m->stopped = false;
      const std::string& key = c[2];
      const int n = std::atoi(c[3].c_str());
      // The speed is given per second and stored per frame: 90 becomes 1.5. The conversion to
      // float comes before the division, because the results are compared for exact equality.
      if (key == "SpeedMax") m->upperX = (float)std::strtod(c[3].c_str(), nullptr) / 60.0f;
      if (key == "FlipX") m->flipX = n ? -1.0f : 1.0f;
      // The height is added to the position and not assigned, so repeating the command lifts the
      // item again.
      if (key == "HeightHestal") m->y += (float)-n;
      if (key == "DeactivateDistance") m->deactivate = (float)n;
    }
  }
};

class ScriptProperty : public ScriptTest {};

TEST_F(ScriptProperty, RandomScriptsMatchTheirModel) {
  unsigned base = 20261219;
  int runs = 12;
  // A given seed replaces the base and cuts the twelve runs to one, so a failing script is
  // replayed alone.
  if (const char* seed = std::getenv("FENZO_SCRIPT_SEED")) base = (unsigned)std::strtoul(seed, nullptr, 10), runs = 1;
  for (int run = 0; run < runs; ++run) {
    const unsigned seed = base + (unsigned)run;
    std::printf("script seed %u\n", seed);
    SCOPED_TRACE("FENZO_SCRIPT_SEED=" + std::to_string(seed));
    const std::string src = dir + "/random.txt";
    toolstest::Run made = toolstest::RunTool(
        FENZO_SCRIPT_BUILDER, {"--random", std::to_string(seed), "--entities", std::to_string(kItems), "--commands", "80", src});
    ASSERT_EQ(0, made.status) << made.output;
    std::ifstream in(src);
    std::stringstream text;
    text << in.rdbuf();

    Model model;
    std::istringstream lines(text.str());
    std::string line;
    bool inBlock = false;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string word; words >> word;) w.push_back(word);
      if (w.empty() || w[0][0] == '#' || w[0] == "entity") continue;
      if (w[0] == "block") {
        inBlock = true;
        continue;
      }
      // Reading stops at the first closing brace, which suits only a script with one flat block.
      if (w[0] == "}") break;
      if (inBlock) model.commands.push_back(w);
    }

    std::vector<pum_cTask*> items;
    std::vector<pum_cModMove*> movers;
    for (int i = 0; i < kItems; ++i) {
      const std::string name = "Item" + std::to_string(i);
      items.push_back(Child(root, name.c_str(), "2DItemEx", ""));
      movers.push_back(static_cast<pum_cModMove*>(Child(items.back(), "Move", "ModMove", "Gravity=36")));
    }
    pum_cScript* s = StartScript("random", text.str());
    ASSERT_NE(nullptr, s);
    target->answer = "ok";

    // Each command costs at most one frame of waiting, so the 80 are through by about frame 80.
    // The remaining frames compare pure motion.
    for (int frame = 1; frame <= 200; ++frame) {
      Frame();
      model.Frame();
      for (int i = 0; i < kItems; ++i) {
        SCOPED_TRACE("frame " + std::to_string(frame) + " item " + std::to_string(i));
        const ItemModel& m = model.items[i];
        const pum_c2DTransform* t = static_cast<pum_c2DTransform*>(items[i]->transformNode);
        const pum_cModMove* mover = movers[i];
        ASSERT_EQ(m.x, t->x);
        ASSERT_EQ(m.y, t->y);
        ASSERT_EQ(m.flipX, t->flipX);
        ASSERT_EQ(m.active, items[i]->active != 0);
        ASSERT_EQ(m.visible, t->visible != 0);
        ASSERT_EQ(m.stopped, mover->stopped != 0);
        ASSERT_EQ(m.vx, mover->velocityX);
        ASSERT_EQ(m.vy, mover->velocityY);
        ASSERT_EQ(m.upperX, mover->upperX);
        ASSERT_EQ(m.deactivate, mover->deactivateDistance);
        ASSERT_EQ(0, mover->onGround);
      }
    }
    EXPECT_TRUE(s->IsDone());
    EXPECT_FALSE(s->IsBroken());
    s->Destroy();
    target->Destroy();
    for (pum_cTask* t : items) t->Destroy();
  }
}

}  // namespace
