// Sprite lists, animation sets and file blobs over sprite_builder's files:
// member order and building, the lookups, and hostile counts bounded by the
// nodes that are there.
#include "engine/render/render.h"
#include "tests/scene/scene_fixture.h"
#include "tests/scene/sprite_data.h"

namespace scenetest {
namespace {

// Small asset files go into the fixture's directory, the display builds an object from each, and
// the tests read the result back through its getters. SetUp writes one picture and a three-frame
// atlas, "cards.tex", which is what the image name "cards" leads to. No test writes "other.tex",
// so whatever names it shows how a missing image behaves. The tests hold the references that
// creation hands them and give them back with Release before they end.
class SpriteListTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    WritePicture("p.tga", 64, 64);
    WriteSimpleAtlas("cards.tex", "p.tga", {{0, 0, 0, 8, 8, 4, 4}, {0, 8, 0, 8, 8, 4, 4}, {0, 16, 0, 16, 8, 0, 0}});
  }
  pum_cSpriteList* SpriteList(const char* name) {
    return static_cast<pum_cSpriteList*>(display->CreateSpriteList(name, nullptr));
  }
  pum_cAnimSet* AnimSet(const char* name) {
    return static_cast<pum_cAnimSet*>(display->CreateAnimSet(name, nullptr));
  }
};

const char kFigure[] =
    "Model {\n"
    "  Img {\n    name = cards\n  }\n"
    "  Img {\n    name = other\n  }\n"
    "  Sprite {\n    node = body\n    pos_x = 10\n    pos_y = -4\n    id = 1\n    priority = 3\n"
    "    rotation = 1024\n    scale_x = 50\n    scale_y = 200\n"
    "    Sprite {\n      node = arm\n      id = 2\n      pos_x = 5\n      scale_x = 100\n      scale_y = 100\n    }\n"
    "    Sprite {\n      node = hand\n      id = 0\n      img = 1\n    }\n"
    "  }\n"
    "  Sprite {\n    node = shadow\n  }\n"
    "}\n";

TEST_F(SpriteListTest, MembersInDepthFirstOrderBuiltUnderTheirParents) {
  BuildSprites(dir, "mdl", "figure.mdl", kFigure);
  pum_cSpriteList* sprites = SpriteList("figure.mdl");
  ASSERT_EQ(4, sprites->GetMemberCount());
  const char* order[] = {"body", "arm", "hand", "shadow"};
  // A member's index is its place in a depth-first walk, parent before children, so "shadow" comes
  // after both children of "body". BuildFrameSets uses the same order, which is why built[1] below
  // is "arm".
  for (int i = 0; i < 4; ++i) EXPECT_EQ(i, sprites->FindMember(order[i])) << order[i];
  EXPECT_EQ(-1, sprites->FindMember("Body"));
  EXPECT_EQ(-1, sprites->FindMember("NONE"));
  EXPECT_STREQ("cards.tex", sprites->GetImageFile(0).GetText());
  EXPECT_STREQ("other.tex", sprites->GetImageFile(1).GetText());
  // An image index outside the list, above or below, gives the text "NULL" rather than a null
  // pointer, so callers can compare it as a string.
  EXPECT_STREQ("NULL", sprites->GetImageFile(2).GetText());
  EXPECT_STREQ("NULL", sprites->GetImageFile(-1).GetText());

  std::vector<pum_sBuiltMember> built = sprites->BuildFrameSets(list);
  // The size is asserted, not just expected, because the lines below index the vector up to 3.
  ASSERT_EQ(4u, built.size());
  pum_cBoundedNode* body = built[0].node;
  EXPECT_EQ(nullptr, body->GetParent());
  EXPECT_EQ(body, built[1].node->GetParent());
  EXPECT_EQ(body, built[2].node->GetParent());
  EXPECT_EQ(nullptr, built[3].node->GetParent());
  EXPECT_FLOAT_EQ(10.0f, body->x);
  EXPECT_FLOAT_EQ(-4.0f, body->y);
  EXPECT_EQ(1024, body->angle);
  EXPECT_EQ(3, body->GetLocalDepth());
  EXPECT_FLOAT_EQ(0.5f, body->scaleX);
  EXPECT_FLOAT_EQ(2.0f, body->scaleY);
  EXPECT_FLOAT_EQ(0.0f, built[2].node->scaleX);  // no scale keys: scale 0
  EXPECT_EQ(1, built[0].frames->GetFrameIndex());
  EXPECT_EQ(2, built[1].frames->GetFrameIndex());
  EXPECT_EQ(1, built[0].node->visible);
  EXPECT_EQ(0, built[3].node->visible);  // no "id": hidden
  EXPECT_EQ(3, built[0].frames->GetFrameCount());
  // A missing atlas still yields a frame set object; it just has no frames. Code that walks the
  // built members can therefore call into frames without a null check for this case.
  EXPECT_EQ(0, built[2].frames->GetFrameCount());  // "other.tex" does not exist
  EXPECT_EQ(1, built[0].frames->GetRefCount());
  // A second build makes nodes and frame sets of its own.
  std::vector<pum_sBuiltMember> again = sprites->BuildFrameSets(list);
  EXPECT_NE(built[0].frames, again[0].frames);
  EXPECT_NE(built[0].node, again[0].node);
  sprites->Release();
}

