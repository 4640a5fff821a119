// The one table through which the renderer makes every GL and window-library
// call, GL 1.1 included. kwGLUseDriver points it at libGL and the GLFW 2
// layer; tests put a recording fake in its place (every entry must be set).
// The extension entries are written by the loaders (gl_extensions.cpp) and
// are null while their extension is absent.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include "platform/platform.h"

// X(result, name, (parameters), (arguments))
#define KW_GL_CORE_FUNCTIONS(X)                                                                  \
  X(void, Enable, (GLenum cap), (cap))                                                          \
  X(void, Disable, (GLenum cap), (cap))                                                         \
  X(void, DepthMask, (GLboolean flag), (flag))                                                  \
  X(void, ShadeModel, (GLenum mode), (mode))                                                    \
  X(void, ClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))               \
  X(void, ClearDepth, (GLclampd depth), (depth))                                                \
  X(void, ClearAccum, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))               \
  X(void, Clear, (GLbitfield mask), (mask))                                                     \
  X(void, DepthFunc, (GLenum func), (func))                                                     \
  X(void, BlendFunc, (GLenum src, GLenum dst), (src, dst))                                      \
  X(void, AlphaFunc, (GLenum func, GLclampf ref), (func, ref))                                  \
  X(void, CullFace, (GLenum mode), (mode))                                                      \
  X(void, TexEnvf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))        \
  X(void, TexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param))          \
  X(void, ReadBuffer, (GLenum mode), (mode))                                                    \
  X(void, DrawBuffer, (GLenum mode), (mode))                                                    \
  X(void, Accum, (GLenum op, GLfloat value), (op, value))                                       \
  X(void, Flush, (void), ())                                                                    \
  X(void, Finish, (void), ())                                                                   \
  X(void, Scissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                      \
  X(void, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                     \
  X(void, DepthRange, (GLclampd n, GLclampd f), (n, f))                                         \
  X(void, GetIntegerv, (GLenum pname, GLint * params), (pname, params))                         \
  X(GLboolean, IsEnabled, (GLenum cap), (cap))                                                  \
  X(void, GetFloatv, (GLenum pname, GLfloat * params), (pname, params))                         \
  X(const GLubyte*, GetString, (GLenum name), (name))                                           \
  X(GLenum, GetError, (void), ())                                                               \
  X(void, Hint, (GLenum target, GLenum mode), (target, mode))                                   \
  X(void, PixelStorei, (GLenum pname, GLint param), (pname, param))                             \
  X(void, LightModeli, (GLenum pname, GLint param), (pname, param))                             \
  X(void, PolygonOffset, (GLfloat factor, GLfloat units), (factor, units))                      \
  X(void, TexGeni, (GLenum coord, GLenum pname, GLint param), (coord, pname, param))            \
  X(void, MatrixMode, (GLenum mode), (mode))                                                    \
  X(void, LoadIdentity, (void), ())                                                             \
  X(void, LoadMatrixf, (const GLfloat* m), (m))                                                 \
  X(void, MultMatrixf, (const GLfloat* m), (m))                                                 \
  X(void, PushMatrix, (void), ())                                                               \
  X(void, PopMatrix, (void), ())                                                                \
  X(void, Rotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z))          \
  X(void, Translatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                             \
  X(void, Scalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                 \
  X(void, Begin, (GLenum mode), (mode))                                                         \
  X(void, End, (void), ())                                                                      \
  X(void, Color4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                  \
  X(void, Normal3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                               \
  X(void, TexCoord2f, (GLfloat s, GLfloat t), (s, t))                                           \
  X(void, Vertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                               \
  X(void, Vertex2i, (GLint x, GLint y), (x, y))                                                 \
  X(void, Color4ub, (GLubyte r, GLubyte g, GLubyte b, GLubyte a), (r, g, b, a))                 \
  X(void, Normal3b, (GLbyte x, GLbyte y, GLbyte z), (x, y, z))                                  \
  X(void, GenTextures, (GLsizei n, GLuint * textures), (n, textures))                           \
  X(void, DeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                   \
  X(void, BindTexture, (GLenum target, GLuint texture), (target, texture))                      \
  X(void, TexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))    \
  X(void, TexImage2D,                                                                           \
    (GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h, GLint border,      \
     GLenum format, GLenum type, const GLvoid* pixels),                                         \
    (target, level, internalFormat, w, h, border, format, type, pixels))                        \
  X(void, TexSubImage2D,                                                                        \
    (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,         \
     GLenum type, const GLvoid* pixels),                                                        \
    (target, level, x, y, w, h, format, type, pixels))                                          \
  X(void, CopyTexImage2D,                                                                       \
    (GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei w, GLsizei h, \
     GLint border),                                                                             \
    (target, level, internalFormat, x, y, w, h, border))                                        \
  X(void, CopyTexSubImage2D,                                                                    \
    (GLenum target, GLint level, GLint xoff, GLint yoff, GLint x, GLint y, GLsizei w,           \
     GLsizei h),                                                                                \
    (target, level, xoff, yoff, x, y, w, h))                                                    \
  X(void, ReadPixels,                                                                           \
    (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLvoid * pixels),      \
    (x, y, w, h, format, type, pixels))                                                         \
  X(void, EnableClientState, (GLenum array), (array))                                           \
  X(void, DisableClientState, (GLenum array), (array))                                          \
  X(void, VertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr),          \
    (size, type, stride, ptr))                                                                  \
  X(void, NormalPointer, (GLenum type, GLsizei stride, const GLvoid* ptr), (type, stride, ptr)) \
  X(void, ColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr),           \
    (size, type, stride, ptr))                                                                  \
  X(void, TexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* ptr),        \
    (size, type, stride, ptr))                                                                  \
  X(void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))          \
  X(void, DrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices),       \
    (mode, count, type, indices))                                                               \
  X(GLuint, GenLists, (GLsizei range), (range))                                                 \
  X(void, NewList, (GLuint list, GLenum mode), (list, mode))                                    \
  X(void, EndList, (void), ())                                                                  \
  X(void, CallList, (GLuint list), (list))                                                      \
  X(void, DeleteLists, (GLuint list, GLsizei range), (list, range))                             \
  X(void, TexGenfv, (GLenum coord, GLenum pname, const GLfloat* params), (coord, pname, params)) \
  X(void, GetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, GLvoid * pixels), \
    (target, level, format, type, pixels))

