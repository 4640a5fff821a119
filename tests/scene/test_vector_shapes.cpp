// The 2D shapes through the recording display system: each registered type
// fills its own record kind, the set-up the display list gives it, the line's
// points, the triangle's atlas choices and the frame-set display list's mesh
// bounds.
#include "tests/scene/scene_fixture.h"

namespace scenetest {
namespace {

// Runs shapes through two kinds of check. Some tests read a fresh shape's getters or a record
// filled by hand; others hang the shape on a node with Carry, draw one frame and read what the
// recording display kept. Clear comes before DrawFrame, so the records read afterwards belong to
// that one frame. Nodes stay linked under the display list's default root for the rest of a test,
// so a test that draws several shapes in turn has to hide the earlier ones.
class VectorShapes : public SceneTest {
 protected:
  // The alpha goes on the node and not on the shape, so a drawn record that shows it proves the
  // value travelled from the node through the draw.
  pum_cBoundedNode* Carry(pum_c2DMovable* shape, float alpha = 1.0f) {
    pum_cBoundedNode* node = list->CreateNode(100, 100, 0, 1.0f, 1.0f);
    list->GetDefaultRoot()->LinkChild(node);
    node->SetAttachment(shape);
    node->SetAlpha(alpha);
    return node;
  }
};

TEST_F(VectorShapes, EveryTypeFillsItsOwnKind) {
  core_cParamList none;
  const char* registered[] = {"2DMovable", "Line", "Triangle", "2DOnde", "FrameSetEx", "FrameSetDisplayList",
                              "2DDoll", "2DCurve", "2DCircle", "Grid"};
  for (const char* type : registered) EXPECT_NE(nullptr, pum_cRasteriser::FindFactory(type)) << type;

  pum_c2DCurve* curve = static_cast<pum_c2DCurve*>(list->CreateResource("c", "2DCurve", &none));
  pum_c2DCurve* curveWithArrays = static_cast<pum_c2DCurve*>(list->CreateResource("c2", "2DCurve", &none));
  // The array is a local of the test and so outlives the draws in the loop below, whether or not
  // the curve keeps the two pointers.
  const float arrays[2] = {0, 0};
  curveWithArrays->SetArrays(&arrays[0], &arrays[1]);
  WritePicture("p.tga", 32, 32);
  WriteSimpleAtlas("a.tex", "p.tga", {{0, 0, 0, 8, 8, 0, 0}});
  core_cParamList atlas("FrameSet=a.tex");
  struct Case {
    pum_c2DMovable* shape;
    int kind;  // -1: not drawn
  } cases[] = {
      {list->CreateGrid("g", &none), kwRecordGrid},
      {list->Create2DCircle("o", &none), kwRecordCircle},
      {list->Create2DOnde("w", &none), kwRecordWave},
      {list->CreateLine("l", &none), kwRecordLine},
      {list->CreateTriangle("t", &none), kwRecordTriangle},
      {list->CreateFrameSetDisplayList("f", &atlas), kwRecordFrameSetDisplayList},
      {curve, -1},  // no arrays: nothing to draw
      {curveWithArrays, kwRecordCurve},
      {static_cast<pum_c2DMovable*>(list->CreateResource("d", "2DDoll", &none)), -1},  // a doll's members draw themselves
      {list->Create2DMovable("m", &none), -1},
  };
  for (const Case& c : cases) {
    ASSERT_NE(nullptr, c.shape);
    pum_cBoundedNode* node = Carry(c.shape, 0.5f);
    display->Clear();
    DrawFrame();
    SCOPED_TRACE(c.kind);
    if (c.kind < 0) {
      EXPECT_TRUE(display->drawn.empty());
    } else {
      // An ASSERT, because the next lines index drawn[0], which an empty list does not have.
      ASSERT_EQ(1u, display->drawn.size());
      EXPECT_EQ(c.kind, display->drawn[0].kind);
      EXPECT_FLOAT_EQ(0.5f, display->drawn[0].alpha);
    }
    // The node stays linked, so it is hidden before the next turn; otherwise the next frame would
    // record this shape as well and the count of one would fail.
    node->visible = 0;
  }
  // The frame-set display list multiplies the alpha by its own factor.
  pum_cFrameSetDisplayList* frames = list->CreateFrameSetDisplayList("f2", &atlas);
  // Node alpha 0.5 times factor 0.5 gives the 0.25 expected below.
  frames->SetAlphaFactor(0.5f);
  Carry(frames, 0.5f);
  display->Clear();
  DrawFrame();
  ASSERT_EQ(1u, display->drawn.size());
  EXPECT_FLOAT_EQ(0.25f, display->drawn[0].alpha);
}

TEST_F(VectorShapes, TheDisplayListSetsEachShapeUp) {
  core_cParamList none;
  pum_cGrid* grid = list->CreateGrid("g", &none);
  // With no parameters a grid already covers 640 x 480, unlike the circle and the line below,
  // whose bounds start at zero size.
  EXPECT_FLOAT_EQ(640.0f, grid->GetBounds().x1);
  EXPECT_FLOAT_EQ(480.0f, grid->GetBounds().y1);
  EXPECT_FLOAT_EQ(640.0f, grid->GetWidth());
  pum_c2DCircle* circle = list->Create2DCircle("o", &none);
  EXPECT_FLOAT_EQ(0.0f, circle->GetBounds().x1);
  // The valid flag is separate from the extent: a box whose right edge is 0 still counts as valid.
  EXPECT_TRUE(circle->GetBounds().valid);
  EXPECT_FLOAT_EQ(1.0f, circle->GetRadius());
  EXPECT_EQ(64, circle->GetSegments());
  pum_c2DOnde* wave = list->Create2DOnde("w", &none);
  EXPECT_EQ(0, wave->GetPointCount());
  // The last slot is read while the point count is still 0: the defaults reach the end of the
  // storage, not just the points in use.
  const pum_sWavePoint& p = wave->GetPoint(pum_c2DOnde::kMaxPoints - 1);
  EXPECT_FLOAT_EQ(1.0f, p.scale);
  EXPECT_FLOAT_EQ(0.3f, p.g);
  EXPECT_FLOAT_EQ(0.0f, p.phase);
  pum_cLine* line = list->CreateLine("l", &none);
  ASSERT_NE(nullptr, line);
  line->SetColour(1, 2, 3, 4);
  EXPECT_EQ(3, line->GetColour()[2]);
  EXPECT_EQ(0, line->GetPointCount());
  // An empty line hands out a null pointer, so a caller has to look at the count before it reads
  // points.
  EXPECT_EQ(nullptr, line->GetPoints());
  EXPECT_FLOAT_EQ(1.0f, line->GetWidth());
  EXPECT_FLOAT_EQ(0.0f, line->GetBounds().x1);
  EXPECT_TRUE(line->GetBounds().valid);
}

TEST_F(VectorShapes, ALineHandsItsPointsColourAndWidthToTheDisplaySystem) {
  core_cParamList none;
  pum_cLine* line = list->CreateLine("l", &none);
  ASSERT_NE(nullptr, line);
  // SetPoints replaces this point and the later AddPoint appends, which leaves (50, 20), (50, -30)
  // and (-5, 8). Since (10, 20) lies within their bounds, the count of 3 and the coordinates below
  // show that it is gone, not the rectangle.
  ASSERT_TRUE(line->AddPoint(10, 20));
  const float more[] = {50, 20, 50, -30};
  ASSERT_TRUE(line->SetPoints(more, 2));
  ASSERT_TRUE(line->AddPoint(-5, 8));
  line->SetColour(255, 0, 255, 128);
  // Set after the points, so the bounds must take in a width that changes later.
  line->SetWidth(4);
  // The bounds hold the points and half the width round them.
  const pum_sRect& b = line->GetBounds();
  // Half of width 4 is 2: x runs from -5 - 2 = -7 to 50 + 2 = 52, y from -30 - 2 = -32 to 20 + 2 =
  // 22.
  EXPECT_FLOAT_EQ(-7.0f, b.x0);
  EXPECT_FLOAT_EQ(-32.0f, b.y0);
  EXPECT_FLOAT_EQ(52.0f, b.x1);
  EXPECT_FLOAT_EQ(22.0f, b.y1);

  pum_sRenderRecord record;
  ASSERT_TRUE(line->FillRenderRecord(&record));
  EXPECT_EQ(9, record.kind);
  // The record points at the line itself, so the line must live for as long as the record is read.
  ASSERT_EQ(line, record.line);
  ASSERT_EQ(3, record.line->GetPointCount());
  const float expected[] = {50, 20, 50, -30, -5, 8};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(expected[i], record.line->GetPoints()[i]) << i;
  EXPECT_FLOAT_EQ(4.0f, record.line->GetWidth());
  EXPECT_EQ(128, record.line->GetColour()[3]);

  Carry(line, 0.5f);
  display->Clear();
  DrawFrame();
  ASSERT_EQ(1u, display->drawn.size());
  EXPECT_EQ(kwRecordLine, display->drawn[0].kind);
  EXPECT_EQ(line, display->drawn[0].line);
  // The node's alpha arrives alone: the colour's own alpha of 128 is not multiplied into it and
  // stays with the line.
  EXPECT_FLOAT_EQ(0.5f, display->drawn[0].alpha);

  // Limits: the buffer ends at kMaxPoints, counts out of range leave no points.
  std::vector<float> many(2 * (pum_cLine::kMaxPoints + 1), 1.0f);
  // Exactly kMaxPoints is accepted. The vector has room for one pair more, so the count that is
  // one too large below still describes real memory.
  EXPECT_TRUE(line->SetPoints(many.data(), pum_cLine::kMaxPoints));
  EXPECT_FALSE(line->AddPoint(0, 0));
  EXPECT_EQ(pum_cLine::kMaxPoints, line->GetPointCount());
  struct Bad {
    const float* points;
    int count;
  } bad[] = {{many.data(), pum_cLine::kMaxPoints + 1}, {many.data(), -1}, {nullptr, 2}};
  for (const Bad& c : bad) {
    // Two good points go in first, so the empty line afterwards shows that a refused call drops
    // the old points instead of keeping them.
    ASSERT_TRUE(line->SetPoints(more, 2));
    EXPECT_FALSE(line->SetPoints(c.points, c.count)) << c.count;
    EXPECT_EQ(0, line->GetPointCount());
    // The width is still 4 here, yet the right edge returns to 0 and not 2: an empty line gets no
    // margin.
    EXPECT_FLOAT_EQ(0.0f, line->GetBounds().x1);
  }
  // A negative width is stored as 0.
  line->SetWidth(-3);
  EXPECT_FLOAT_EQ(0.0f, line->GetWidth());
}

TEST_F(VectorShapes, ATrianglesAtlasAndItsNormedUVByte) {
  WritePicture("p.tga", 32, 32);
  WriteSimpleAtlas("a.tex", "p.tga", {{0, 0, 0, 8, 8, 0, 0}});
  struct Case {
    const char* params;
    bool atlas;
    // With an atlas the byte is 1 by default and for NormedUV=1, while 0 and 2 both give 0: the
    // value is compared with 1, not tested for being non-zero.
    int normed;
  } cases[] = {
      {"FrameSet=NULL NormedUV=1", false, 0xFF},  // no atlas: the byte is not set
      {"", false, 0xFF},
      {"FrameSet=a.tex", true, 1},
      {"FrameSet=a.tex NormedUV=1", true, 1},
      {"FrameSet=a.tex NormedUV=2", true, 0},
      {"FrameSet=a.tex NormedUV=0", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    core_cParamList params(c.params);
    pum_cTriangle* t = list->CreateTriangle("t", &params);
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(c.atlas, t->GetAtlas() != nullptr);
    EXPECT_EQ(c.normed, t->GetNormedUV());
    EXPECT_EQ(0, t->GetTriangleCount());
    // The box starts inside out, its left edge at 1000000 and its right at -1000000, and is still
    // marked valid, so the flag does not tell whether any triangle is in it. The y value is ten
    // times the x value.
    EXPECT_FLOAT_EQ(1000000.0f, t->GetBounds().x0);
    EXPECT_FLOAT_EQ(10000000.0f, t->GetBounds().y0);
    EXPECT_FLOAT_EQ(-1000000.0f, t->GetBounds().x1);
    EXPECT_TRUE(t->GetBounds().valid);
    // Destroying the triangle through its factory must also drop its hold on the atlas; the
    // reference count after the loop depends on it.
    t->GetFactory()->DestroyResource(t);
  }
  // The atlas is given back with the triangle.
  pum_cResource* atlas = display->CreateTextureAtlas("a.tex", nullptr);
  // The one reference is the one just taken here; a triangle still holding the atlas would make it
  // more.
  EXPECT_EQ(1, atlas->GetRefCount());
  atlas->Release();
}

TEST_F(VectorShapes, AFrameSetDisplayListTakesItsBoundsFromTheBatchStorage) {
  WritePicture("p.tga", 32, 32);
  WriteSimpleAtlas("a.tex", "p.tga", {{0, 0, 0, 8, 8, 4, 4}, {0, 8, 0, 8, 8, 0, 0}});
  core_cParamList plain("FrameSet=a.tex");
  pum_cFrameSetDisplayList* f = list->CreateFrameSetDisplayList("f", &plain);
  // One frame for each of the two entries written to a.tex.
  EXPECT_EQ(2, f->GetFrameCount());
  EXPECT_EQ(0, f->GetFrameIndex());
  EXPECT_FLOAT_EQ(0.0f, f->GetBounds().x0);  // no batch storage: bounds as made
  // An atlas read with batch storage: the first mesh record's corners.
  WriteSimpleAtlas("b.tex", "p.tga", {{0, 0, 0, 8, 8, 4, 4}});
  core_cParamList batched("FrameSet=b.tex NbVertex=4 NbMesh=2");
  pum_cFrameSetDisplayList* g = list->CreateFrameSetDisplayList("g", &batched);
  ASSERT_NE(nullptr, g->GetAtlas());
  EXPECT_EQ(2u, g->GetAtlas()->GetMeshCount());
  EXPECT_TRUE(g->GetBounds().valid);
  // Nothing has been put into the batch yet, so the corner taken from the first mesh record is 0,
  // while the box is valid all the same.
  EXPECT_FLOAT_EQ(0.0f, g->GetBounds().x1);
  core_cParamList missing;
  pum_cFrameSetDisplayList* h = list->CreateFrameSetDisplayList("h", &missing);
  EXPECT_EQ(0, h->GetFrameCount());  // "NULL" is never found: an empty atlas
}

}  // namespace
}  // namespace scenetest
