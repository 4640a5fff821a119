// The script task: program blocks, waits on the serving target's reply,
// choices and cases, skipped bodies, the messages of each command, entities
// and their tasks, new tasks from ".ini" files, and scripts that break a rule.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/scene/script_fixture.h"

namespace {

using scenetest::ScriptTest;
using scenetest::Sent;
using scenetest::ServingTarget;

// Every test here starts with a visible Hero and a hidden Marker under the root. They are created
// before the script, because an entity is tied to a task by looking its name up when the script
// starts. A shown Marker or a hidden Hero is then the visible trace that a command ran.
class Script : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    hero = Child(root, "Hero", "2DItemEx", "");
    marker = Child(root, "Marker", "2DItemEx", "ActiveVisible=0");
  }
  // The order gives the indices that the tests use: Hero is 0, Marker is 1 and Ghost is 2. No task
  // called Ghost is created, so its entity covers commands that have only parameters to act on.
  static constexpr const char* kEntities = "entity Hero \"\" \"\" \"Speed=3\"\nentity Marker\nentity Ghost\n";
  pum_cTask* hero = nullptr;
  pum_cTask* marker = nullptr;
};

TEST_F(Script, ProgramBlockShowsThenEndsAndWaitsOnTheFinishFlag) {
  pum_cScript* s = StartScript("s", std::string(kEntities) + "program {\n show Marker 1\n}\n");
  ASSERT_NE(nullptr, s);
  EXPECT_FALSE(Shown(marker));
  Frame();
  EXPECT_TRUE(Shown(marker));
  // The message 96 marks the end of a program block. The same one-element list is expected again
  // after more frames and after the finish flag is set, which proves that the end is reported once
  // and not per frame.
  EXPECT_EQ(std::vector<int>{96}, target->Messages());
  EXPECT_EQ(4u, s->GetCommand());
  EXPECT_TRUE(s->IsDone());
  for (int i = 0; i < 3; ++i) Frame();
  s->SetFinished(true);
  Frame();  // the outermost block has ended: nothing more runs, in one frame or later
  EXPECT_EQ(std::vector<int>{96}, target->Messages());
  EXPECT_FALSE(s->IsBroken());
}

TEST_F(Script, EntitiesGetTheirTasksAndParameters) {
  // ScpPtr, RootTask and FromBoo stand in the file as plain numbers. The script replaces the first
  // with its own address and drops the other two, so that a number from a text file is never used
  // as a pointer. The ParentLayer given by "set" further down is dropped in the same way.
  pum_cScript* s = StartScript("s", "entity Hero \"\" \"\" \"Speed=3 ScpPtr=12345 RootTask=99 FromBoo=1\"\nentity Ghost\n"
                                    "block {\n place Ghost Town 7 8\n show Ghost 1\n set Hero ScpKey k1\n"
                                    " set Hero ParentLayer 4242\n place Hero Village 30 40\n}\n");
  ASSERT_EQ(2, s->GetEntityCount());
  pum_sScriptEntity* h = s->GetEntity(0);
  pum_sScriptEntity* g = s->GetEntity(1);
  EXPECT_EQ(hero, h->task);
  EXPECT_EQ(nullptr, g->task);  // no task of that name under the root
  EXPECT_EQ(3, h->params.GetInt("Speed", 0));
  // DefId is the entity's index in the file, 0 for Hero and 1 for Ghost. The fallback of -1 is a
  // value no index has, so an absent key fails the check instead of passing as 0.
  EXPECT_EQ(0, h->params.GetInt("DefId", -1));
  EXPECT_EQ(1, g->params.GetInt("DefId", -1));
  EXPECT_EQ((void*)s, h->params.GetPointer("ScpPtr"));  // the file's address is not kept
  EXPECT_FALSE(h->params.Has("RootTask"));
  EXPECT_FALSE(h->params.Has("FromBoo"));
  Frame();
  // Ghost has no task, yet "place" and "show" still leave their values in the entity's parameters.
  // For Hero the same "place" also moves the transform and writes the task's own parameters.
  EXPECT_STREQ("Town", g->params.GetString("Quartier", ""));
  EXPECT_EQ(7, g->params.GetInt("X", 0));
  EXPECT_EQ(1, g->params.GetInt("ActiveVisible", 0));
  EXPECT_STREQ("k1", h->scriptKey.GetText());
  EXPECT_FALSE(h->params.Has("ParentLayer"));
  pum_c2DTransform* t = static_cast<pum_c2DTransform*>(hero->transformNode);
  EXPECT_EQ(30.0f, t->x);
  EXPECT_EQ(40.0f, t->y);
  EXPECT_EQ(30, hero->params.GetInt("X", 0));
  // 92 (index, x, y) for each place.
  std::vector<Sent> places;
  // Only the 92s are kept, so other messages cannot shift the indices checked below. Ghost is
  // placed first and has index 1, then Hero with index 0, so the entity index also proves the
  // order of sending.
  for (const Sent& m : target->sent)
    if (m.message == 92) places.push_back(m);
  ASSERT_EQ(2u, places.size());
  EXPECT_EQ(1, places[0].a);
  EXPECT_EQ(0, places[1].a);
  EXPECT_EQ(30, places[1].b);
  EXPECT_EQ(40, places[1].c);
}