// The count is the smaller of "NbMembers" and the Sprite nodes present, and never below zero: "2"
// over five nodes gives 2, "300" over three gives 3, "-4" over two gives 0.
TEST_F(SpriteListTest, MemberCountIsBoundedByTheNodesAndByNbMembers) {
  struct Case {
    const char* nbMembers;
    int sprites;
    int expected;
  } cases[] = {{"2", 5, 2}, {"300", 3, 3}, {"-4", 2, 0}, {"0", 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nbMembers);
    std::string text = std::string("Model {\n  NbMembers = ") + c.nbMembers + "\n";
    for (int i = 0; i < c.sprites; ++i) text += "  Sprite {\n    node = s" + std::to_string(i) + "\n  }\n";
    // The file name carries the count, so each case reads a file of its own, for example
    // "n300.mdl".
    const std::string name = std::string("n") + c.nbMembers + ".mdl";
    BuildSprites(dir, "mdl", name, text + "}\n");
    pum_cSpriteList* sprites = SpriteList(name.c_str());
    EXPECT_EQ(c.expected, sprites->GetMemberCount());
    // Building must follow the bounded count and not the declared one; with "300" it makes three
    // members.
    EXPECT_EQ(static_cast<size_t>(c.expected), sprites->BuildFrameSets(list).size());
    sprites->Release();
  }
  // Creation succeeds even when the file is absent. The caller gets an empty list that still has
  // to be released, and only Load reports the failure.
  pum_cSpriteList* missing = SpriteList("missing.mdl");
  EXPECT_EQ(0, missing->GetMemberCount());
  EXPECT_FALSE(missing->Load());
  EXPECT_STREQ("NULL", missing->GetImageFile(0).GetText());
  missing->Release();
}

// Two animations are enough to tell the cases apart: "still" has no frames and comes right before
// "Wave", which has two, so a frame lookup that runs past its own animation would land on a frame
// of "Wave".
TEST_F(SpriteListTest, AnimationSetLookups) {
  BuildSprites(dir, "dol", "doll.dol",
               "Doll {\n  Model = figure\n  NbAnimatedParts = 300\n"
               "  MemberName {\n    Name = body\n  }\n  MemberName {\n    Name = arm\n  }\n"
               "  Anim {\n    Label = still\n  }\n"
               "  Anim {\n    Label = Wave\n    Loop = 1\n"
               "    Frame {\n      @part 0 x = 1\n    }\n    Frame {\n      @part 0 x = 2\n    }\n  }\n"
               "}\n");
  pum_cAnimSet* set = AnimSet("doll.dol");
  EXPECT_STREQ("figure", set->GetModel());
  EXPECT_EQ(2, set->GetAnimatedPartCount());  // 300 declared, two nodes
  EXPECT_STREQ("arm", set->GetMemberName(1));
  EXPECT_STREQ("NONE", set->GetMemberName(2));
  EXPECT_STREQ("NONE", set->GetMemberName(-1));
  EXPECT_EQ(2, set->GetAnimationCount());
  ASSERT_NE(nullptr, set->GetAnim(1));
  EXPECT_EQ(nullptr, set->GetAnim(2));
  // Both lookups return the same node, so a caller may mix access by index with access by label.
  EXPECT_EQ(set->GetAnim(1), set->FindAnim("Wave"));
  EXPECT_EQ(nullptr, set->FindAnim("wave"));  // case counts
  // "NONE" is what the name getters return for an absent entry. Passing it back into a search must
  // find nothing.
  EXPECT_EQ(nullptr, set->FindAnim("NONE"));
  // An animation without frames does not borrow the next one's.
  EXPECT_EQ(nullptr, pum_cAnimSet::GetFrame(set->FindAnim("still"), 0));
  const core_cParamNode* second = pum_cAnimSet::GetFrame(set->FindAnim("Wave"), 1);
  ASSERT_NE(nullptr, second);
  // Bytes 4 and 5 are joined low byte first into a signed 16-bit value. The result 2 is the x of
  // the second Frame, which proves that index 1 did not return the first one, whose x is 1.
  EXPECT_EQ(2, static_cast<int16_t>(second->GetData()[4] | second->GetData()[5] << 8));
  // "Wave" has Loop set, yet index 2 of two frames is null: GetFrame does not wrap, so looping is
  // left to the caller.
  EXPECT_EQ(nullptr, pum_cAnimSet::GetFrame(set->FindAnim("Wave"), 2));
  EXPECT_EQ(nullptr, pum_cAnimSet::GetFrame(set->FindAnim("Wave"), -1));
  set->Release();

  pum_cAnimSet* missing = AnimSet("missing.dol");
  EXPECT_STREQ("NONE", missing->GetModel());
  EXPECT_EQ(0, missing->GetAnimatedPartCount());
  EXPECT_EQ(nullptr, missing->GetAnim(0));
  EXPECT_EQ(nullptr, missing->FindAnim("NONE"));
  missing->Release();
}

TEST_F(SpriteListTest, FileBlobsAreSharedWholeFiles) {
  WriteFile("data.bin", {1, 2, 3, 4, 5});
  pum_cFileBlob* blob = static_cast<pum_cFileBlob*>(display->CreateFileBlob("data.bin", nullptr));
  ASSERT_NE(nullptr, blob);
  ASSERT_EQ(5u, blob->GetSize());
  EXPECT_EQ(5, blob->GetData()[4]);
  // Asking for the same name again returns the same object and adds a reference, hence the count
  // of 2 and the two Release calls below.
  EXPECT_EQ(blob, display->CreateFileBlob("data.bin", nullptr));
  EXPECT_EQ(2, blob->GetRefCount());
  blob->Release();
  blob->Release();
  WriteFile("empty.bin", {});
  // An absent file and an empty one look alike: a real object with null data and size 0, which
  // still needs its Release.
  for (const char* name : {"missing.bin", "empty.bin"}) {
    pum_cFileBlob* none = static_cast<pum_cFileBlob*>(display->CreateFileBlob(name, nullptr));
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(nullptr, none->GetData()) << name;
    EXPECT_EQ(0u, none->GetSize());
    none->Release();
  }
}

}  // namespace
}  // namespace scenetest
