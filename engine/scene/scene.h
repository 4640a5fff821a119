// The 2D scene: what the game includes of it. The rasteriser manager (the
// scene's top: display lists and their factories, over the display system of
// engine/render), transform nodes, graphic resources (frame sets over texture
// atlases), the 2D camera, the scene's task classes and the font look-up.
#pragma once

#include "engine/framework/framework.h"
#include "engine/scene/animator.h"
#include "engine/scene/batch.h"
#include "engine/scene/behaviour.h"
#include "engine/scene/bounded_node.h"
#include "engine/scene/camera_2d.h"
#include "engine/scene/display_list.h"
#include "engine/scene/display_list_3d.h"
#include "engine/scene/doll.h"
#include "engine/scene/file_blob.h"
#include "engine/scene/frame_set.h"
#include "engine/scene/graphic_resource.h"
#include "engine/scene/ini_file.h"
#include "engine/scene/input_zone.h"
#include "engine/scene/layer_task.h"
#include "engine/scene/model.h"
#include "engine/scene/rasteriser.h"
#include "engine/scene/scene_node.h"
#include "engine/scene/script.h"
#include "engine/scene/sprite_item.h"
#include "engine/scene/sprite_list.h"
#include "engine/scene/text_item.h"
#include "engine/scene/texture_atlas.h"
#include "engine/scene/tile_layer.h"
#include "engine/scene/vector_shapes.h"
#include "engine/scene/viewport.h"
#include "engine/scene/world_map.h"

using pum_c2DNodeFactory = pum_cTaskFactoryOf<pum_c2DNode>;
using pum_c2DItemExFactory = pum_cTaskFactoryOf<pum_c2DItemEx>;
using pum_c2DAnimatorStdFactory = pum_cTaskFactoryOf<pum_c2DAnimatorStd>;
using pum_c2DAnimatorExFactory = pum_cTaskFactoryOf<pum_c2DAnimatorEx>;

class core_cParamList;
class pum_cFontSet;

// Registers the scene's task classes, in order: "2DViewport", "2DLayerEx",
// "2DNode", "2DItemEx", "2DAnimatorEx", "2DAnimatorStd", "2DText", "2DInput",
// "Script", "ModMove", "ModFX", "ModRespawn", "ModClock", "Button" as far as
// they exist. Start-up calls it through its hooks, after the framework's own.
void kwRegisterSceneTaskClasses();

// The font set of the label from the font table (kwGetFontTable; one
// reference added); null without a table or for a label it does not have.
pum_cFontSet* kwGetFont(const char* label, const core_cParamList* argument);
