// Online play's entries in the framework's hooks table.
#include "cardgame/online/online.h"

#include "engine/framework/framework.h"

void OnlineFillHooks(kwFrameworkHooks* hooks) {
  // The database layer sets its loader here (kwLoadMySQL) once it exists.
  hooks->loadDatabase = nullptr;
}
