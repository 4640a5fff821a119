// The scene's task classes.
#include "engine/scene/scene.h"

#include "engine/framework/framework.h"

// Hands the framework one newly allocated factory for each scene task class, under the name passed
// to its constructor, such as "2DNode" or "Script". No pointer to a factory is kept here. The
// order of the calls decides the registry's order, so a new class should be placed with that in
// mind.
void kwRegisterSceneTaskClasses() {
  // In their listed order (the registry then lists them newest first).
  kwRegisterTaskClass(new pum_c2DNodeFactory("2DNode"));
  kwRegisterTaskClass(new pum_c2DItemExFactory("2DItemEx"));
  kwRegisterTaskClass(new pum_c2DAnimatorExFactory("2DAnimatorEx"));
  kwRegisterTaskClass(new pum_c2DAnimatorStdFactory("2DAnimatorStd"));
  kwRegisterTaskClass(new pum_c2DViewportFactory("2DViewport"));
  kwRegisterTaskClass(new pum_c2DLayerExFactory("2DLayerEx"));
  kwRegisterTaskClass(new pum_c2DTextFactory("2DText"));
  kwRegisterTaskClass(new pum_c2DInputFactory("2DInput"));
  kwRegisterTaskClass(new pum_cScriptFactory("Script"));
  kwRegisterTaskClass(new pum_cModMoveFactory("ModMove"));
  kwRegisterTaskClass(new pum_cModFXFactory("ModFX"));
  kwRegisterTaskClass(new pum_cModRespawnFactory("ModRespawn"));
  kwRegisterTaskClass(new pum_cModClockFactory("ModClock"));
  kwRegisterTaskClass(new pum_cButtonFactory("Button"));
}
