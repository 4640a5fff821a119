// The script task ("Script"): runs a compiled scene script "<Script>.bin", a
// table of named entities and one tree of nested command blocks. Each frame it
// runs commands until one has to wait, usually for the reply of the task that
// serves the script (its target: shows dialogues, moves the view, switches the
// quarter). Scripts come from files, so every block, operand, text and entity
// index is checked as it runs; a script breaking a rule stops with a debug line
// giving the offset.
#pragma once

#include <cstdint>

#include "engine/framework/framework.h"

// Parameter keys that carry an object's address as decimal text. They may come
// only from lists the engine fills: lists read from files lose them.
bool kwIsAddressKey(const char* name);
// Removes every address key from the list.
void kwDropAddressKeys(core_cParamList& list);

// One entity of a script: a named thing of the scene and the task showing it.
struct pum_sScriptEntity : core_cHeapObject {
  core_cString name;
  core_cString name2;
  core_cString name3;
  core_cParamList params;
  core_cString scriptKey;
  pum_cTask* task = nullptr;      // found by name under the root task; none once it leaves the tree
  int64_t scriptPosition = -1;    // offset into the code set by command 6; -1: none
};

class pum_cScript : public pum_cTask {
 public:
  static constexpr int kMaxDepth = 32;

  pum_cScript(pum_cTaskFactory* factory, const char* name, const core_cParamList* params);
  ~pum_cScript() override;

  void Update() override;
  // The first time: the target cleared, then Load of "Script" with the root
  // task whose address "RootTask" holds. A forced Init does not reload.
  bool Init(bool force) override;
  // Frees the entities and the code, then stops as a task.
  void Exit() override;
  // 84: "ChangeQuartier" updates the entity "TgtName"; every action is passed
  // on to the target. kwMsgTaskRemoved (the script listens to the tree once it
  // has code or a target): a task leaving the tree is no longer an entity's
  // task nor the target; one that only moves in it stays.
  int HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) override;

  // Reads "<baseName>.bin". 1; 0 when the file is missing or unreadable, its
  // entity table is malformed, or code is already loaded.
  int Load(const char* baseName, pum_cTask* root);
  // The same from bytes in memory (what Load does with the file).
  int LoadBytes(const uint8_t* bytes, uint32_t size, pum_cTask* root);

  // The task that serves the script, and the reply it writes. Without room
  // among the task listeners the script keeps no target.
  void SetTarget(pum_cTask* target);
  pum_cTask* GetTarget() const { return target_; }
  void SetReply(const char* text) { reply_.Set(text); }
  const core_cString& GetReply() const { return reply_; }
  void SetFinished(bool on) { finished_ = on ? 1 : 0; }

  int GetEntityCount() const { return entityCount_; }
  pum_sScriptEntity* GetEntity(int index) const;
  uint32_t GetCommand() const { return command_; }
  int GetDepth() const { return depth_; }
  bool HasCode() const { return code_ != nullptr; }
  // Stopped for a broken rule (the debug line says where).
  bool IsBroken() const { return broken_ != 0; }
  // The outermost block has ended: no further command is read.
  bool IsDone() const { return code_ && depth_ == 0; }

 private:
  struct Frame {
    uint32_t end;
    uint32_t command;
  };

  bool Run();
  bool End();
  bool RunCommand(uint32_t number);
  bool EndCommand(uint32_t number);
  bool PushNext();
  void Break(const char* why);

  // Operand readers inside the current frame; false (script broken) past it.
  bool ReadU8(uint32_t& out);
  bool ReadU16(uint32_t& out);
  bool ReadText(const char*& out);
  bool ReadEntity(pum_sScriptEntity*& out, bool targetAllowed = false);
  uint32_t FrameEnd() const { return frames_[depth_ - 1].end; }
  void SkipBody() { position_ = FrameEnd(); }

  void SetEntityParam(pum_sScriptEntity* entity, const char* key, const char* value);
  void SetEntityParamInt(pum_sScriptEntity* entity, const char* key, int value);
  // A message to another task (direct: its handler alone, whatever its flags);
  // false when the receiver destroyed the script, which then stops there,
  // touching nothing of its own.
  bool Send(pum_cTask* to, int message, intptr_t a, intptr_t b, intptr_t c, bool direct = false);
  // Send to the target; true without one.
  bool ToTarget(int message, intptr_t a, intptr_t b, intptr_t c);
  bool RunChoice();
  bool RunNewTask();
  // Registers the script as a task listener; without room, forgets every
  // task it holds.
  void Listen();
  void FreeAll();

  uint8_t* code_ = nullptr;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  uint32_t command_ = 0;
  uint16_t phase_ = 0;
  Frame frames_[kMaxDepth] = {};
  uint16_t depth_ = 0;
  pum_sScriptEntity** entities_ = nullptr;
  uint16_t entityCount_ = 0;
  uint8_t finished_ = 0;
  uint8_t broken_ = 0;
  core_cString reply_;
  pum_sScriptEntity* choiceEntity_ = nullptr;
  core_cString choiceKey_;
  pum_sScriptEntity* moved_ = nullptr;  // command 9's entity while it waits
  pum_cTask* target_ = nullptr;
  uint8_t listening_ = 0;
};

using pum_cScriptFactory = pum_cTaskFactoryOf<pum_cScript>;
