// The scene's task classes.
#include "engine/scene/scene.h"

void kwRegisterSceneTaskClasses() {
  // The classes come with the scene's tasks, registered here in their listed
  // order (the registry then lists them newest first).
}
