// Random ".ani" and ".dol" files (made by sprite_builder; the seed is printed,
// FENZO_PROPERTY_SEED repeats a run) stepped with random time scales against a
// model of show-then-advance: the entry shown, the change to state 2 and the
// parts each frame touches agree update after update.
#include <cstdlib>
#include <map>
#include <random>

#include "tests/scene/anim_fixture.h"

namespace scenetest {
namespace {

// Show, then advance: the end test on the clock first (stop, or clock 0), the
// entry at the clock's whole part when it changed, then speed x scale added.
struct ClockModel {
  // The clock counts entries rather than seconds, so its whole part is the entry index and speed
  // is entries per update. At speed 0.5 it runs 0, 0.5, 1, 1.5, which keeps each entry for two
  // updates.
  float clock = 0, speed = 0;
  // Starting at -1 makes entry 0 count as a change, so the first step returns it.
  int index = -1;
  bool stopAtEnd = false, stopped = false;

  // The index to show this update, or -1.
  int Step(uint32_t count, float scale) {
    if (stopped) return -1;
    // An empty list stops even when it loops. Without this test the end branch would reset the
    // clock to 0 and return index 0 into an empty list.
    if (count == 0) return stopped = true, -1;
    // Wrapping sets the clock to 0 and drops the overshoot: four entries at speed 1.5 run 0, 1.5,
    // 3, then 4.5 becomes 0, showing entries 0, 1, 3, 0.
    if (!(clock < static_cast<float>(count))) {
      if (stopAtEnd) return stopped = true, -1;
      clock = 0;
    }
    const int i = static_cast<int>(clock);
    clock += speed * scale;
    // The clock has already moved on, but an unchanged index reports nothing to show. A looping
    // animation with one entry therefore returns 0 once and -1 afterwards.
    if (i == index) return -1;
    return index = i;
  }
};

// Runs once for each test, since gtest builds a new fixture every time. With the variable set,
// both tests start from the same seed; text that is not a number gives seed 0.
uint32_t Seed() {
  const char* given = std::getenv("FENZO_PROPERTY_SEED");
  const uint32_t seed = given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10)) : std::random_device()();
  std::printf("animation model seed %u (FENZO_PROPERTY_SEED repeats it)\n", seed);
  return seed;
}

class AnimationModel : public AnimTest {
 protected:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
  // A time scale as message 81 gives it: 0 to 3 in 4096ths.
  uint32_t Scale() { return static_cast<uint32_t>(Pick(0, 3 * 4096)); }
  // The random choices of a test all come from this generator, so adding, removing or reordering a
  // draw changes every file and scale that follows for a given seed.
  std::mt19937 rng{Seed()};
};

