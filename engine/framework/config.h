// Capacities of the engine and the game, one place for all of them: path
// sizes, the file layer, heaps and pools, sound voices. Every module includes
// it in place of its own literals.
#pragma once

#include <cstdint>

// Path buffers, the terminating zero included.
constexpr uint32_t kwPATH_MAX = 1024;

// Engine heap: block headers and payloads are aligned to this many bytes.
#define KW_HEAP_ALIGN 32
// Engine heap made from the system heap when something allocates before any core_MemInit.
#define KW_HEAP_DEFAULT_BYTES (32u * 1024u * 1024u)

// Formatting buffer of core_Assert, core_DebugPrint and core_cString::Format (with the NUL).
#define KW_FORMAT_BUFFER_SIZE 512
// Work buffer of core_cString::SetKeyValue (with the NUL).
#define KW_KEYVALUE_BUFFER_SIZE 1024
// Longest engine string: its length is a 16-bit field.
#define KW_STRING_MAX_LENGTH 65535

// Title of the default error handler's message box.
#define KW_ERROR_BOX_TITLE "error"

// Parameter entries: bytes of text (name, NUL, value, NUL) a record holds.
#define KW_PARAM_TEXT_SIZE 128
// Parameter records of the pool built on first use when start-up has built none
// (the game's own "NbCoreParams" default).
#define KW_PARAM_POOL_DEFAULT 30000
// The least "NbCoreParams" the game starts with: its screens, a whole game
// and the online screens never held more than 955 entries at once.
#define KW_PARAM_POOL_LEAST 2000
// Longest dictionary text, in bytes: a longer one is reported and shown empty
// (a screen makes a scene node of each byte). More than a screenful: 3072 x
// 4096 logical units at the least text scale of the screens hold 42 lines of
// 96 with about 80 glyphs of the fonts' mean advance; the game's longest text
// has 212 bytes.
#define KW_DICO_TEXT_MAX 4096

// Frames between two returns of the system heap's free pages by the main loop
// (about ten seconds).
#define KW_FREE_MEMORY_FRAMES 600

// Pool nodes (list nodes carrying a pointer) shared by view targets, views and
// input receivers.
#define KW_NODE_POOL_SIZE 512

// The file layer at start-up: open files and name lengths it tracks, the
// entries of the profile's pack and of the pack built into the program, and the
// static area its tables are laid over.
#define KW_FILES_MAX 2048
#define KW_FILE_NAME_LENGTH 40
#define KW_PACK_ENTRIES 2048
#define KW_EMBEDDED_PACK_ENTRIES 300
#define KW_FILE_LAYER_BYTES 143360

// The save's folder in the user's data folder (kwPlatformUserDataDir).
#define KW_SAVE_FOLDER "fenzo"
// The player's kept identity, beside the save (sysinfo.h).
#define KW_IDENTITY_FILE "tolmiro.id"

// The game's static engine heap until the memory banks exist, and the first
// parameter pool over it.
#define KW_STATIC_HEAP_BYTES 65536
#define KW_PARAM_POOL_FIRST 400

// Sound: the mixer's rate, its music and effect voices, the ring device's
// chunks, and the sample handles the mixer keeps.
#define KW_SOUND_RATE 44100
#define KW_SOUND_MUSIC_VOICES 0
#define KW_SOUND_EFFECT_VOICES 16
#define KW_SOUND_RING_CHUNKS 16
#define KW_MIXER_SAMPLE_HANDLES 384