TEST_F(Script, WaitsAreServedByTheReply) {
  // One command that may wait, followed by "show Marker 1". Marker therefore stays hidden for as
  // long as the command waits and appears once the script has gone on.
  struct Case {
    const char* body;
    // An empty answer marks a command that completes without any text from the target. The block
    // that checks the waiting state is then skipped, so for such a case the list in "messages" is
    // not compared, only the one in "after".
    const char* answer;         // what the target writes
    std::vector<int> messages;  // sent before the answer
    std::vector<int> after;     // all sent once answered and ended
  } cases[] = {
      {"say \"Hello there\"", "ok", {91}, {91, 91}},
      {"quarter Port 2 3", "quartier", {90}, {90}},
      {"ask Hero \"Well?\"", "yes", {86, 87}, {86, 87}},
      {"dialog Hero \"one\" \"two\"", "ok", {86, 87}, {86, 87, 87, 86}},
      {"notify ping", "", {89}, {89}},  // goes on at once: the reply is "ok" already
      {"scene {\n show Marker 0\n }", "", {85}, {85, 85}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    pum_cScript* s = StartScript("w", std::string(kEntities) + "block {\n " + c.body + "\n show Marker 1\n}\n");
    ASSERT_NE(nullptr, s);
    // The previous case ended with Marker shown. Without hiding it again, the check that the
    // script still waits would fail from the second case on.
    marker->SetVisible(false);
    for (int i = 0; i < 3; ++i) Frame();
    std::vector<int> before = target->Messages();
    // The 96 of a block's end is taken out, so that the lists hold only what the command under
    // test sends.
    before.erase(std::remove(before.begin(), before.end(), 96), before.end());
    if (*c.answer) {
      EXPECT_EQ(c.messages, before);
      EXPECT_FALSE(Shown(marker));
      s->SetReply("not it");  // any other text keeps "ok" and "quartier" waiting
      Frame();
      // "ask" is left out of this check because its answer is not one of the two set words. "not
      // it" may already have ended its wait, whereas "say", "dialog" and "quarter" must still be
      // waiting here.
      if (std::strcmp(c.answer, "yes") != 0) {
        EXPECT_FALSE(Shown(marker));
      }
      // Clearing the reply removes "not it", so the text that ends the wait is the one the target
      // writes during the next frames.
      s->SetReply("");
      target->answer = c.answer;
      // One frame would not be enough for "dialog". Its two texts wait one after the other: the
      // first answer brings the second 87, and the next answer brings the closing 86.
      for (int i = 0; i < 4; ++i) Frame();
      target->answer.clear();
    }
    std::vector<int> after = target->Messages();
    after.erase(std::remove(after.begin(), after.end(), 96), after.end());
    EXPECT_EQ(c.after, after);
    EXPECT_TRUE(Shown(marker));
    EXPECT_TRUE(s->IsDone());
    // Each case has its own script and target. Both are destroyed here, so the next StartScript
    // does not find the old pair still running under the root.
    s->Destroy();
    target->Destroy();
  }
}

TEST_F(Script, MessagesCarryTheirArguments) {
  pum_cScript* s = StartScript("m", std::string(kEntities) +
                                         "block {\n quarter Port 2 3\n say \"Hi\"\n dialog Marker \"a b\"\n}\n");
  // This answer ends only the "quarter" wait. The "say" started after it needs "ok", so the script
  // stands still there and exactly two messages are out when they are counted.
  target->answer = "quartier";
  Frame();
  Frame();
  ASSERT_EQ(2u, target->sent.size());  // answered at once: "say" has started
  EXPECT_EQ(90, target->sent[0].message);
  EXPECT_EQ("Port", target->sent[0].text);
  // The position is scaled by 16 on its way to the target: 2 becomes 32 and 3 becomes 48. "place"
  // differs, as its coordinates are sent just as they are written.
  EXPECT_EQ(32, target->sent[0].b);
  EXPECT_EQ(48, target->sent[0].c);
  target->answer = "ok";
  for (int i = 0; i < 6; ++i) Frame();
  std::vector<Sent>& m = target->sent;
  // The six are 90 for the quarter, 91 twice to open and close the "say", 86 to open the dialog,
  // 87 for its text and 86 to close it. The closing 91 and 86 carry 0 where the opening 86 carries
  // the entity's address.
  ASSERT_EQ(6u, m.size());  // a plain outermost block ends without 96
  EXPECT_EQ(91, m[1].message);
  EXPECT_EQ("Hi", m[1].text);
  EXPECT_EQ(91, m[2].message);
  EXPECT_EQ(0, m[2].a);
  EXPECT_EQ(86, m[3].message);
  EXPECT_EQ((intptr_t)s->GetEntity(1), m[3].a);
  EXPECT_EQ(0, m[3].b);
  EXPECT_EQ(87, m[4].message);
  EXPECT_EQ("a b", m[4].text);
  EXPECT_EQ(86, m[5].message);
  EXPECT_EQ(0, m[5].a);
}

TEST_F(Script, ChoiceEntersTheCaseOfTheReply) {
  // The reply is set before the first frame, so the choice finds it at once. "z" matches neither
  // label: with the default case present D is shown, without it the script keeps waiting and
  // nothing is shown.
  struct Case {
    const char* reply;
    bool withDefault;
    const char* shown;  // the case that ran, "" when it still waits
  } cases[] = {{"b", true, "B"}, {"a", true, "A"}, {"z", true, "D"}, {"z", false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    std::string source = "entity A\nentity B\nentity D\nentity After\nblock {\n choice {\n"
                         "  case a {\n   show A 1\n  }\n  case b {\n   show B 1\n  }\n";
    // A case with an empty label takes a reply that matches none of the named cases. It is added
    // after them, and the "a" and "b" rows check that it does not run in their place.
    if (c.withDefault) source += "  case \"\" {\n   show D 1\n  }\n";
    source += " }\n show After 1\n}\n";
    std::vector<pum_cTask*> items;
    for (const char* n : {"A", "B", "D", "After"}) items.push_back(Child(root, n, "2DItemEx", "ActiveVisible=0"));
    pum_cScript* s = StartScript("c", source);
    s->SetReply(c.reply);
    for (int i = 0; i < 3; ++i) Frame();
    std::string ran;
    // The loop stops before "After", the fourth item. That one is checked apart, since it tells
    // whether the script went on behind the choice and not which case ran.
    for (int i = 0; i < 3; ++i)
      if (Shown(items[i])) ran += items[i]->name.GetText();
    EXPECT_EQ(c.shown, ran);
    // After a case its block is left: the rest of the choice is not run.
    EXPECT_EQ(*c.shown != 0, Shown(items[3]));
    EXPECT_EQ(*c.shown != 0, s->IsDone());
    EXPECT_FALSE(s->IsBroken());
    s->Destroy();
    target->Destroy();
    for (pum_cTask* t : items) t->Destroy();
  }
}

TEST_F(Script, ChoiceReadsTheChosenEntitysTask) {
  pum_cScript* s = StartScript("c", std::string(kEntities) +
                                         "block {\n choose Hero Answer\n choice {\n  case yes {\n   show Marker 1\n  }\n"
                                         " }\n choose Ghost Answer\n choice {\n  case no {\n  }\n }\n}\n");
  Frame();
  EXPECT_FALSE(Shown(marker));  // "Answer" is not set: an empty reply waits
  // The parameter is set between two frames, while the script already waits. The next frame picks
  // it up, so a waiting choice does not hold on to the empty value it found first.
  hero->params.Set("Answer", "yes");
  Frame();
  EXPECT_TRUE(Shown(marker));
  // The ghost has no task: the reply stays "yes", which no case takes.
  for (int i = 0; i < 2; ++i) Frame();
  EXPECT_STREQ("yes", s->GetReply().GetText());
  EXPECT_FALSE(s->IsDone());
  EXPECT_FALSE(s->IsBroken());
}

TEST_F(Script, SkippedBodiesAndLeftBlocks) {
  // "op" writes a command by its bare number. For each of these the body in braces is passed over,
  // so Marker stays hidden, while the command behind the body still runs and hides Hero. The
  // second half matters: a script that simply stopped would also leave Marker hidden.
  for (int number : {7, 22, 23, 26, 27, 31, 200}) {
    SCOPED_TRACE(number);
    pum_cScript* s = StartScript("k", std::string(kEntities) + "block {\n op " + std::to_string(number) +
                                          " {\n  show Marker 1\n }\n show Hero 0\n}\n");
    marker->SetVisible(false);
    Frame();
    EXPECT_FALSE(Shown(marker));
    EXPECT_FALSE(Shown(hero));
    EXPECT_TRUE(s->IsDone());
    s->Destroy();
    target->Destroy();
    // Hero was hidden by the script, and the next number can prove something only if it starts out
    // shown.
    hero->SetVisible(true);
  }
  // "break" leaves its enclosing block; at the outermost level it ends the script.
  pum_cScript* s = StartScript("b", std::string(kEntities) +
                                         "block {\n block {\n  show Hero 0\n  break\n  show Marker 1\n }\n show Hero 1\n}\n");
  Frame();
  EXPECT_FALSE(Shown(marker));
  // Hero is hidden inside the inner block and shown again by the outer one. Seeing it shown proves
  // that "break" left one block only, because a script ended there would have left it hidden.
  EXPECT_TRUE(Shown(hero));
  EXPECT_TRUE(s->IsDone());
  s->Destroy();
  target->Destroy();
  // A "case" that stands outside a choice ends its block in the same way as "break". Both count as
  // a normal end: the script is done but not broken.
  for (const char* outer : {"block {\n break\n show Marker 1\n}\n", "block {\n case x\n show Marker 1\n}\n"}) {
    SCOPED_TRACE(outer);
    s = StartScript("o", std::string(kEntities) + outer);
    Frame();
    EXPECT_FALSE(Shown(marker));
    EXPECT_TRUE(s->IsDone());
    EXPECT_FALSE(s->IsBroken());
    s->Destroy();
    target->Destroy();
  }
}

TEST_F(Script, HaltAndProgramBlocks) {
  // A nested program block ends on the finish flag that "finish" sets at its end.
  pum_cScript* s = StartScript("p", std::string(kEntities) +
                                         "block {\n program 0 {\n  finish {\n  }\n }\n show Marker 1\n halt\n"
                                         " show Hero 0\n}\n");
  Frame();
  EXPECT_TRUE(Shown(marker));
  // "halt" keeps the script where it is. The "show Hero 0" behind it must not run in this frame,
  // nor in the three that follow.
  EXPECT_TRUE(Shown(hero));  // halted before
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_TRUE(Shown(hero));
  EXPECT_EQ(1u, s->GetCommand());
  EXPECT_EQ(std::vector<int>{96}, target->Messages());  // the program block lay directly inside the outermost
}

TEST_F(Script, MoveFlipAndPlayReachTheEntitysTask) {
  // An item that notes each message and does not pass it to its base class. Whatever changes on
  // the item is therefore done by the script directly and not by the item's own handling of the
  // message.
  struct Recorder : pum_c2DItemEx {
    Recorder(pum_cTaskFactory* f, const char* n, const core_cParamList* p) : pum_c2DItemEx(f, n, p) {}
    int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override {
      // Only an 89 carries texts, the key and the value, and they are joined into an owned string
      // during the call. With other messages the same arguments are numbers such as -5, so reading
      // them as text would access an invalid address.
      got.push_back({message, a, b, c, message == 89 ? std::string((const char*)a) + "=" + (const char*)b : ""});
      return 1;
    }
    std::vector<Sent> got;
  };
  kwRegisterTaskClass(new pum_cTaskFactoryOf<Recorder>("Recorder"));
  Recorder* r = static_cast<Recorder*>(Child(root, "Rec", "Recorder", ""));
  // "target" in place of an entity name sends the move to the serving target. Each move waits for
  // "ok", and no answer is set yet, so the first frame stops at the first move with one message
  // recorded.
  pum_cScript* s = StartScript("v", "entity Rec\nblock {\n move Rec -5 3\n move target 7 -1\n flip Rec 1\n"
                                    " show Rec 0\n set Rec Speed 9\n}\n");
  Frame();
  ASSERT_EQ(1u, r->got.size());
  EXPECT_EQ(94, r->got[0].message);
  EXPECT_EQ(-5, r->got[0].a);
  EXPECT_EQ(3, r->got[0].b);
  EXPECT_EQ(-5, s->GetEntity(0)->params.GetInt("MoveX", 0));
  target->answer = "ok";
  Frame();
  // MoveX holds -5 while the move is under way and returns to 0 once it is answered. The fallback
  // of 1 makes sure that a stored 0 is seen and not an absent key.
  EXPECT_EQ(0, s->GetEntity(0)->params.GetInt("MoveX", 1));
  ASSERT_EQ(94, target->sent.at(0).message);
  EXPECT_EQ(7, target->sent[0].a);
  EXPECT_EQ(-1, target->sent[0].b);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(3u, r->got.size());
  EXPECT_EQ(95, r->got[1].message);
  EXPECT_EQ(1, r->got[1].a);
  EXPECT_EQ(1, r->got[1].b);
  // The recorder swallowed the 95, so this mirrored transform was set by the script itself. The
  // message only informs the task.
  EXPECT_EQ(-1.0f, static_cast<pum_c2DTransform*>(r->transformNode)->flipX);
  EXPECT_EQ(89, r->got[2].message);
  EXPECT_EQ("Speed=9", r->got[2].text);
  EXPECT_EQ(1, r->active);  // "set" makes the hidden task active
  EXPECT_EQ(0, r->transformNode->visible);
  EXPECT_TRUE(s->IsDone());
}

// A task the script holds (an entity's, or its target) destroyed while the
// script waits: the commands after the wait act on what is left.
TEST_F(Script, ATaskDestroyedMidRunIsForgotten) {
  for (const bool entityGoes : {true, false}) {
    SCOPED_TRACE(entityGoes ? "the entity's task goes" : "the target goes");
    pum_cTask* victim = Child(root, "Victim", "2DItemEx", "");
    pum_cScript* s = StartScript("d", "entity Victim\nblock {\n say wait\n place Victim Town 5 6\n play Victim Walk\n"
                                      " flip Victim 1\n show Victim 1\n set Victim Speed 9\n notify done\n}\n");
    ASSERT_NE(nullptr, s);
    pum_sScriptEntity* entity = s->GetEntity(0);
    ASSERT_EQ(victim, entity->task);
    Frame();  // waits on the "say"
    ASSERT_EQ(std::vector<int>{91}, target->Messages());
    // The pointer is kept for the round in which the target survives. In the other round it is
    // dangling after the Destroy below and must not be read.
    ServingTarget* const servedBy = target;
    if (entityGoes) {
      victim->Destroy();
    } else {
      target->Destroy();
      target = nullptr;
    }
    // The test writes the reply itself, because in one of the rounds there is no target left to
    // answer.
    s->SetReply("ok");
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_TRUE(s->IsDone());
    EXPECT_FALSE(s->IsBroken());
    // The parameters belong to the entity and not to its task, so all the commands leave their
    // values here whether or not the task still exists.
    EXPECT_STREQ("Town", entity->params.GetString("Quartier", ""));
    EXPECT_EQ(5, entity->params.GetInt("X", 0));
    EXPECT_STREQ("Walk", entity->params.GetString("Play", ""));
    EXPECT_EQ(1, entity->params.GetInt("Flip", 0));
    EXPECT_EQ(1, entity->params.GetInt("ActiveVisible", 0));
    EXPECT_EQ(9, entity->params.GetInt("Speed", 0));
    if (entityGoes) {
      EXPECT_EQ(nullptr, entity->task);
      EXPECT_EQ(servedBy, s->GetTarget());
      // The second 91 closes the "say", 92 comes from "place" and 89 from "notify". The play,
      // flip, show and set between them send the target nothing.
      EXPECT_EQ((std::vector<int>{91, 91, 92, 89}), servedBy->Messages());
    } else {
      EXPECT_EQ(victim, entity->task);
      EXPECT_EQ(nullptr, s->GetTarget());
      EXPECT_EQ(5, victim->params.GetInt("X", 0));
      EXPECT_TRUE(Shown(victim));
      EXPECT_EQ(-1.0f, static_cast<pum_c2DTransform*>(victim->transformNode)->flipX);
      victim->Destroy();
    }
    s->Destroy();
  }
}

// A script hidden from messages (inactive or disabled) while its entity's task
// or its target is destroyed must still forget it: once shown again, every
// command that acts on the entity's task, and the wait's end that tells the
// target, would otherwise reach freed memory.
TEST_F(Script, AHiddenScriptForgetsTasksDestroyedMeanwhile) {
  struct Command {
    const char* source;
    const char* key;  // the entity parameter the command leaves
    const char* value;
  } commands[] = {
      {"place Victim Town 5 6", "Quartier", "Town"},
      {"move Victim 3 4", "MoveX", "0"},  // back to 0 once the move was answered
      {"play Victim Walk", "Play", "Walk"},
      {"flip Victim 1", "Flip", "1"},
      {"show Victim 1", "ActiveVisible", "1"},
      {"set Victim Speed 9", "Speed", "9"},
      {"choose Victim Pick\n choice {\n  case ok {\n  }\n }", "Done", "1"},
  };
  // A pointer to member lets the same loop body clear and restore either flag. With seven
  // commands, two flags and two kinds of loss this makes 28 runs.
  struct Hiding {
    const char* name;
    uint8_t pum_cTask::*flag;
  } hidings[] = {{"inactive", &pum_cTask::active}, {"disabled", &pum_cTask::enabled}};
  for (const Command& command : commands)
    for (const Hiding& hiding : hidings)
      for (const bool entityGoes : {true, false}) {
        SCOPED_TRACE(std::string(command.source) + ", " + hiding.name + ", " +
                     (entityGoes ? "the entity's task goes" : "the target goes"));
        pum_cTask* victim = Child(root, "Victim", "2DItemEx", "Pick=ok");  // the choice's answer
        pum_cScript* s = StartScript("h", std::string("entity Victim\nblock {\n say wait\n ") + command.source +
                                              "\n set Victim Done 1\n}\n");
        ASSERT_NE(nullptr, s);
        pum_sScriptEntity* entity = s->GetEntity(0);
        ASSERT_EQ(victim, entity->task);
        Frame();  // waits on the "say"
        // The flag is cleared only around the Destroy and no frame runs in between. The script is
        // thus hidden at the one moment when the task goes.
        s->*hiding.flag = 0;
        if (entityGoes) {
          victim->Destroy();
          victim = nullptr;
        } else {
          target->Destroy();
          target = nullptr;
        }
        s->*hiding.flag = 1;
        for (int i = 0; i < 3; ++i) {
          // The reply is written before each frame because the "say", a move and a choice each
          // need one, and the target that would answer may be gone.
          s->SetReply("ok");
          Frame();
        }
        EXPECT_FALSE(s->IsBroken());
        // "Done" is set by the last command, so it shows that the script got past the command
        // under test and did not stop in it.
        EXPECT_STREQ("1", entity->params.GetString("Done", ""));
        EXPECT_STREQ(command.value, entity->params.GetString(command.key, ""));
        // The victim's pointer was set to null if it was destroyed, so one comparison covers both
        // outcomes: a forgotten task must be null and a living one must still be held. The target
        // below is compared in the same way.
        EXPECT_EQ(victim, entity->task);
        EXPECT_EQ(target, s->GetTarget());
        s->Destroy();
        if (victim) victim->Destroy();
        if (target) target->Destroy();
        target = nullptr;
      }
}

// A task moved under another parent lives on: the script keeps driving it.
TEST_F(Script, ATaskMovedMidRunIsKept) {
  for (const bool entityMoves : {true, false}) {
    SCOPED_TRACE(entityMoves ? "the entity's task moves" : "the target moves");
    pum_cTask* victim = Child(root, "Victim", "2DItemEx", "");
    pum_cTask* elsewhere = Child(root, "Elsewhere", "2DNode", "");
    pum_cScript* s = StartScript("m", "entity Victim\nblock {\n say wait\n place Victim Town 5 6\n}\n");
    ASSERT_NE(nullptr, s);
    Frame();  // waits on the "say"
    (entityMoves ? victim : static_cast<pum_cTask*>(target))->Reparent(elsewhere, nullptr);
    s->SetReply("ok");
    Frame();
    EXPECT_EQ(victim, s->GetEntity(0)->task);
    EXPECT_EQ(target, s->GetTarget());
    EXPECT_EQ(5, victim->params.GetInt("X", 0));
    EXPECT_EQ((std::vector<int>{91, 91, 92}), target->Messages());
    s->Destroy();
    // The moved task is now a child of "Elsewhere" and goes with it. Only the one that stayed
    // under the root is destroyed by hand afterwards, since destroying the moved one again would
    // be a second Destroy.
    elsewhere->Destroy();
    if (entityMoves) {
      target->Destroy();
    } else {
      victim->Destroy();
    }
    target = nullptr;
  }
}

TEST_F(Script, NewTaskFromAnIniFile) {
  // Records the request for a new task, message 0, which brings the type, a parameter list and the
  // name. It copies the values during the call and creates nothing. The 97s are counted apart, as
  // they would go to an entity's task.
  struct Parent : pum_cTask {
    Parent(pum_cTaskFactory* f, const char* n, const core_cParamList* p) : pum_cTask(f, n, p) {}
    void Update() override {}
    bool Init(bool force) override { return InitDefault(force); }
    int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override {
      if (message == 0) {
        type = (const char*)a;
        const core_cParamList* list = (const core_cParamList*)b;
        config = list->GetString("MGConfig", "?");
        speed = list->GetInt("Speed", -1);
        hasAddress = list->Has("RootTask") || list->Has("Camera") || list->Has("RenderTarget");
        name = (const char*)c;
      }
      if (message == 97) ++entityMessages;
      return 1;
    }
    std::string type, config, name;
    int speed = 0, entityMessages = 0;
    // Starts as true, so the later check passes only if the message arrived and its list held none
    // of the three addresses.
    bool hasAddress = true;
  };
  kwRegisterTaskClass(new pum_cTaskFactoryOf<Parent>("Parent"));
  Parent* p = static_cast<Parent*>(Child(root, "Hero", "Parent", ""));  // the script's parent and an entity's task
  {
    std::ofstream ini(dir + "/quest.ini");
    // The numbers for RootTask, Camera and RenderTarget must not reach the new task, while Speed=4
    // must. The name "Quest 2" is passed on as "Quest", without the part after the space.
    ini << "[Task]\nName=Quest 2\nType=2DItemEx\nParams=\"Speed=4 RootTask=77 Camera=4096 RenderTarget=4096\"\n";
  }
  Compile("n", "entity Hero\nentity Marker\nblock {\n newtask quest\n newtask none\n show Marker 1\n}\n");
  target = static_cast<scenetest::ServingTarget*>(Child(root, "Target", "ServingTarget", ""));
  // The script is created by hand to give it this parent and no RootTask. Hero and Marker then
  // stay without tasks although tasks of those names exist, which is why Marker is still hidden at
  // the end of the first frame.
  core_cParamList params("Script=n");
  pum_cScript* s = static_cast<pum_cScript*>(p->CreateChild("Script", "Script", 1, &params, true, 0));
  s->SetTarget(target);
  target->script = s;
  Frame();
  EXPECT_EQ("2DItemEx", p->type);
  EXPECT_EQ("quest", p->config);
  EXPECT_EQ(4, p->speed);
  EXPECT_FALSE(p->hasAddress);
  EXPECT_EQ("Quest", p->name);
  EXPECT_EQ(0, p->entityMessages);  // no root given: the entity has no task
  EXPECT_FALSE(Shown(marker));
  // Each "newtask" waits for a reply of its own, so "done" is written once per command. The second
  // request goes out only in the frame after the first reply.
  s->SetReply("done");
  Frame();  // a missing file gives the defaults
  EXPECT_EQ("", p->type);
  EXPECT_EQ("none", p->config);
  EXPECT_EQ("NewTask", p->name);
  s->SetReply("done");
  Frame();
  EXPECT_TRUE(s->IsDone());
}

TEST_F(Script, ChangeQuartierUpdatesTheLastEntityOfThatName) {
  // Two entities share the name, so the test can tell which one is updated: index 1 changes and
  // index 0 stays as it was. The "halt" keeps the script alive without sending anything.
  pum_cScript* s = StartScript("q", "entity Hero\nentity Hero\nblock {\n halt\n}\n");
  Frame();
  core_cParamList action("Action=ChangeQuartier TgtName=Hero Goto=Port NewX=3 NewY=4 Dir=2");
  EXPECT_EQ(1, s->HandleMessage(84, (intptr_t)&action, 0, 0));
  EXPECT_FALSE(s->GetEntity(0)->params.Has("Quartier"));
  EXPECT_STREQ("Port", s->GetEntity(1)->params.GetString("Quartier", ""));
  // The new position is converted from cells of 16: 3 becomes 48 and 4 becomes 64.
  EXPECT_EQ(48, s->GetEntity(1)->params.GetInt("PosX", 0));
  EXPECT_EQ(64, s->GetEntity(1)->params.GetInt("PosY", 0));
  EXPECT_EQ(2, s->GetEntity(1)->params.GetInt("Dir", 0));
  core_cParamList other("Action=Jump");
  s->HandleMessage(84, (intptr_t)&other, 0, 0);
  ASSERT_EQ(2u, target->sent.size());  // every action is passed on
  EXPECT_EQ(84, target->sent[1].message);
  EXPECT_EQ((intptr_t)&other, target->sent[1].a);
  EXPECT_EQ(0, s->HandleMessage(85, 0, 0, 0));
}

TEST_F(Script, NoTargetNoFileNoCode) {
  // Without a target nothing is sent and waits wait for any reply.
  Compile("t", std::string(kEntities) + "block {\n say hi\n show Marker 1\n}\n");
  core_cParamList params("Script=t");
  params.SetPointer("RootTask", root);
  pum_cScript* s = static_cast<pum_cScript*>(root->CreateChild("Script", "Script", 1, &params, true, 0));
  ASSERT_TRUE(s->HasCode());
  // A second Load is turned down with 0 and leaves the running code in place, as the frames below
  // show.
  EXPECT_EQ(0, s->Load("t", root));  // code already loaded
  Frame();
  Frame();
  EXPECT_FALSE(Shown(marker));
  s->SetReply("ok");
  Frame();
  EXPECT_TRUE(Shown(marker));
  core_cParamList missing("Script=nothing");
  pum_cScript* none = static_cast<pum_cScript*>(root->CreateChild("S2", "Script", 1, &missing, true, 0));
  // A script whose file cannot be found is still created as a task. It just has no code, and the
  // report names the file that was looked for.
  EXPECT_FALSE(none->HasCode());
  Frame();
  ASSERT_FALSE(Reports().empty());
  EXPECT_NE(std::string::npos, Reports().back().find("nothing.bin"));
}

// A task that destroys the script when it hears one message: as the script's
// target, as an entity's task, or as its parent (a mode switch).
class Breaker : public ServingTarget {
 public:
  using ServingTarget::ServingTarget;
  // The message is recorded before anything is destroyed, so the test can count it. The pointer is
  // cleared before the Destroy, because a message that arrives during the destruction would
  // otherwise destroy the script a second time. The script's own sending call is still on the
  // stack at this point.
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override {
    ServingTarget::HandleMessage(message, a, b, c);
    if (message == breakOn && script) {
      pum_cScript* s = script;
      script = nullptr;
      s->Destroy();
    }
    return 1;
  }
  int breakOn = -1;
};

class ScriptDestroyed : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    kwRegisterTaskClass(new pum_cTaskFactoryOf<Breaker>("Breaker"));
  }
};

