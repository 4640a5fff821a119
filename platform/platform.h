// The platform's face: the engine, the game and the tools include this header,
// never another of platform's. It brings the operating-system services
// (system.h, files.h, probe.h, socket.h, clock.h) and the GLFW 2 window layer
// (glfw2.h). glfw2_headless.h, the fake window tests script, is the platform's
// test interface; glfw2_backend.h is its own.
#pragma once

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/glfw2.h"
#include "platform/probe.h"
#include "platform/socket.h"
#include "platform/system.h"
