// The script interpreter.
#include "engine/scene/script.h"

#include <cstring>

#include "engine/framework/framework.h"
#include "engine/scene/ini_file.h"
#include "engine/scene/sprite_item.h"

namespace {

// Every key read with GetPointer or written with SetPointer is one of these
// (a scene test reads the sources to hold to it).
const char* const kAddressKeys[] = {"FromBoo",  "ParentLayer", "NextLayer", "PrevLayer",      "WX2DLayerPtr",
                                    "ShapeLayerPtr", "LayerGfx", "BlockList", "RootTask",     "ScpPtr",
                                    "TimeFactorList", "FrameInfos", "Camera",  "RenderTarget"};

// A command resumed after the blocks inside it ended (or a block left it)
// rather than started: it reads no operands again.
constexpr uint16_t kResumed = 0xFFFF;

// Load and LoadBytes both refuse more than this, 64 * 1048576 = 67108864 bytes, which leaves
// 32-bit offsets ample room.
constexpr uint32_t kMaxScriptBytes = 64u << 20;

// Low byte first: the bytes 0x34 0x12 give 0x1234. Reading byte by byte also works at odd offsets,
// which are common in the packed code.
uint32_t Get16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

// A NUL-terminated text at [at, end): its length, or -1 when it does not end there.
int64_t TextLength(const uint8_t* code, uint32_t at, uint32_t end) {
  for (uint32_t i = at; i < end; ++i)
    if (code[i] == 0) return i - at;
  return -1;
}

}  // namespace

bool kwIsAddressKey(const char* name) {
  for (const char* key : kAddressKeys)
    if (name && std::strcmp(name, key) == 0) return true;
  return false;
}

void kwDropAddressKeys(core_cParamList& list) {
  bool any = false;
  for (const core_cParamEntry* e = list.GetHead(); e && e != list.GetChainEnd(); e = e->GetNext())
    if (kwIsAddressKey(e->GetName())) any = true;
  // The list is rebuilt only when there is something to drop; building a second list avoids
  // removing entries while walking the chain.
  if (!any) return;
  core_cParamList kept;
  for (const core_cParamEntry* e = list.GetHead(); e && e != list.GetChainEnd(); e = e->GetNext())
    if (!kwIsAddressKey(e->GetName())) kept.Set(e->GetName(), e->GetValue());
  list = kept;
}

pum_cScript::pum_cScript(pum_cTaskFactory* factory, const char* name, const core_cParamList* params)
    : pum_cTask(factory, name, params) {
  reply_.Reserve(32);
}

pum_cScript::~pum_cScript() { FreeAll(); }

void pum_cScript::Listen() {
  if (listening_) return;
  // Being a listener is what brings kwMsgTaskRemoved to HandleMessage, which then clears pointers
  // to the removed task. Without it the script may hold no task pointers, so a failed registration
  // drops them all.
  listening_ = kwAddTaskListener(this) ? 1 : 0;
  if (listening_) return;
  // Pointers nobody would tell it to forget.
  core_DebugPrint("\nScript %s: no room among the task listeners, it acts on no task", name.GetText());
  for (int i = 0; i < entityCount_; ++i) entities_[i]->task = nullptr;
  target_ = nullptr;
}

void pum_cScript::SetTarget(pum_cTask* target) {
  // The target is stored before Listen so that a failed registration clears it again.
  target_ = target;
  if (target) Listen();
}

void pum_cScript::FreeAll() {
  // The script leaves the listeners first, so no removal message arrives while the entity table is
  // being freed. A null code_ afterwards lets a new script be loaded.
  if (listening_) kwRemoveTaskListener(this);
  listening_ = 0;
  for (int i = 0; i < entityCount_; ++i) delete entities_[i];
  core_MemFree(entities_);
  entities_ = nullptr;
  entityCount_ = 0;
  core_MemFree(code_);
  code_ = nullptr;
  size_ = position_ = 0;
  depth_ = 0;
  choiceEntity_ = nullptr;
  moved_ = nullptr;
}