// Extension entry points the renderer calls (the loaders fill them).
#define KW_GL_EXT_FUNCTIONS(X)                                                                   \
  X(void, LockArraysEXT, (GLint first, GLsizei count), (first, count))                          \
  X(void, UnlockArraysEXT, (void), ())                                                          \
  X(void, ActiveTextureARB, (GLenum texture), (texture))                                        \
  X(void, ClientActiveTextureARB, (GLenum texture), (texture))                                  \
  X(void, MultiTexCoord2fARB, (GLenum target, GLfloat s, GLfloat t), (target, s, t))            \
  X(void, ColorTableEXT,                                                                        \
    (GLenum target, GLenum internalFormat, GLsizei width, GLenum format, GLenum type,           \
     const GLvoid* table),                                                                      \
    (target, internalFormat, width, format, type, table))                                       \
  X(void, TexImage3D,                                                                           \
    (GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h, GLsizei d,         \
     GLint border, GLenum format, GLenum type, const GLvoid* pixels),                           \
    (target, level, internalFormat, w, h, d, border, format, type, pixels))                     \
  X(void, CompressedTexImage2DARB,                                                              \
    (GLenum target, GLint level, GLenum internalFormat, GLsizei w, GLsizei h, GLint border,     \
     GLsizei size, const GLvoid* data),                                                         \
    (target, level, internalFormat, w, h, border, size, data))                                  \
  X(void, CompressedTexSubImage2DARB,                                                           \
    (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,         \
     GLsizei size, const GLvoid* data),                                                         \
    (target, level, x, y, w, h, format, size, data))                                            \
  X(void, BindBufferARB, (GLenum target, GLuint buffer), (target, buffer))                      \
  X(void, GenBuffersARB, (GLsizei n, GLuint * buffers), (n, buffers))                           \
  X(void, BufferDataARB, (GLenum target, GLsizeiptrARB size, const GLvoid* data, GLenum usage), \
    (target, size, data, usage))                                                                \
  X(void, DeleteBuffersARB, (GLsizei n, const GLuint* buffers), (n, buffers))

