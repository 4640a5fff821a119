// Stand-ins for the texture, mesh, draw-path, frame-effect and gamma code that
// comes later. Each does nothing yet (or the least the callers rely on) and
// goes away when its real operation is written.
#include "engine/render/gl_table.h"
#include "engine/render/render_internal.h"

void kwTextureReloadAll() {}
void kwMeshUploadAll() {}
void kwVertexBuffersDelete() {}
void kwRenderSelectDrawPaths() {}
void kwDisplayListCompile() {}
void kwDisplayListDelete() {}
void kwRenderInitVertexRange() {}
void kwRenderFreeVertexRange() {}
int kwGLHasVertexArrayRange() { return 0; }
void kwGLProbeTextureFormats(kwGLInfo*) {}
void kwVertexStrideInit() {}
void kwTextureInitTable() {}
void kwMeshTablesClear() {}
void kwRenderInitTileTables() {}
void kwRenderInitGlowParams() {}
void kwRenderGrabScreen() {}
void kwRenderApplyGlow() {}
void kwRenderSetStageTexMatrix(int, const float*) {}
void kwGammaGet(float*) {}
void kwGammaSet(float) {}
void kwMeshRecordColor(float, float, float, float) {}
void kwMeshRecordNormal(float, float, float) {}
void kwMeshRecordTexCoord(int, float, float) {}
void kwMeshRecordVertex(float, float, float) {}

// Until the texture table exists there is nothing to bind: a negative slot
// turns 2D texturing off on the stage so untextured drawing stays untextured.
void kwRenderBindTexture(int stage, int slot, int flag) {
  kwRenderEnd();
  if (slot >= 0) return;
  if (kwRenderStateGlobal.renderPath > kwPathGL11 && kwGL.ActiveTextureARB)
    kwGL.ActiveTextureARB(GL_TEXTURE0_ARB + stage);
  kwGL.Disable(GL_TEXTURE_2D);
}