bool pum_cScript::Init(bool force) {
  // A forced Init of a script already initialised leaves it running where it is instead of loading
  // it again.
  if (initialised && force) return active != 0;
  InitDefault(force);
  target_ = nullptr;
  core_cString script = GetParam("Script", "");
  // A script that fails to load does not make Init fail; code_ stays null and Update then does
  // nothing.
  if (!script.IsEmpty()) Load(script.GetText(), static_cast<pum_cTask*>(params.GetPointer("RootTask")));
  return active != 0;
}

void pum_cScript::Exit() {
  FreeAll();
  pum_cTask::Exit();
}

pum_sScriptEntity* pum_cScript::GetEntity(int index) const {
  return index >= 0 && index < entityCount_ ? entities_[index] : nullptr;
}

int pum_cScript::Load(const char* baseName, pum_cTask* root) {
  if (code_ || !baseName) return 0;
  char name[kwDATA_FILE_NAME_MAX + 1];
  // The 4 is the length of ".bin"; the buffer has one more byte for the terminating NUL.
  if (std::strlen(baseName) + 4 > kwDATA_FILE_NAME_MAX) return 0;
  std::strcpy(name, baseName);
  std::strcat(name, ".bin");
  uint32_t size = kwDataFileSize(name);
  if (size == 0 || size > kMaxScriptBytes || !kwDataFileOpen(name, 0)) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(core_MemAlloc(size));
  bool read = kwDataFileRead(0, bytes, size) == size;
  // The file is closed even after a short read, and either failure rejects the script. LoadBytes
  // keeps its own copy, so this buffer can be freed in every case.
  bool closed = kwDataFileClose(0) == 0;
  int result = read && closed ? LoadBytes(bytes, size, root) : 0;
  core_MemFree(bytes);
  if (!result) core_DebugPrint("\nScript %s: not loaded", name);
  return result;
}

// Reads a 16-bit entity count, four NUL-terminated texts for each entity, then the outermost
// block: a command byte and a 32-bit length that includes this 5-byte header. A failed check
// returns 0 with the script unchanged.
int pum_cScript::LoadBytes(const uint8_t* bytes, uint32_t size, pum_cTask* root) {
  if (code_ || !bytes || size < 2 || size > kMaxScriptBytes) return 0;
  uint32_t count = Get16(bytes);
  uint32_t at = 2;
  // Check the whole entity table and the outermost block before keeping anything.
  for (uint32_t i = 0; i < count; ++i)
    for (int t = 0; t < 4; ++t) {
      int64_t n = TextLength(bytes, at, size);
      if (n < 0) return 0;
      at += (uint32_t)n + 1;
    }
  // Each text was found to end before size, so at cannot exceed it and the unsigned subtraction
  // cannot wrap.
  if (size - at < 5) return 0;
  uint32_t length = Get32(bytes + at + 1);
  if (length < 5 || length > size - at) return 0;

  code_ = static_cast<uint8_t*>(core_MemAlloc(size));
  std::memcpy(code_, bytes, size);
  size_ = size;
  entities_ = static_cast<pum_sScriptEntity**>(core_MemAlloc(sizeof(pum_sScriptEntity*) * (count ? count : 1)));
  const char* text = reinterpret_cast<const char*>(code_) + 2;
  for (uint32_t i = 0; i < count; ++i) {
    pum_sScriptEntity* e = new pum_sScriptEntity;
    const char* texts[4];
    for (const char*& t : texts) {
      t = text;
      text += std::strlen(text) + 1;
    }
    e->name.Set(texts[0]);
    e->name2.Set(texts[1]);
    e->name3.Set(texts[2]);
    e->params.Parse(texts[3]);
    kwDropAddressKeys(e->params);
    // DefId and ScpPtr are set after the address keys are dropped: ScpPtr is itself one of those
    // keys and would be removed, and neither can be overridden by the file's text.
    e->params.SetInt("DefId", (int)i);
    e->params.SetPointer("ScpPtr", this);
    e->task = root ? root->FindByName(texts[0]) : nullptr;
    entities_[i] = e;
    // The count grows with each stored entity, so it never covers an unfilled slot of the table.
    entityCount_ = (uint16_t)(i + 1);
  }
  // Listening starts once the table is filled, so a failed registration also clears the task
  // pointers found just above.
  Listen();
  // With at 2 and length 20, the outermost frame ends at 22 and reading starts at 7, after the
  // header.
  frames_[0] = Frame{at + length, code_[at]};
  depth_ = 1;
  position_ = at + 5;
  // Command 0 passes at once in RunCommand, so the first Update goes straight to the first inner
  // block. The outermost block's own command is used when the block ends, by EndCommand.
  command_ = 0;
  phase_ = 0;
  finished_ = 0;
  broken_ = 0;
  return 1;
}

