// A driver record whose sample and voice operations are our mixer's.
#pragma once

#include <mikmod.h>

MDRIVER Mikwin_MakeDriver(const char* name, const char* version, const char* alias, BOOL (*isPresent)(),
                          int (*init)(), void (*exit)(), int (*playStart)(), void (*playStop)(), void (*update)());
