// The built-in pack lives in its own unit so that only the programs that mount it need
// the fenzo_data library.
#include "engine/framework/pack.h"

int kwPackMountEmbedded() { return kwPackMountMemory(kwEmbeddedPackData, kwEmbeddedPackSize); }