// A script destroyed by the receiver of a message it sends stops there: it
// writes nothing of its own and sends nothing more, whichever command sent it.
TEST_F(ScriptDestroyed, AScriptDestroyedByAMessageItSendsStopsThere) {
  enum Role { kTarget, kEntity, kParent };
  struct Case {
    // The text leaves the outermost block open. The test appends "notify after" and the closing
    // brace, so a script that runs on after its destruction betrays itself by the text "after".
    const char* block;  // the outermost block's command and contents
    int message;
    Role breaker;
  } cases[] = {
      {"block {\n say wait", 91, kTarget},
      {"block {\n quarter Port 2 3", 90, kTarget},
      {"block {\n dialog Hero \"one\" \"two\"", 86, kTarget},
      {"block {\n dialog Hero \"one\" \"two\"", 87, kTarget},
      {"block {\n ask Hero \"Well?\"", 86, kTarget},
      {"block {\n ask Hero \"Well?\"", 87, kTarget},
      {"block {\n notify ping", 89, kTarget},
      {"block {\n scene {\n }", 85, kTarget},
      {"block {\n place Hero Town 1 2", 92, kTarget},
      {"block {\n program 0 {\n  finish {\n  }\n }", 96, kTarget},
      {"block {\n move Hero 3 4", 94, kEntity},
      {"block {\n flip Hero 1", 95, kEntity},
      {"block {\n set Hero Speed 9", 89, kEntity},
      {"block {\n newtask quest", 97, kEntity},
      {"block {\n newtask quest", kwMsgSwitchMode, kParent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.block) + ", destroyed on " + std::to_string(c.message));
    Compile("b", std::string("entity Hero\n") + c.block + "\n notify after\n}\n");
    // Just one of the three roles is a Breaker in each case. The target and Hero are recording
    // tasks in any case, so both lists can be searched for "after".
    ServingTarget* served = static_cast<ServingTarget*>(
        Child(root, "Target", c.breaker == kTarget ? "Breaker" : "ServingTarget", ""));
    pum_cTask* hero = Child(root, "Hero", c.breaker == kEntity ? "Breaker" : "ServingTarget", "");
    pum_cTask* host = c.breaker == kParent ? Child(root, "Host", "Breaker", "") : root;
    Breaker* breaker = static_cast<Breaker*>(c.breaker == kTarget ? served : c.breaker == kEntity ? hero : host);
    breaker->breakOn = c.message;
    core_cParamList params("Script=b");
    params.SetPointer("RootTask", root);
    pum_cScript* s = static_cast<pum_cScript*>(host->CreateChild("Script", "Script", 1, &params, true, 0));
    ASSERT_TRUE(s->HasCode());
    s->SetTarget(served);
    // The script is handed over last, so a message heard while it is being created does not
    // trigger the destruction.
    breaker->script = s;
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(nullptr, breaker->script);
    EXPECT_EQ(nullptr, root->FindByName("Script"));
    int heard = 0;
    for (const Sent& m : breaker->sent) heard += m.message == c.message;
    // Exactly one means that the script did not carry on. A dialog destroyed on its opening 86,
    // for instance, would send a second 86 on closing.
    EXPECT_EQ(1, heard);
    for (const ServingTarget* t : {served, static_cast<ServingTarget*>(hero)})
      for (const Sent& m : t->sent) EXPECT_NE("after", m.text);
    served->Destroy();
    hero->Destroy();
    // The host may be the root itself, which the test did not create and must not destroy.
    if (host != root) host->Destroy();
  }
}

