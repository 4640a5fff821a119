// Transform nodes: composition of world values and matrices, and the dirty
// propagation through pending lists that the once-per-frame update walks.
#include <gtest/gtest.h>

#include <vector>

#include "engine/framework/random_math.h"
#include "engine/framework/transform_node.h"

namespace {

// A parent and a child linked, both composed.
struct Pair {
  pum_c2DTransform parent;
  pum_c2DTransform child;
  // After its first argument Init takes x, y, angle, the x and y scales and alpha, so both nodes
  // start at the origin, unturned, at scale 1 and alpha 1.
  Pair() {
    parent.Init(nullptr, 0, 0, 0, 1, 1, 1, false);
    child.Init(nullptr, 0, 0, 0, 1, 1, 1, false);
    parent.LinkChild(&child);
  }
  // Unlinks while both nodes are still alive; the members are destroyed only after this body, the
  // child first.
  ~Pair() { parent.Detach(&child); }
};

// Counts the nodes directly on this node's own list, not those further down. The limit of 100
// makes a list that has closed into a ring fail the expectation instead of hanging the test.
int PendingCount(const pum_cTransformNode& node) {
  int n = 0;
  for (const pum_cTransformNode* p = node.GetPendingHead(); p && n < 100; p = p->nextPending) ++n;
  return n;
}

TEST(TransformNode, CompositionWithTheParent) {
  struct Case {
    const char* what;
    int parentAngle;
    float parentScale;
    bool parentFlipX;
    float x, y;
    int angle;
    bool flipX, flipY, inheritAngle;
    float worldX, worldY;
    int worldAngle;
  } cases[] = {
      {"plain offset", 0, 1, false, 10, 20, 100, false, false, true, 10, 20, 100},
      {"flipped on x: turns the other way", 0, 1, false, 0, 0, 100, true, false, true, 0, 0, 4096 - 100},
      {"flipped on y", 0, 1, false, 0, 0, 100, false, true, true, 0, 0, 4096 - 100},
      {"flipped on both: keeps the angle", 0, 1, false, 0, 0, 100, true, true, true, 0, 0, 100},
      {"rotated parent: position rotated, angles add", 1024, 1, false, 10, 0, 100, false, false, true, 0, 10, 1124},
      {"angle not inherited: still rotated position", 1024, 1, false, 10, 0, 100, false, false, false, 0, 10, 100},
      {"scaled parent scales the position", 0, 2, false, 10, 5, 0, false, false, true, 20, 10, 0},
      {"flipped parent mirrors the position", 0, 1, true, 10, 5, 300, false, false, true, -10, 5, 4096 - 300},
  };
  kwMathInit();
  for (const Case& c : cases) {
    // A fresh pair for each row, so no flip, angle or scale carries over from the row before.
    Pair p;
    // Angles count 4096 to the turn, so 1024 is a quarter: it takes the child's (10, 0) to (0,
    // 10), and its angle 100 to 1124. A single flip negates the angle, 100 becoming 3996.
    p.parent.SetAngle(c.parentAngle);
    p.parent.SetScale(c.parentScale, c.parentScale);
    p.parent.SetFlipX(c.parentFlipX);
    p.child.SetPos(c.x, c.y);
    p.child.SetAngle(c.angle);
    p.child.SetFlipX(c.flipX);
    p.child.SetFlipY(c.flipY);
    // Set as a plain field after the setters. The one row that clears it has just moved the child
    // to x = 10, which already calls for a new composition.
    p.child.inheritAngle = c.inheritAngle ? 1 : 0;
    // No Update has run since the setters, so the getters themselves have to return freshly
    // composed values.
    EXPECT_NEAR(c.worldX, p.child.GetWorldX(), 1e-3) << c.what;
    EXPECT_NEAR(c.worldY, p.child.GetWorldY(), 1e-3) << c.what;
    EXPECT_EQ(c.worldAngle, p.child.GetWorldAngle()) << c.what;
  }
}

TEST(TransformNode, DepthAlphaAndBrightInheritance) {
  kwMathInit();
  Pair p;
  p.parent.SetDepth(5);
  p.child.SetDepth(3);
  EXPECT_EQ(8, p.child.GetComposedDepth());
  // 5 - 6 gives -1; read back without its sign, an 18-bit field would give 262143.
  p.child.SetDepth(-6);
  EXPECT_EQ(-1, p.child.GetComposedDepth()) << "signed 18-bit field";
  EXPECT_TRUE(p.child.IsDrawable()) << "depth keeps the drawable bit";

  p.parent.SetAlpha(0.5f);
  p.child.SetAlpha(0.5f);
  EXPECT_FLOAT_EQ(0.25f, p.child.GetWorldAlpha());
  p.child.inheritAlpha = 0;
  // Clearing the inherit flag is a bare field write, so the node is marked by hand before its
  // alpha is read again.
  p.child.MarkDirty(false);
  EXPECT_FLOAT_EQ(0.5f, p.child.GetWorldAlpha());

  // A parent's change reaches the child at the next update.
  p.parent.SetBright(true);
  p.parent.Update(false);
  EXPECT_TRUE(p.child.IsBright()) << "bright passes down";
  p.child.inheritBright = 0;
  p.child.MarkDirty(false);
  EXPECT_FALSE(p.child.IsBright());
  p.parent.SetBright(false);
  // Inheritance is still off and the parent is dark, so only the child's own setting can make it
  // bright.
  p.child.SetBright(true);
  p.parent.Update(false);
  EXPECT_TRUE(p.child.IsBright());
}

TEST(TransformNode, MatrixOfARotatedScaledParent) {
  kwMathInit();
  Pair p;
  p.parent.SetPos(100, 50);
  p.parent.SetAngle(1024);
  p.parent.SetScale(2, 2);
  p.child.SetPos(10, 0);
  // The first two entries are the image of the x axis, the next two that of the y axis, the last
  // two the translation. The child's (10, 0) doubles to (20, 0), turns to (0, 20), and the
  // parent's (100, 50) makes it (100, 70).
  const float* m = p.child.GetMatrix();
  // World scale 2, world angle 1024: (x, y) -> (-2y, 2x) + (100, 70).
  const float expected[6] = {0, 2, -2, 0, 100, 70};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(expected[i], m[i], 1e-3) << i;
  const pum_c2DTransform& constChild = p.child;
  EXPECT_FLOAT_EQ(1.0f, constChild.GetCoef()[0]);
  p.child.SetCoef(0.5f, 0.5f);
  EXPECT_FLOAT_EQ(1.0f, p.child.GetCoef()[0]) << "a node without its own pair keeps (1, 1)";
}

TEST(TransformNode, ChangesQueueOnceUpTheTree) {
  kwMathInit();
  pum_c2DTransform root, middle, leaf;
  root.Init(nullptr, 0, 0, 0, 1, 1, 1, false);
  middle.Init(nullptr, 0, 0, 0, 1, 1, 1, false);
  leaf.Init(nullptr, 0, 0, 0, 1, 1, 1, false);
  root.LinkChild(&middle);
  middle.LinkChild(&leaf);
  // Clears what Init and LinkChild left pending, so the counts below come from the setters alone.
  root.Update(false);
  ASSERT_FALSE(root.IsSubtreeDirty());
  EXPECT_EQ(0, PendingCount(root));

  // The leaf goes on middle's list and middle on root's, which is why root's head is middle and
  // not the leaf.
  leaf.SetPos(1, 2);
  leaf.SetPos(1, 2);
  leaf.SetX(3);
  EXPECT_EQ(1, PendingCount(middle)) << "the same node set three times is pending once";
  EXPECT_EQ(1, PendingCount(root));
  EXPECT_EQ(&middle, root.GetPendingHead());
  root.Update(false);
  // Reads the stored field, not a getter, so the value must have been composed by Update.
  EXPECT_EQ(3.0f, leaf.worldX);
  EXPECT_EQ(0, PendingCount(root));
  EXPECT_FALSE(leaf.IsQueued());

  // keep lets the climb pass queued ancestors, but never pushes twice.
  leaf.MarkDirty(true);
  leaf.MarkDirty(true);
  middle.MarkDirty(true);
  leaf.MarkDirty(true);
  // Accepts 0 or 1, since middle was also marked in its own right; what matters is that the leaf
  // is not listed twice.
  EXPECT_LE(PendingCount(middle), 1);
  EXPECT_EQ(1, PendingCount(root));
  root.Update(false);  // ends
  EXPECT_EQ(0, PendingCount(root));

  // A detached child leaves the pending lists it emptied.
  leaf.SetX(7);
  ASSERT_EQ(1, PendingCount(root));
  // Middle was queued only on the leaf's account, so taking the leaf out must also take middle off
  // root's list.
  middle.Detach(&leaf);
  EXPECT_EQ(0, PendingCount(middle));
  EXPECT_EQ(0, PendingCount(root)) << "nothing left to update on that path";
  EXPECT_FALSE(middle.IsQueued());
  root.Detach(&middle);
}

TEST(TransformNode, UpdateComposesOnlyTheChangedPaths) {
  kwMathInit();
  pum_c2DTransform root, a, b;
  root.Init(nullptr, 0, 0, 0, 1, 1, 1, false);
  a.Init(nullptr, 0, 0, 0, 1, 1, 1, false);
  b.Init(nullptr, 0, 0, 0, 1, 1, 1, false);
  root.LinkChild(&a);
  root.LinkChild(&b);
  root.Update(false);
  a.SetX(5);
  b.x = 9;  // changed behind the setters' back: not recomposed
  root.Update(false);
  EXPECT_EQ(5.0f, a.worldX);
  // Still 0 although b.x is 9, which shows that Update skipped the sibling that was not pending.
  EXPECT_EQ(0.0f, b.worldX);
  root.SetX(100);  // the root's own change updates every child
  root.Update(false);
  EXPECT_EQ(105.0f, a.worldX);
  // 100 + 9: the x written directly earlier is picked up once the root's change recomposes b.
  EXPECT_EQ(109.0f, b.worldX);
  root.Detach(&a);
  root.Detach(&b);
}

// The screens set every item every frame: a value set again as it was must
// not mark the node, or its whole subtree recomposes each frame.
TEST(TransformNode, AValueSetAgainAsItWasMarksNothing) {
  kwMathInit();
  pum_c2DTransform root, node, child;
  root.Init(nullptr, 0, 0, 0, 1, 1, 1, false);
  // Values other than the defaults, so each setter below is compared with what Init stored.
  node.Init(nullptr, 4, 5, 100, 2, 3, 0.5f, false);
  child.Init(nullptr, 1, 1, 0, 1, 1, 1, false);
  root.LinkChild(&node);
  node.LinkChild(&child);
  // Without this the node could still be queued from its setup, and the checks below would say
  // nothing about the setters.
  root.Update(false);
  ASSERT_FALSE(node.IsQueued());

  node.SetPos(4, 5);
  node.SetX(4);
  node.SetY(5);
  node.SetScale(2, 3);
  node.SetAngle(100 + 4096);  // the same angle once masked
  node.SetAlpha(0.5f);
  EXPECT_FALSE(node.IsQueued());
  EXPECT_FALSE(node.IsSubtreeDirty());
  EXPECT_EQ(0, PendingCount(root));

  // Any real change still reaches the subtree.
  node.SetY(6);
  EXPECT_EQ(1, PendingCount(root));
  // Taken before Update, while the field still holds the old composition.
  const float childBefore = child.worldY;
  root.Update(false);
  EXPECT_EQ(6.0f, node.worldY);
  EXPECT_NE(childBefore, child.worldY) << "the child moves with it";
  // Both links are undone before the locals are destroyed, which happens in reverse order, child
  // first.
  root.Detach(&node);
  node.Detach(&child);
}

}  // namespace