void pum_cScript::Break(const char* why) {
  // Only the first fault is reported; from then on broken_ keeps Update from running the script.
  if (!broken_) core_DebugPrint("\nScript %s: %s at offset %u", name.GetText(), why, position_);
  broken_ = 1;
}

// ---------------------------------------------------------------------------
// Execution

void pum_cScript::Update() {
  // Runs commands until one has to wait, the script breaks or the outermost block ends. A true
  // result from Run opens the next inner block; false leaves command_ and phase_ as they are, so
  // the next Update asks the same command again.
  if (!code_ || broken_ || depth_ == 0) return;
  pum_cTaskWatch self(this);  // a command's message may destroy the script
  bool go = Run();
  while (!self.Gone() && go && !broken_) {
    bool stopped = false;
    // One position can end several nested blocks, so frames are popped until one has bytes left.
    // Each popped command gets its EndCommand, which may change command_ or position_; false from
    // it stops the popping and runs command_ as resumed.
    while (depth_ > 0 && position_ == FrameEnd()) {
      const Frame frame = frames_[--depth_];
      command_ = frame.command;
      phase_ = kResumed;
      bool more = End();
      if (self.Gone() || broken_) return;
      if (!more) {
        stopped = true;
        break;
      }
    }
    // Once the outermost block has ended nothing more is read.
    if (depth_ == 0) return;
    if (!stopped && !PushNext()) return;
    go = Run();
  }
}

bool pum_cScript::PushNext() {
  uint32_t end = FrameEnd();
  // Inner blocks have a 3-byte header, a command byte and a 16-bit length that counts the header.
  // At position 10 a length of 8 gives a frame ending at 18 with operands from 13. A length under
  // 3 would not get past the header, and one beyond the enclosing frame would break the nesting.
  if (end - position_ < 3) return Break("block header past its block"), false;
  uint32_t length = Get16(code_ + position_ + 1);
  if (length < 3 || length > end - position_) return Break("block past its enclosing block"), false;
  if (depth_ >= kMaxDepth) return Break("blocks nested too deep"), false;
  frames_[depth_++] = Frame{position_ + length, code_[position_]};
  command_ = code_[position_];
  phase_ = 0;
  position_ += 3;
  return true;
}

bool pum_cScript::Run() { return RunCommand(command_); }
bool pum_cScript::End() { return EndCommand(command_); }

bool pum_cScript::ReadU8(uint32_t& out) {
  if (depth_ == 0 || FrameEnd() - position_ < 1) return Break("operand past its block"), false;
  out = code_[position_++];
  return true;
}

bool pum_cScript::ReadU16(uint32_t& out) {
  if (depth_ == 0 || FrameEnd() - position_ < 2) return Break("operand past its block"), false;
  out = Get16(code_ + position_);
  position_ += 2;
  return true;
}

