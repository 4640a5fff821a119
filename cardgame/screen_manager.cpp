// The screen manager: sound effects, first screen, shared keyboard, switches.
#include "cardgame/screen_manager.h"

#include <mikmod.h>

#include <cstdio>
#include <cstdlib>

#include "cardgame/game_main.h"
#include "cardgame/menu.h"
#include "cardgame/menu_screens.h"
#include "cardgame/online/online_context.h"
#include "cardgame/rules.h"
#include "engine/framework/framework.h"
#include "engine/sound/sound.h"

namespace {

MgrProject* g_screenManager = nullptr;
pum_cTask* g_gameKeyboard = nullptr;

const int kKeyC = 'C', kKeyE = 'E', kKeyD = 'D';

// MikMod's output calls need a started sound layer (a failed set-up leaves none).
void SoundOutput(bool on) {
  if (!Mikwin_IsStarted()) return;
  if (on) {
    MikMod_EnableOutput();
  } else {
    MikMod_DisableOutput();
  }
}

// A text on one line: newline, tab and backslash escaped.
void PutEscaped(FILE* file, const char* text) {
  for (const char* c = text; *c; c++) {
    switch (*c) {
      case '\n': fputs("\\n", file); break;
      case '\t': fputs("\\t", file); break;
      case '\\': fputs("\\\\", file); break;
      default: fputc(*c, file); break;
    }
  }
}

void DumpTexts(FILE* file, pum_cTask* task, const char* parentName) {
  for (pum_cTask* child = task->firstChild; child; child = child->nextSibling) {
    if (pum_c2DText* text = dynamic_cast<pum_c2DText*>(child)) {
      fprintf(file, "%s/%s\t", parentName, child->name.GetText());
      PutEscaped(file, text->GetText());
      fputc('\n', file);
    }
    DumpTexts(file, child, child->name.GetText());
  }
}

// FENZO_FIRST_SCREEN may name one of the small screens to open in place of
// the connection screen (tests, and a look at a screen nothing opens).
const char* FirstScreen() {
  const char* wanted = getenv("FENZO_FIRST_SCREEN");
  if (!wanted || !*wanted) return "MenuConnect";
  if (IsSmallScreen(wanted)) return wanted;
  fprintf(stderr, "FENZO_FIRST_SCREEN=%s names no screen it may open; the game starts as usual\n", wanted);
  return "MenuConnect";
}

}  // namespace

void DumpScreenTexts(pum_cTask* screen) {
  const char* path = getenv("FENZO_SCENE_TEXTS");
  if (!screen || !path || !*path) return;
  FILE* file = fopen(path, "a");
  if (!file) return;
  fprintf(file, "screen %s\n", screen->name.GetText());
  DumpTexts(file, screen, "");
  fprintf(file, "end\n");
  fclose(file);
}

MgrProject* GetScreenManager() { return g_screenManager; }
pum_cTask* GetGameKeyboard() { return g_gameKeyboard; }

MgrProject::~MgrProject() {
  if (g_screenManager == this) {
    g_screenManager = nullptr;
    g_gameKeyboard = nullptr;
  }
}

bool MgrProject::Init(bool force) {
  pum_cModeMgr::Init(force);
  g_screenManager = this;
  const char* names[SFX_COUNT];
  for (int i = 0; i < SFX_COUNT; i++) names[i] = SfxName(i);
  kwLoadSounds(names, SFX_COUNT);
  DbLoadLibrary();
  // The screens' thread: the database is reached on workers only.
  DbForbidCallingThread(true);
  OnlineResetStartTexts(OnlineProgram());
  core_cParamList first;
  first.Set("World", "0");
  SetMode(FirstScreen(), &first, 0);
  // The widget library may not serve the keyboard yet: no report then.
  pum_c2DViewport* book = GetBookViewport();
  if (book && kwFindTaskClass("FenzoGameKeyboard")) {
    core_cParamList place;
    place.Set("x", "1536");
    place.Set("y", "3576");
    g_gameKeyboard = book->CreateChild("GameKeyboard", "FenzoGameKeyboard", 1, &place, true, 0);
    if (g_gameKeyboard) {
      g_gameKeyboard->SetVisible(false);
      g_gameKeyboard->enabled = 0;
    }
  }
  return true;
}

void MgrProject::Update() {
  RunSwitch();
  kwKeyUpdate();
  if (kwKeyIsDown(kKeyC) && kwKeyIsDown(kKeyE) && kwKeyIsDown(kKeyD)) NoShuffle = 1;
}

void MgrProject::RunSwitch() {
  if (state == kIdle || ScreenFadeRunning() || ScreenFadeHold() > 0) return;
  switch (state) {
    case kRequested: {
      // A mistyped "Task" or a screen not built yet would leave no screen at
      // all (a black window that takes no input): keep the current one.
      if (nextType.IsEmpty() || !kwFindTaskClass(nextType.GetText())) {
        core_DebugPrint("\nscreen switch to \"%s\" refused: no such screen\n", nextType.GetText());
        old = nullptr;
        pendingValue = publishedValue_;
        // Refused in the middle of another switch: the screen in place is shown.
        Publish();
        return;
      }
      switching_ = 1;
      kwFadeOutMusic(20);
      // Nothing on screen to cover (the first screen, or one replaced from
      // its own set-up before it was shown): no fade out.
      pum_c2DTransform* shown = MenuItemNode(old);
      if (shown && shown->visible) StartScreenFade(1.0f, 30.0f);
      state = kReplace;
      break;
    }
    case kReplace: {
      SoundOutput(false);
      if (old) {
        pum_cTask* leaving = old;
        old = nullptr;
        if (current == leaving) current = nullptr;
        forwardTarget = nullptr;
        leaving->Destroy();
      }
      current = nullptr;
      state = kPublish;
      pum_cTask* next = CreateChild(nextType.GetText(), nextType.GetText(), 1, &nextParams, true, 0);
      current = next;
      if (next) next->SetVisible(false);
      // The new screen asked for the next one from its Init: that request
      // replaces it in turn.
      if (state == kRequested) old = next;
      break;
    }
    case kPublish: Publish(); break;
    default: state = kIdle; break;
  }
}

void MgrProject::Publish() {
  if (switching_) {
    SoundOutput(true);
    StartScreenFade(0.0f, 30.0f);
    switching_ = 0;
  }
  if (current) {
    current->SetVisible(true);
    GameReportScreenShown(current->name.GetText());
  }
  DumpScreenTexts(current);
  EnableForward(true);
  workWord = publishedValue_ = pendingValue;
  state = kIdle;
}

void MgrProject::ToggleBack() {
  // A paused screen takes no message (52 neither): resuming needs only the screen.
  if (state != kIdle || !current || (!paused_ && !Poll())) return;
  paused_ = !paused_;
  current->active = paused_ ? 0 : 1;
}

int MgrProject::HandleMessage(int message, intptr_t a, intptr_t b, intptr_t c) {
  if (message == kwMsgKeysPressed && (static_cast<uint32_t>(a) & kwInputHome)) ToggleBack();
  if (message == kwMsgProject) return 1;
  return pum_cModeMgr::HandleMessage(message, a, b, c);
}
