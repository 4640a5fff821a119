// The 2D scene: what the game includes of it. The rasteriser manager (the
// scene's top: display lists and their factories, over the display system of
// engine/render), the scene's task classes and the font look-up.
#pragma once

#include "engine/scene/rasteriser.h"

class core_cParamList;
class pum_cFontSet;

// Registers the scene's task classes, in order: "2DViewport", "2DLayerEx",
// "2DNode", "2DItemEx", "2DAnimatorEx", "2DAnimatorStd", "2DText", "2DInput",
// "Script", "ModMove", "ModFX", "ModRespawn", "ModClock", "Button" as far as
// they exist. Start-up calls it through its hooks, after the framework's own.
void kwRegisterSceneTaskClasses();

// The font set of the label from the font table (kwGetFontTable; one
// reference added); defined with the scene's font table, whose class it needs.
pum_cFontSet* kwGetFont(const char* label, const core_cParamList* argument);