bool pum_cScript::ReadText(const char*& out) {
  // The search stops at the frame's end, so a text cannot run into the next block. The result
  // points into code_ and is valid only until FreeAll.
  int64_t n = depth_ ? TextLength(code_, position_, FrameEnd()) : -1;
  if (n < 0) return Break("text past its block"), false;
  out = reinterpret_cast<const char*>(code_ + position_);
  position_ += (uint32_t)n + 1;
  return true;
}

bool pum_cScript::ReadEntity(pum_sScriptEntity*& out, bool targetAllowed) {
  uint32_t index;
  if (!ReadU16(index)) return false;
  out = nullptr;
  // 0xFFFF stands for the target and gives a null entity with true, so callers that allow it must
  // test for null. Elsewhere it fails the range check below, since the table has at most 65535
  // entries.
  if (index == 0xFFFF && targetAllowed) return true;
  if (index >= entityCount_) return Break("entity out of the table"), false;
  out = entities_[index];
  return true;
}

void pum_cScript::SetEntityParam(pum_sScriptEntity* entity, const char* key, const char* value) {
  // An address from a script would be followed blindly by whoever reads it.
  if (kwIsAddressKey(key)) return;
  // ScpKey is kept twice, in its own field and in the parameter list.
  if (std::strcmp(key, "ScpKey") == 0) entity->scriptKey.Set(value);
  entity->params.Set(key, value);
}

void pum_cScript::SetEntityParamInt(pum_sScriptEntity* entity, const char* key, int value) {
  core_cString text(value);
  SetEntityParam(entity, key, text.GetText());
}

bool pum_cScript::Send(pum_cTask* to, int message, intptr_t a, intptr_t b, intptr_t c, bool direct) {
  // The receiver may destroy the script. False means it is gone, so callers return at once without
  // touching a member.
  pum_cTaskWatch self(this);
  if (direct) {
    to->HandleMessage(message, a, b, c);
  } else {
    to->SendEvent(message, a, b, c, true);
  }
  return !self.Gone();
}

bool pum_cScript::ToTarget(int message, intptr_t a, intptr_t b, intptr_t c) {
  // Having no target counts as success, so a script without one runs on.
  return !target_ || Send(target_, message, a, b, c);
}

namespace {

pum_c2DTransform* TransformOf(pum_cTask* task) {
  return task ? dynamic_cast<pum_c2DTransform*>(task->transformNode) : nullptr;
}

}  // namespace

