// The renderer's face: the other modules and the game include this header,
// never another of render's. It brings the immediate GL layer (renderer.h), the
// display system and its GL implementation, textures, meshes, and the scene's
// input contract (views and their targets, render records, the scene's caches).
// render_internal.h and gl_table.h stay out: they are the renderer's own, and
// tests and benchmarks reach them as its test interface.
#pragma once

#include "engine/render/display_system.h"
#include "engine/render/gl_display_system.h"
#include "engine/render/gl_texture.h"
#include "engine/render/md2.h"
#include "engine/render/mesh_data.h"
#include "engine/render/render_record.h"
#include "engine/render/renderer.h"
#include "engine/render/resource_cache.h"
#include "engine/render/scene_caches.h"
#include "engine/render/view.h"
#include "engine/render/view_target.h"