TEST_F(AnimationModel, AnimationFilesShowWhatTheModelShows) {
  for (int file = 0; file < 12; ++file) {
    struct Anim {
      uint32_t rate;
      bool stop;
      std::vector<int> entries;
    };
    std::vector<Anim> anims(static_cast<size_t>(Pick(1, 4)));
    std::string source = "frameset cards\n";
    for (size_t a = 0; a < anims.size(); ++a) {
      Anim& an = anims[a];
      const int kind = Pick(0, 9);
      // One file in ten on average gets a clock that never moves, and one a rate of 100000, which
      // passes the end in one update unless the scale is tiny. The others advance at most 2
      // entries an update at scale 1.
      an.rate = kind == 0 ? 0u : kind == 1 ? 100000u : static_cast<uint32_t>(Pick(1, 120));
      an.stop = Pick(0, 1) == 1;
      const int n = Pick(0, 6);
      // An entry of -1 takes up its time on the clock but leaves the earlier frame showing.
      for (int e = 0; e < n; ++e) an.entries.push_back(Pick(-1, 4));
      source += "anim a" + std::to_string(a) + " rate = " + std::to_string(an.rate) +
                " stop = " + (an.stop ? "1" : "0") + " frames = ";
      for (size_t e = 0; e < an.entries.size(); ++e) source += (e ? "," : "") + std::to_string(an.entries[e]);
      source += "\n";
    }
    const std::string name = "r" + std::to_string(file);
    Build("ani", name + ".ani", source);
    SCOPED_TRACE(source);
    for (size_t a = 0; a < anims.size(); ++a) {
      // Sync=1 starts the item at entry 0, where the model's clock starts; an unsynced item would
      // begin at a random entry. The file name is given without its extension.
      pum_c2DItemEx* item =
          static_cast<pum_c2DItemEx*>(Child(root, "item", "2DItemEx", "Sync=1 Ani=" + name + " Play=a" + std::to_string(a)));
      ClockModel model;
      model.speed = static_cast<float>(anims[a].rate) / 60.0f;
      model.stopAtEnd = anims[a].stop;
      int shown = 0;
      for (int update = 0; update < 40; ++update) {
        const uint32_t scale = Scale();
        // The scale must arrive before UpdateTree, because the advance in that update uses it. The
        // model gets the same value divided by 4096, so 6144 means 1.5.
        item->GetAnimator()->HandleMessage(kwMsgTimeScale, scale, 0, 0);
        const int i = model.Step(static_cast<uint32_t>(anims[a].entries.size()), static_cast<float>(scale) * (1.0f / 4096.0f));
        // Testing i first keeps -1 from being used as a subscript. A negative entry has still
        // become the model's index, but the expected frame stays as it was.
        if (i >= 0 && anims[a].entries[static_cast<size_t>(i)] >= 0) shown = anims[a].entries[static_cast<size_t>(i)];
        root->UpdateTree();
        ASSERT_EQ(shown, item->GetFrame()) << "animation " << a << " update " << update;
        ASSERT_EQ(model.stopped, item->IsAnimationDone()) << "animation " << a << " update " << update;
      }
      // Without this the finished item would stay under root and be updated along with the next
      // one.
      item->Destroy();
    }
  }
}