bool pum_cScript::RunCommand(uint32_t number) {
  // Phase 0 is a fresh start that reads operands, 1 or 2 a later call of a waiting command, and
  // kResumed a return after inner blocks. True lets Update go on; false means waiting, broken or
  // destroyed.
  const bool resumed = phase_ == kResumed;
  const bool first = phase_ == 0;
  if (resumed) {
    // Only the waits are checked again.
    switch (number) {
      case 1:
      case 2:
        return false;
      case 3:
      case 4:
        return number == 4 ? finished_ != 0 : true;
      case 13:
        return reply_ == "quartier";
      case 14:
      case 17:
        return reply_ == "ok";
      case 9:
      case 18:
      case 25:
      case 28:
        return !reply_.IsEmpty();
      default:
        return true;
    }
  }
  phase_ = 1;
  pum_sScriptEntity* entity = nullptr;
  uint32_t flag, x, y;
  const char* text = nullptr;
  switch (number) {
    case 0:
    case 5:
    case 15:
    case 16:
    case 24:
    case 30:
      if (number == 16 && !ToTarget(85, 1, 0, 0)) return false;
      return true;
    case 1:
    case 2:
      // Commands 1 and 2 never let the script past them, whatever the phase.
      return false;
    case 3:
      if (!ReadU16(x)) return false;
      // Command 3 clears the flag that command 5 sets when its block ends; command 4 waits for it.
      finished_ = 0;
      return true;
    case 4:
      return finished_ != 0;
    case 6:
      if (!ReadEntity(entity)) return false;
      // Remembers where this entity's body starts, just after the index, and passes over it
      // without running it.
      entity->scriptPosition = position_;
      SkipBody();
      return true;
    case 8: {
      if (!ReadEntity(entity) || !ReadText(text) || !ReadU16(x) || !ReadU16(y)) return false;
      SetEntityParam(entity, "Quartier", text);
      SetEntityParamInt(entity, "X", (int)x);
      SetEntityParamInt(entity, "Y", (int)y);
      // The entity's own list has the position even without a task; a live task gets it in its
      // parameters and on its transform as well.
      if (entity->task) {
        entity->task->params.SetInt("X", (int)x);
        entity->task->params.SetInt("Y", (int)y);
        if (pum_c2DTransform* t = TransformOf(entity->task)) t->SetPos((float)x, (float)y);
      }
      if (!ToTarget(92, entity->params.GetInt("DefId", 0), (intptr_t)x, (intptr_t)y)) return false;
      return true;
    }
    case 9: {
      if (!first) {
        if (reply_.IsEmpty()) return false;
        if (moved_) {
          SetEntityParam(moved_, "MoveX", "0");
          SetEntityParam(moved_, "MoveY", "0");
        }
        return true;
      }
      // Cleared before the message is sent, so a reply given while it is handled still counts at
      // the next Update.
      reply_.Set("");
      if (!ReadEntity(entity, true) || !ReadU16(x) || !ReadU16(y)) return false;
      // The two values are signed: 0xFFF0 moves by -16.
      const intptr_t dx = (int16_t)x, dy = (int16_t)y;
      if (entity) {
        SetEntityParamInt(entity, "MoveX", (int)dx);
        SetEntityParamInt(entity, "MoveY", (int)dy);
        if (entity->task && !Send(entity->task, 94, dx, dy, 0)) return false;
      } else if (!ToTarget(94, dx, dy, 0)) {
        return false;
      }
      moved_ = entity;
      return false;
    }
    case 10:
      if (!ReadEntity(entity) || !ReadText(text)) return false;
      SetEntityParam(entity, "Play", text);
      if (pum_c2DItemEx* item = dynamic_cast<pum_c2DItemEx*>(entity->task)) item->PlayAnimation(text);
      return true;
    case 11:
      if (!ReadEntity(entity) || !ReadU8(flag)) return false;
      if (entity->task) {
        if (pum_c2DTransform* t = TransformOf(entity->task)) t->SetFlipX(flag != 0);
        if (!Send(entity->task, 95, 1, (intptr_t)flag, 0)) return false;
      }
      SetEntityParamInt(entity, "Flip", (int)flag);
      return true;
    case 12:
      if (!ReadEntity(entity) || !ReadU8(flag)) return false;
      SetEntityParamInt(entity, "ActiveVisible", (int)flag);
      if (entity->task) entity->task->SetVisible(flag != 0);
      return true;
    case 13:
      if (!first) return reply_ == "quartier";
      if (!ReadText(text) || !ReadU16(x) || !ReadU16(y)) return false;
      if (!ToTarget(90, (intptr_t)text, (intptr_t)x * 16, (intptr_t)y * 16)) return false;
      // Cleared after the message, so whatever reply_ held before, or was given during the call,
      // does not count; the wait ends with a later "quartier".
      reply_.Set("");
      return false;
    case 14:
      if (!first) return reply_ == "ok";
      if (!ReadText(text)) return false;
      if (!ToTarget(91, (intptr_t)text, 0, 0)) return false;
      reply_.Set("");
      return false;
    case 17:
      // With two texts in the block, the first call sends message 86 and the first text, an "ok"
      // brings the second text, and the next "ok" finds the block used up and returns true.
      // EndCommand then sends message 86 with zeros.
      if (first) {
        if (!ReadEntity(entity)) return false;
        if (!ToTarget(86, (intptr_t)entity, 0, 0)) return false;
        phase_ = 2;
      } else if (reply_ != "ok") {
        return false;
      }
      // One line per wait, while the block holds more text.
      if (position_ >= FrameEnd()) return true;
      if (!ReadText(text)) return false;
      if (!ToTarget(87, (intptr_t)text, 0, 0)) return false;
      reply_.Set("");
      return false;
    case 18:
      if (!first) return !reply_.IsEmpty();
      if (!ReadEntity(entity)) return false;
      if (!ToTarget(86, (intptr_t)entity, 1, 0) || !ReadText(text)) return false;
      if (!ToTarget(87, (intptr_t)text, 0, 0)) return false;
      reply_.Set("");
      return false;
    case 19:
      return RunChoice();
    case 20:
      if (!ReadEntity(entity) || !ReadText(text)) return false;
      choiceEntity_ = entity;
      choiceKey_.Set(text);
      return true;
    case 21:
      return ReadText(text);
    case 25:
      if (!first) return !reply_.IsEmpty();
      return RunNewTask();
    case 28:
      if (first) {
        // The reply starts as "ok", so the script goes on in the same Update unless handling the
        // message empties it.
        reply_.Set("ok");
        if (!ReadText(text)) return false;
        if (!ToTarget(89, (intptr_t)text, 0, 0)) return false;
      }
      return !reply_.IsEmpty();
    case 29: {
      const char* value = nullptr;
      if (!ReadEntity(entity) || !ReadText(text) || !ReadText(value)) return false;
      SetEntityParam(entity, text, value);
      if (entity->task) {
        entity->task->active = 1;
        if (!Send(entity->task, 89, (intptr_t)text, (intptr_t)value, 0)) return false;
      }
      return true;
    }
    default:  // 7, 22, 23, 26, 27 and above 30: the body is skipped
      SkipBody();
      return true;
  }
}