// The window library (GLFW 2 layer).
#define KW_GL_WINDOW_FUNCTIONS(X)                                                                \
  X(int, OpenWindow,                                                                            \
    (int w, int h, int red, int green, int blue, int alpha, int depth, int stencil, int mode),  \
    (w, h, red, green, blue, alpha, depth, stencil, mode))                                      \
  X(void, OpenWindowHint, (int target, int hint), (target, hint))                               \
  X(void, CloseWindow, (void), ())                                                              \
  X(int, GetWindowParam, (int param), (param))                                                  \
  X(void, GetDesktopMode, (GLFWvidmode * mode), (mode))                                         \
  X(void, SwapBuffers, (void), ())                                                              \
  X(void, SwapInterval, (int interval), (interval))                                             \
  X(int, GetBackBufferAge, (void), ())                                                          \
  X(int, CopyPresentSupported, (void), ())                                                      \
  X(int, CopyPresent, (int x, int y, int w, int h), (x, y, w, h))                               \
  X(void, SetWindowRefreshCallback, (GLFWwindowrefreshfun callback), (callback))                \
  X(void, SetWindowSizeCallback, (GLFWwindowsizefun callback), (callback))                      \
  X(void*, GetProcAddress, (const char* name), (name))                                          \
  X(int, ExtensionSupported, (const char* name), (name))                                        \
  X(void, GetGLVersion, (int* major, int* minor, int* rev), (major, minor, rev))                \
  X(double, GetTime, (void), ())                                                                \
  X(int, GetDesktopGamma, (unsigned short* ramp), (ramp))                                       \
  X(int, SetDesktopGamma, (const unsigned short* ramp), (ramp))

// Holds one typed function pointer for each row of the three lists above, so a call reads
// kwGL.Enable(cap) and goes wherever the table points at that moment. The same lists are expanded
// again for the driver's initial values and for the completeness check, so a new core or window
// row reaches all three by itself. A new extension row gets only a null field: its GL name must
// also stand in a loader group and have a Bind line in BindCalledEntries. Callers test extension
// entries for null before use.
struct kwGLTable {
// Turns a row into a plain pointer member without the gl or glfw prefix: the DepthMask row becomes
// void (*DepthMask)(GLboolean flag). The args column is not needed here; it repeats the parameter
// names alone, in the form a forwarding call would take.
#define KW_GL_TABLE_FIELD(result, name, params, args) result(*name) params;
  // The driver table is initialised by position, so the order core, extension, window has to be
  // the same there. All three lists share one struct, so a name may occur only once across them; a
  // GL function and a window function with the same short name would not compile.
  KW_GL_CORE_FUNCTIONS(KW_GL_TABLE_FIELD)
  KW_GL_EXT_FUNCTIONS(KW_GL_TABLE_FIELD)
  KW_GL_WINDOW_FUNCTIONS(KW_GL_TABLE_FIELD)
#undef KW_GL_TABLE_FIELD
};

// A single writable instance shared by all callers. Assigning to it redirects every later call at
// once, and a replacement table also replaces GetProcAddress and ExtensionSupported, so the
// extension loaders then take their answers from it as well.
extern kwGLTable kwGL;

// Points the GL 1.1 and window entries at libGL and the GLFW 2 layer (the
// table starts so) and clears the extension entries.
void kwGLUseDriver();
// 1 when every GL 1.1 and window entry is set.
int kwGLTableComplete();
