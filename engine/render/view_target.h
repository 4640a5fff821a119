// GL view targets: the chain the program window is built on. Rendering a
// target lets each of its views draw through its cameras, then passes the
// display system's flag to the target. Only the window is ever made.
#pragma once

#include <cstdint>

#include "engine/render/view.h"

#define KW_WINDOW_TITLE "Vask.Tolmir 1.6"

class pum_cGLViewTarget : public pum_cViewTarget {
 public:
  pum_cGLViewTarget() {}
  ~pum_cGLViewTarget() override {}

  // Draw(true).
  void Render() override { Draw(true); }
  // Every view's cameras draw; with redraw, Flag(display system's flag).
  virtual void Draw(bool redraw);
  // Told the display system's flag after each redraw.
  virtual void Flag(bool value) = 0;
  bool TestMask(uint32_t bits) const { return (mask_ & bits) != 0; }
  bool GetActiveFlag() const { return active_ != 0; }
  void SetActiveFlag(bool value) { active_ = value ? 1 : 0; }
  void SetMask(uint32_t bits) { mask_ = bits; }
  void SetUserWord(int32_t value) { userWord_ = value; }
  int32_t GetUserWord() const { return userWord_; }

 protected:
  int32_t left_ = 0;
  int32_t top_ = 0;
  int32_t userWord_ = 0;
  uint8_t active_ = 0;
  uint32_t mask_ = 0;
};

class pum_cGLViewTargetEx : public pum_cGLViewTarget {
 public:
  pum_cGLViewTargetEx() : spare_{0, 0} {}
  // Only clears the ready flag (views are kept).
  void Release() override { ClearReady(); }
  void ClearReady() { ready_ = 0; }

 protected:
  uint8_t spare_[2];
  uint8_t fullscreen_ = 0;
};

class pum_cGLWindow : public pum_cGLViewTargetEx {
 public:
  void Flag(bool) override {}
  // Opens the display at (right - left) x (bottom - top), then takes position
  // and size from the GL viewport and the depth 32. Always true: a failed open
  // is noticed by the main loop.
  bool Open(const char* name, int left, int top, int right, int bottom, bool fullscreen);
  // kwRenderOpen at 24 bits, the window title, the frame clock started with the
  // display. Always true.
  bool OpenDisplay(const char* name, int width, int height, bool fullscreen);
  int32_t GetLeft() const { return left_; }
  int32_t GetTop() const { return top_; }
  bool IsFullscreen() const { return fullscreen_ != 0; }

  pum_cGLWindow* nextOwned = nullptr;  // the display system's chain of the windows it opened
};
