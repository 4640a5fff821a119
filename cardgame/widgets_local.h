// What the widget sources share: child creation from a parameter text, frame
// sizes, scales and zones.
#pragma once

#include <string>

#include "cardgame/widgets.h"

namespace widgets {

// A child task created active, last, from a parameter text; null for an
// unknown type.
pum_cTask* MakeChild(pum_cTask* parent, const char* name, const char* type, const std::string& params);
// The width and height of the item's current frame; 0 without a graphic.
void FrameSize(const pum_c2DItemEx* item, int* width, int* height);
// The task's node scale (nothing without a node).
void ScaleNode(pum_cTask* task, float sx, float sy);
// Node, normal, pressed and On-look scale all (sx, sy).
void SetAllScales(pum_cButton* button, float sx, float sy);
// The button's input zone.
void SetZone(pum_cButton* button, int left, int top, int right, int bottom);
// A shown text child in the font, justified.
pum_c2DText* MakeText(pum_cTask* parent, const char* name, const char* font, int justifyX, int justifyY);
// The toggle click: checked flips, SFX_Valid, then the button's own click.
void ToggleClick(pum_cButton* button, uint8_t* checked);
// A text's scale (both axes) and a move down by dy.
void PlaceText(pum_c2DText* text, float scale, float dy);

}  // namespace widgets
