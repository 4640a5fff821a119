// Capacities and switches of the engine framework, one place for all of them.
#pragma once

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

// Pool nodes (list nodes carrying a pointer) shared by view targets, views and
// input receivers.
#define KW_NODE_POOL_SIZE 512