// Scripts each breaking one rule: refused at load, or stopped where they break it.
TEST_F(Script, HostileScriptsAreRefusedOrStopped) {
  // Wraps a body in a valid entity table and outermost block, so that only the body breaks a rule.
  // The length counts its own header of one command byte and four length bytes: a body of 2 bytes
  // gives 7, written lowest byte first.
  auto outer = [](std::vector<uint8_t> body, uint8_t command = 0) {
    std::vector<uint8_t> out = {1, 0, 'H', 'e', 'r', 'o', 0, 0, 0, 0, command};
    uint32_t length = (uint32_t)body.size() + 5;
    for (int i = 0; i < 4; ++i) out.push_back((uint8_t)(length >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  std::vector<uint8_t> deep;
  // Each block is a bare header of 3 bytes whose length covers itself and everything nested in it,
  // from 99 for the first down to 3 for the last. All the blocks fit exactly, so the depth alone
  // breaks a rule.
  for (int i = 0; i < 33; ++i) deep.insert(deep.end(), {0, (uint8_t)(3 * (33 - i)), 0});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // False means the file is refused and the script has no code. True means the file loads and
    // the rule is broken only when the script runs into it.
    bool loads;
  } cases[] = {
      {"entity text without its NUL", {1, 0, 'H', 'e', 'r', 'o'}, false},
      {"no outermost block", {0, 0}, false},
      {"outermost block past the file", {0, 0, 0, 50, 0, 0, 0}, false},
      {"outermost length below its header", {0, 0, 0, 2, 0, 0, 0}, false},
      {"one byte", {7}, false},
      {"block header cut by its frame", outer({12, 5}), true},
      {"block past its enclosing block", outer({0, 9, 0}), true},
      {"block length below its header", outer({0, 1, 0}), true},
      {"operand past its block", outer({12, 4, 0, 0}), true},
      {"text past its block", outer({10, 7, 0, 0, 0, 'W', 'a'}), true},
      {"entity out of the table", outer({12, 6, 0, 1, 0, 1}), true},
      {"0xFFFF for a command other than move", outer({12, 6, 0, 0xFF, 0xFF, 1}), true},
      {"33 frames", outer(deep), true},
      {"case label past its case", outer({19, 9, 0, 21, 6, 0, 'a', 'b', 'c'}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("h.bin", c.bytes);
    core_cParamList params("Script=h");
    params.SetPointer("RootTask", root);
    pum_cScript* s = static_cast<pum_cScript*>(root->CreateChild("Script", "Script", 1, &params, true, 0));
    EXPECT_EQ(c.loads, s->HasCode());
    // An empty reply would make a choice wait before it looks at any label. "z" lets the row with
    // the overlong case label reach the comparison.
    s->SetReply("z");
    for (int i = 0; i < 3; ++i) Frame();
    // A refused script is not marked as broken, since it never ran; a loaded one must be. The same
    // flag therefore serves both checks.
    EXPECT_EQ(c.loads, s->IsBroken());
    EXPECT_TRUE(Shown(hero));
    s->Destroy();
  }
}

}  // namespace