TEST_F(AnimationModel, DollsTouchThePartsTheModelTouches) {
  for (int file = 0; file < 6; ++file) {
    // Members: a run of top-level sprites, some with one sub-member.
    std::vector<std::string> members;
    std::string mdl = "Model {\n  Img {\n    name = cards\n  }\n";
    const int tops = Pick(1, 3);
    for (int t = 0; t < tops; ++t) {
      // The name holds the member's position in the list. Sub-members are appended straight after
      // their parent, so index m here is compared with index m of the doll's built members.
      const std::string top = "m" + std::to_string(members.size());
      members.push_back(top);
      mdl += "  Sprite {\n    node = " + top + "\n    id = 0\n";
      if (Pick(0, 1)) {
        members.push_back("m" + std::to_string(members.size()));
        mdl += "    Sprite {\n      node = " + members.back() + "\n      id = 1\n    }\n";
      }
      mdl += "  }\n";
    }
    mdl += "}\n";
    // Parts: members in a random order, and a name no member has.
    std::vector<int> parts;  // member per part, -1 for none
    std::string dol = "Doll {\n  Model = f" + std::to_string(file) + "\n";
    const int partCount = Pick(1, static_cast<int>(members.size()) + 1);
    for (int p = 0; p < partCount; ++p) {
      // Draws are independent, so two parts may name the same member and some members may have no
      // part.
      const int member = Pick(-1, static_cast<int>(members.size()) - 1);
      parts.push_back(member);
      dol += "  MemberName {\n    Name = " + (member < 0 ? std::string("ghost") : members[static_cast<size_t>(member)]) + "\n  }\n";
    }
    struct Record {
      int part, frame, x;
    };
    struct Anim {
      int declared;
      bool loop;
      std::vector<std::vector<Record>> frames;
    };
    std::vector<Anim> anims(static_cast<size_t>(Pick(1, 2)));
    for (size_t a = 0; a < anims.size(); ++a) {
      Anim& an = anims[a];
      an.loop = Pick(0, 1) == 1;
      an.frames.resize(static_cast<size_t>(Pick(0, 4)));
      // About a third of the animations may declare up to 3 frames more than they store. The clock
      // runs over the declared count, and the extra frames touch nothing.
      an.declared = Pick(0, 2) == 0 ? static_cast<int>(an.frames.size()) + Pick(0, 3) : static_cast<int>(an.frames.size());
      dol += "  Anim {\n    Label = a" + std::to_string(a) + "\n    Loop = " + (an.loop ? "1" : "0") +
             "\n    NbFrame = " + std::to_string(an.declared) + "\n";
      for (auto& records : an.frames) {
        dol += "    Frame {\n";
        const int n = Pick(0, 4);
        for (int r = 0; r < n; ++r) {
          // Part -1 and part partCount are both out of range and must be ignored, while frame -1
          // hides the member.
          records.push_back({Pick(-1, partCount), Pick(-1, 4), Pick(-500, 500)});
          dol += "      @part " + std::to_string(records.back().part) + " frame = " + std::to_string(records.back().frame) +
                 " x = " + std::to_string(records.back().x) + "\n";
        }
        dol += "    }\n";
      }
      dol += "  }\n";
    }
    dol += "}\n";
    Build("mdl", "f" + std::to_string(file) + ".mdl", mdl);
    Build("dol", "d" + std::to_string(file) + ".dol", dol);
    SCOPED_TRACE(mdl + dol);

    for (size_t a = 0; a < anims.size(); ++a) {
      pum_c2DItemEx* item = static_cast<pum_c2DItemEx*>(
          Child(root, "doll", "2DItemEx", "Sync=1 Dol=d" + std::to_string(file) + " Play=a" + std::to_string(a)));
      pum_c2DDoll* doll = static_cast<pum_c2DAnimatorEx*>(item->GetAnimator())->GetDoll();
      ASSERT_NE(nullptr, doll);
      ASSERT_EQ(members.size(), doll->GetMembers().size());
      // What each member should show: x, visible, frame (built at x 0, shown, its id).
      struct Seen {
        float x = 0;
        bool visible = true;
        int frame = 0;
      };
      std::vector<Seen> seen(members.size());
      for (size_t m = 0; m < members.size(); ++m) seen[m].frame = doll->GetMembers()[m].frames->GetFrameIndex();
      const auto apply = [&](int frame) {
        // Covers both -1, meaning no change, and a declared frame with no records: with 3 stored
        // and 5 declared, frames 3 and 4 leave every member alone.
        if (frame < 0 || static_cast<size_t>(frame) >= anims[a].frames.size()) return;
        for (const Record& r : anims[a].frames[static_cast<size_t>(frame)]) {
          if (r.part < 0 || r.part >= partCount || parts[static_cast<size_t>(r.part)] < 0) continue;
          Seen& s = seen[static_cast<size_t>(parts[static_cast<size_t>(r.part)])];
          // Records apply in file order, so the last one for a member wins. A hiding record still
          // moves the member but keeps its frame index.
          s.x = static_cast<float>(r.x);
          s.visible = r.frame >= 0;
          if (r.frame >= 0) s.frame = r.frame;
        }
      };
      apply(0);  // playing shows the first frame
      ClockModel model;
      model.speed = 0.5f;
      // Loop = 1 is modelled as stopping at the end, and Loop = 0 as starting again.
      model.stopAtEnd = anims[a].loop;
      for (int update = 0; update < 30; ++update) {
        const uint32_t scale = Scale();
        item->GetAnimator()->HandleMessage(kwMsgTimeScale, scale, 0, 0);
        apply(model.Step(static_cast<uint32_t>(anims[a].declared), static_cast<float>(scale) * (1.0f / 4096.0f)));
        root->UpdateTree();
        ASSERT_EQ(model.stopped, item->IsAnimationDone()) << "update " << update;
        // Members no record touched are compared too, which catches a change applied to the wrong
        // one.
        for (size_t m = 0; m < members.size(); ++m) {
          const pum_sBuiltMember& built = doll->GetMembers()[m];
          ASSERT_EQ(seen[m].x, built.node->x) << "member " << m << " update " << update;
          ASSERT_EQ(seen[m].visible, built.node->visible != 0) << "member " << m << " update " << update;
          ASSERT_EQ(seen[m].frame, built.frames->GetFrameIndex()) << "member " << m << " update " << update;
        }
      }
      item->Destroy();
    }
  }
}

}  // namespace
}  // namespace scenetest
