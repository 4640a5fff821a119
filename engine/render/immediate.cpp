// Immediate mode and the quad helper. Outside a primitive the vertex calls
// record into the current mesh instead of drawing.
#include <cstring>

#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

// Sends vertex data to GL while a primitive is open and to the mesh recorder otherwise, with
// primitiveOpen as the switch. The quad setters only fill kwQuad; kwRenderQuad then plays it back
// through the same vertex calls, so a quad can be drawn or recorded. Set colours and texture
// rectangles before each quad.
kwQuadState kwQuad;

void kwRenderBegin(int kind, const float* matrix) {
  // Nesting would push a second matrix that no End pops.
  if (kwRenderStateGlobal.primitiveOpen) kwRenderEnd();
  kwGL.MatrixMode(GL_TEXTURE);
  kwGL.LoadIdentity();
  kwGL.MatrixMode(GL_MODELVIEW);
  kwGL.PushMatrix();
  // Loading the kept modelview first makes the result independent of what GL held; without a
  // matrix GL's current one stays in use.
  if (matrix) {
    kwGL.LoadMatrixf(kwRenderStateGlobal.modelView);
    kwGL.MultMatrixf(matrix);
  }
  const bool known = kind >= 0 && kind < 7;
  kwGL.Begin(kwGLEnums.primitive[known ? kind : 0]);
  kwRenderStateGlobal.primitiveOpen = 1;
}

void kwRenderColor(float a, float r, float g, float b) {
  if (kwRenderStateGlobal.primitiveOpen)
    kwGL.Color4f(r, g, b, a);
  else
    kwMeshRecordColor(a, r, g, b);
}

void kwRenderNormal(float x, float y, float z) {
  if (kwRenderStateGlobal.primitiveOpen)
    kwGL.Normal3f(x, y, z);
  else
    kwMeshRecordNormal(x, y, z);
}

void kwRenderTexCoord(int stage, float s, float t) {
  if (!kwRenderStateGlobal.primitiveOpen) {
    kwMeshRecordTexCoord(stage, s, t);
    return;
  }
  // Here the stage is ignored, so with two stages the last coordinates sent win.
  if (kwRenderStateGlobal.renderPath == kwPathGL11 || !kwGL.MultiTexCoord2fARB)
    kwGL.TexCoord2f(s, t);
  else
    kwGL.MultiTexCoord2fARB(GL_TEXTURE0_ARB + stage, s, t);
}

void kwRenderVertex(float x, float y, float z) {
  if (kwRenderStateGlobal.primitiveOpen)
    kwGL.Vertex3f(x, y, z);
  else
    kwMeshRecordVertex(x, y, z);
}

void kwRenderEnd() {
  if (!kwRenderStateGlobal.primitiveOpen) return;
  kwGL.End();
  // PopMatrix acts on the selected stack, which must be the one kwRenderBegin pushed.
  kwGL.MatrixMode(GL_MODELVIEW);
  kwGL.PopMatrix();
  kwRenderStateGlobal.primitiveOpen = 0;
}

void kwRenderSetQuadColor(float a, float r, float g, float b) {
  // Successive calls fill corners 0 to 3; a fifth overwrites corner 0.
  float* c = kwQuad.colour[kwQuad.corner & 3];
  c[0] = a;
  c[1] = r;
  c[2] = g;
  c[3] = b;
  kwQuad.corner = (kwQuad.corner + 1) & 3;
}

void kwRenderSetQuadTexCoords(int stage, float s0, float t0, float s1, float t1) {
  if (stage < 0 || stage > 1) return;
  float* rect = kwQuad.rect[stage];
  rect[0] = s0;
  rect[1] = t0;
  rect[2] = s1;
  rect[3] = t1;
  kwQuad.stageCount = stage + 1;
}

void kwRenderQuad(float x0, float y0, float x1, float y1, float za, float zb, float zc, float zd) {
  struct Corner {
    float x, y, z;
    int s, t;  // indices into a stage rectangle
  };
  // Corner order is that of a strip, and za to zd do not follow it: the second corner takes zc.
  const Corner corners[4] = {
      {x0, y0, za, 0, 1}, {x1, y0, zc, 2, 1}, {x0, y1, zb, 0, 3}, {x1, y1, zd, 2, 3}};
  for (int k = 0; k < 4; ++k) {
    const float* c = kwQuad.colour[k];
    kwRenderColor(c[0], c[1], c[2], c[3]);
    kwRenderNormal(kwQuad.normal[k][0], kwQuad.normal[k][1], kwQuad.normal[k][2]);
    for (int stage = 0; stage < kwQuad.stageCount; ++stage) {
      const float* rect = kwQuad.rect[stage];
      kwRenderTexCoord(stage, rect[corners[k].s], rect[corners[k].t]);
    }
    kwRenderVertex(corners[k].x, corners[k].y, corners[k].z);
  }
  // Texture rectangles must be set again for the next quad, but its colours persist.
  kwQuad.stageCount = 0;
  kwQuad.corner = 0;
}