bool pum_cScript::RunChoice() {
  // When command 20 named an entity with a live task, the reply is read from that task's
  // parameter; otherwise the last reply_ is used. An empty one makes the choice wait.
  if (choiceEntity_ && choiceEntity_->task)
    reply_.Set(choiceEntity_->task->params.GetString(choiceKey_.GetText(), ""));
  if (reply_.IsEmpty()) return false;
  const uint32_t end = FrameEnd();
  int64_t fallback = -1;
  // Walks the case blocks by their lengths without running them. The first label equal to the
  // reply wins, else the first case with an empty label; with neither, the choice waits and is
  // tried again at the next Update.
  for (uint32_t at = position_; at < end;) {
    if (end - at < 3) return Break("case header past its block"), false;
    uint32_t length = Get16(code_ + at + 1);
    if (length < 3 || length > end - at) return Break("case past its block"), false;
    int64_t n = TextLength(code_, at + 3, at + length);
    if (n < 0) return Break("case label past its case"), false;
    const char* label = reinterpret_cast<const char*>(code_ + at + 3);
    if (reply_ == label) {
      // Points at the case's header, not its body, so that PushNext opens it like any other block.
      position_ = at;
      return true;
    }
    if (n == 0 && fallback < 0) fallback = at;
    at += length;
  }
  if (fallback < 0) return false;
  position_ = (uint32_t)fallback;
  return true;
}

bool pum_cScript::RunNewTask() {
  // Each entity's task is given the address of the entity's parameters before the switch. A task
  // removed by one of these messages has its pointer cleared in HandleMessage, so the loop then
  // skips it.
  for (int i = 0; i < entityCount_; ++i)
    if (entities_[i]->task && !Send(entities_[i]->task, 97, (intptr_t)&entities_[i]->params, 0, 0, true)) return false;
  const char* file = nullptr;
  if (!ReadText(file)) return false;
  core_cIniFile ini;
  ini.Load(file);
  core_cString taskName, type, config, extra;
  ini.GetString("Task", "Name", "NewTask", taskName);
  ini.GetString("Task", "Type", "", type);
  ini.GetString("Task", "MGConfig", file, config);
  ini.GetString("Task", "Params", " ", extra);
  // With MGConfig a.ini and Params Level=2 the text is "MGConfig=a.ini Level=2"; without an
  // MGConfig entry the name of the file itself is used.
  core_cString text("MGConfig=");
  text += config;
  text += " ";
  text += extra;
  // Receivers of message 0 read a parameter list; addresses never come from a file.
  core_cParamList list(text.GetText());
  kwDropAddressKeys(list);
  // The parent switching modes may well destroy the script.
  if (parent && !Send(parent, kwMsgSwitchMode, (intptr_t)type.GetText(), (intptr_t)&list,
                      (intptr_t)taskName.GetText(), true))
    return false;
  // Starts the wait of command 25, which ends with the first non-empty reply.
  reply_.Set("");
  return false;
}

