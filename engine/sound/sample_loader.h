// Sample loader: turns one open sound-effect file into a MikMod sample held by our
// mixer. Recognises the engine's ".tix" (kept IMA-ADPCM), a headerless raw layout
// (signed 8-bit at 8192 Hz) and RIFF WAVE (mono PCM, 8 or 16 bits), then takes a
// loop from a WAV "smpl" chunk. Errors are MikMod's error numbers.
#pragma once

#include <mikmod.h>

#include "engine/framework/framework.h"

// Loads the sample at the file's position while pool 1 is current. Null for a null
// handle, while the sound layer is not started, or when the file is refused (MikMod
// error 6 "Sample format not recognized", 2 no room for the record, 4/5 from the
// mixer). The sample lives until the process ends.
SAMPLE* Mikwin_LoadWav(kwFileHandle handle);

// Recognises and loads a sample from a MikMod reader into the current pool; no loop
// pass. Null on failure (error 6 for a bad format; no error for a WAV whose chunks
// run past the end).
SAMPLE* Mikwin_LoadSampleInternal(MREADER* reader);

// The loop pass: from the reader's position, a RIFF WAVE's first "smpl" loop
// replaces the sample's loop unless its loop start is already non-zero.
void Mikwin_ApplyWavLoop(SAMPLE* sample, MREADER* reader);

// A MikMod reader over the engine's file layer.
struct Mikwin_FileReader {
  MREADER reader;
  kwFileHandle handle;
};
void Mikwin_FileReaderInit(Mikwin_FileReader* r, kwFileHandle handle);