bool pum_cScript::EndCommand(uint32_t number) {
  switch (number) {
    case 1:
      // The block of command 1 has run; as command 2 the script now stays here for good.
      command_ = 2;
      return false;
    case 2:
      return false;
    case 3:
      // The body is done and command 4 takes over: the script goes on at once if a command 5 ended
      // inside, else it waits for finished_. Message 96 goes out only when the block was the
      // outermost or directly inside it, since depth_ is already reduced here.
      command_ = 4;
      if (depth_ <= 1 && !ToTarget(96, 0, 0, 0)) return false;
      return finished_ != 0;
    case 4:
      return finished_ != 0;
    case 5:
      finished_ = 1;
      return true;
    case 14:
      if (!ToTarget(91, 0, 0, 0)) return false;
      return true;
    case 15:
      // Leaves the enclosing block too; at the outermost level the script ends.
      if (depth_ == 0) return false;
      // The enclosing frame is dropped without its own EndCommand. False stops the popping in
      // Update, which then runs the enclosing command as resumed.
      --depth_;
      position_ = frames_[depth_].end;
      command_ = frames_[depth_].command;
      return false;
    case 16:
      if (!ToTarget(85, 0, 0, 0)) return false;
      return true;
    case 17:
      if (!ToTarget(86, 0, 0, 0)) return false;
      return true;
    case 21:
      if (depth_ == 0) return false;
      // The end of a chosen case jumps to the end of the enclosing block, so the cases after it
      // are not run. True lets Update close that block too.
      position_ = frames_[depth_ - 1].end;
      command_ = frames_[depth_ - 1].command;
      return true;
    default:
      return true;
  }
}

int pum_cScript::HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == kwMsgTaskRemoved) {
    // A task that only moves (b: its new parent) lives on.
    if (b) return 1;
    const pum_cTask* gone = reinterpret_cast<const pum_cTask*>(a);
    for (int i = 0; i < entityCount_; ++i)
      if (entities_[i]->task == gone) entities_[i]->task = nullptr;
    if (target_ == gone) target_ = nullptr;
    return 1;
  }
  if (message != kwMsgAction) return 0;
  const core_cParamList* action = reinterpret_cast<const core_cParamList*>(a);
  if (action && std::strcmp(action->GetString("Action", ""), "ChangeQuartier") == 0) {
    const char* target = action->GetString("TgtName", "");
    // Searched from the end, so with duplicate names the last entity gets the change, and only
    // that one.
    for (int i = entityCount_ - 1; i >= 0; --i) {
      pum_sScriptEntity* e = entities_[i];
      if (e->name != target) continue;
      SetEntityParam(e, "Quartier", action->GetString("Goto", "Village"));
      // NewX and NewY are multiplied by 16, so NewX=5 is stored as PosX 80. Only the entity's
      // parameters change here, not its task.
      SetEntityParamInt(e, "PosX", action->GetInt("NewX", 0) * 16);
      SetEntityParamInt(e, "PosY", action->GetInt("NewY", 0) * 16);
      SetEntityParamInt(e, "Dir", action->GetInt("Dir", 0));
      break;
    }
  }
  // The action is passed on whether or not an entity matched. The target may destroy the script,
  // so nothing after this touches a member.
  ToTarget(kwMsgAction, a, b, c);
  return 1;
}
