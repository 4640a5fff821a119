// The include rules of the layers, read from the sources: a module is reached
// from outside only through its face (its test interfaces from tests and
// benchmarks only), and the modules' own code includes only layers below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A header that is not the module's face but that some files may include all the same. The check
// is a plain prefix match, so an entry in allowedIn can be a folder such as "tests/" or one whole
// file such as "tools/scene_demo.cpp".
struct TestInterface {
  const char* header;
  std::vector<std::string> allowedIn;  // path prefixes of the files that may include it
};

// One module with a face. Paths run from the repository's root with forward slashes, and the
// folders end in "/", so that "engine/sound/" cannot match a sibling whose name merely begins the
// same way.
struct FacedModule {
  const char* name;
  const char* folder;
  const char* tests;  // its own tests, which may include any of its headers
  const char* face;
  std::vector<TestInterface> testInterfaces;
};

// The folders do not nest, so a header belongs to one entry at most and FaceRuleBroken can stop at
// the first match. The cardgame folder has no entry: its headers pass the face rule from anywhere,
// and only the layer rule holds them.
const std::vector<FacedModule>& FacedModules() {
  static const std::vector<FacedModule> modules = {
      {"platform", "platform/", "tests/platform/", "platform/platform.h",
       {{"platform/glfw2_headless.h", {"tests/", "bench/"}},
        // The start benchmark drives GLFW 3 itself, which the face's glfw2.h must not meet.
        {"platform/probe.h", {"bench/bench_front_end.cpp"}}}},
      {"framework", "engine/framework/", "tests/framework/", "engine/framework/framework.h", {}},
      {"picture", "engine/picture/", "tests/picture/", "engine/picture/picture.h",
       {{"engine/picture/inflate.h", {"tests/", "bench/"}},
        {"engine/picture/jpeg.h", {"tests/", "bench/"}},
        {"engine/picture/png.h", {"tests/", "bench/"}}}},
      {"render", "engine/render/", "tests/render/", "engine/render/render.h",
       {{"engine/render/render_internal.h", {"tests/", "bench/"}},
        // scene_demo reads its own pixels back.
        {"engine/render/gl_table.h", {"tests/", "bench/", "tools/scene_demo.cpp"}}}},
      {"sound", "engine/sound/", "tests/sound/", "engine/sound/sound.h",
       {{"engine/sound/drivers.h", {"tests/", "bench/"}},
        {"engine/sound/mixer.h", {"tests/", "bench/"}},
        {"engine/sound/pool.h", {"tests/", "bench/"}},
        {"engine/sound/ring_output.h", {"tests/", "bench/"}},
        {"engine/sound/sample_loader.h", {"tests/", "bench/"}},
        // The encoder writes the format the sound layer reads.
        {"engine/sound/tix_format.h", {"tests/", "bench/", "tools/tix_encoder.cpp"}}}},
      {"scene", "engine/scene/", "tests/scene/", "engine/scene/scene.h", {}},
  };
  return modules;
}

// compare() cuts the range at the end of the text, so a text shorter than the prefix compares
// unequal instead of throwing.
bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// What is wrong with `file` including `header`, as the message that says what to
// include instead; "" when the include is fine.
std::string FaceRuleBroken(const std::string& file, const std::string& header) {
  for (const FacedModule& m : FacedModules()) {
    // The header picks the module; the including file only decides whether it may pass.
    if (!StartsWith(header, m.folder)) continue;
    if (StartsWith(file, m.folder) || StartsWith(file, m.tests) || header == m.face) return "";
    // A listed test interface is settled here in either direction. "bench/bench_scene.cpp"
    // including "platform/probe.h" matches the header but not its one allowed file, so it gets
    // this message and not the general one below.
    for (const TestInterface& t : m.testInterfaces) {
      if (header != t.header) continue;
      for (const std::string& prefix : t.allowedIn)
        if (StartsWith(file, prefix)) return "";
      return "include \"" + std::string(m.face) + "\" instead: " + header + " is " + m.name +
             "'s test interface, for tests and benchmarks only";
    }
    // What is left is a private header of the module, reached from outside.
    std::string message = "include \"" + std::string(m.face) + "\" instead: outside " + m.folder + " only " +
                          m.name + "'s face is included";
    // Only tests and benchmarks are told about the test interfaces:
    // "tests/framework/test_input.cpp" including "platform/glfw2_backend.h" sees them listed,
    // while "cardgame/menu.cpp" including "engine/render/view.h" is pointed to the face alone.
    if ((StartsWith(file, "tests/") || StartsWith(file, "bench/")) && !m.testInterfaces.empty()) {
      message += " (tests and benchmarks may also include";
      for (const TestInterface& t : m.testInterfaces) message += std::string(" \"") + t.header + "\"";
      message += ")";
    }
    return message;
  }
  // The header lies in no faced module, for example "cardgame/menu.h".
  return "";
}

// The layers, lowest first, and what each one's own code may include.
struct Layer {
  const char* folder;
  // Listed in full, since nothing is inherited: the scene layer names "platform/" itself although
  // the framework below it does too. The strings must be spelled exactly as in kModuleFolders,
  // because LayerRuleBroken looks them up by equality.
  std::vector<std::string> mayInclude;
};

// The order is for the reader; only the mayInclude lists count. Picture and sound stand side by
// side: neither lists the other, so "engine/sound/mixer.cpp" may not include
// "engine/picture/picture.h".
const std::vector<Layer>& Layers() {
  static const std::vector<Layer> layers = {
      {"platform/", {}},
      {"engine/framework/", {"platform/"}},
      {"engine/picture/", {"engine/framework/", "platform/"}},
      {"engine/render/", {"engine/picture/", "engine/framework/", "platform/"}},
      {"engine/sound/", {"engine/framework/", "platform/"}},
      {"engine/scene/", {"engine/render/", "engine/picture/", "engine/sound/", "engine/framework/", "platform/"}},
      {"cardgame/",
       {"engine/scene/", "engine/render/", "engine/picture/", "engine/sound/", "engine/framework/", "platform/"}},
  };
  return layers;
}

// The folders whose headers the layer rule judges, the same seven as in Layers(). A new layer
// needs an entry in both: with its folder absent here, its headers would match nothing and be
// accepted from every layer.
const char* const kModuleFolders[] = {"platform/",      "engine/framework/", "engine/picture/", "engine/render/",
                                      "engine/sound/",  "engine/scene/",     "cardgame/"};

// The layer rule `file` (a module's own code) breaks by including `header`; "".
std::string LayerRuleBroken(const std::string& file, const std::string& header) {
  for (const Layer& layer : Layers()) {
    // Here the file picks the layer. Files under tools/, tests/ and bench/ match none and fall
    // through to the last return, free to include any layer.
    if (!StartsWith(file, layer.folder)) continue;
    for (const char* folder : kModuleFolders) {
      // Headers of the file's own layer are skipped, so they end at the "" after the loop.
      if (!StartsWith(header, folder) || StartsWith(header, layer.folder)) continue;
      if (std::find(layer.mayInclude.begin(), layer.mayInclude.end(), folder) != layer.mayInclude.end()) return "";
      std::string allowed;
      for (const std::string& below : layer.mayInclude) allowed += (allowed.empty() ? "" : ", ") + below;
      // The platform layer has an empty list, hence the wording for "nothing"; the others get
      // their folders joined by commas.
      return std::string(layer.folder) + " may include " + (allowed.empty() ? "nothing of the engine" : allowed) +
             " only: layers point down";
    }
    return "";
  }
  return "";
}

// One quoted include as found in the sources, with the place to name when it breaks a rule.
struct Include {
  std::string file;  // from the repository's root
  // Counted from 1, so that file:line in a failure leads to the directive.
  int line;
  std::string header;
};

// Walks the source tree on disk when the test runs, so the result follows the files as they are
// then, not as they were when the test was built.
std::vector<Include> ReadIncludes() {
  const fs::path root = FENZO_SOURCE_ROOT;
  // Only quoted includes match, so system headers in angle brackets stay out. The anchor at the
  // line's start leaves out directives behind "//".
  static const std::regex directive(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<Include> found;
  for (const char* top : {"platform", "engine", "cardgame", "tools", "tests", "bench"}) {
    // The directory iterator throws on a folder that does not exist.
    if (!fs::exists(root / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".c")) continue;
      // generic_string() gives forward slashes on every platform, which the prefixes in the rule
      // tables rely on.
      const std::string file = fs::relative(entry.path(), root).generic_string();
      std::ifstream in(entry.path());
      std::string text;
      // The match points into the text buffer; m[1] is copied into the Include before the next
      // getline overwrites it.
      std::smatch m;
      for (int line = 1; std::getline(in, text); ++line)
        if (std::regex_search(text, m, directive)) found.push_back({file, line, m[1]});
    }
  }
  return found;
}

// Tries both rules on made-up pairs without touching the disk. The two verdicts are independent:
// "engine/framework/task.cpp" including the scene's face passes the face rule and breaks the layer
// rule, and "engine/framework/input.cpp" including "platform/glfw2_headless.h" does the reverse.
TEST(ModuleFaces, TheRulesOnExamples) {
  const struct {
    const char* file;
    const char* header;
    // True where the rule returns the empty string.
    bool faceFine, layerFine;
  } rows[] = {
      {"cardgame/menu.cpp", "engine/render/render.h", true, true},
      {"cardgame/menu.cpp", "engine/render/view.h", false, true},
      {"engine/scene/batch.cpp", "engine/framework/heap.h", false, true},
      {"engine/render/frame.cpp", "engine/render/render_internal.h", true, true},  // its own folder
      {"engine/scene/batch.cpp", "engine/render/render_internal.h", false, true},
      {"tests/scene/test_batch.cpp", "engine/render/render_internal.h", true, true},
      {"tests/render/test_frame.cpp", "engine/render/gl_table.h", true, true},
      {"tools/scene_demo.cpp", "engine/render/gl_table.h", true, true},
      {"tools/pack_builder.cpp", "engine/render/gl_table.h", false, true},
      {"tests/cardgame/front_end_fixture.h", "platform/glfw2_headless.h", true, true},
      {"engine/framework/input.cpp", "platform/glfw2_headless.h", false, true},
      {"tests/framework/test_input.cpp", "platform/glfw2_backend.h", false, true},
      {"engine/framework/task.cpp", "engine/scene/scene.h", true, false},
      {"engine/render/view.cpp", "engine/scene/scene.h", true, false},
      {"engine/sound/mixer.cpp", "engine/picture/picture.h", true, false},
      {"platform/glfw2.cpp", "engine/framework/framework.h", true, false},
      {"engine/scene/scene.cpp", "cardgame/game_main.h", true, false},
      {"cardgame/online/lobby.cpp", "cardgame/menu.h", true, true},
      {"engine/scene/scene.cpp", "engine/sound/sound.h", true, true},
      {"cardgame/widgets.cpp", "engine/scene/frame_set.h", false, true},
      {"tools/tix_encoder.cpp", "engine/sound/tix_format.h", true, true},
      {"bench/bench_front_end.cpp", "platform/probe.h", true, true},
      {"bench/bench_scene.cpp", "platform/probe.h", false, true},
      {"cardgame/game_main.cpp", "engine/sound/mixer.h", false, true},
      {"bench/bench_decoders.cpp", "engine/picture/jpeg.h", true, true},
      {"engine/render/texture_upload.cpp", "engine/picture/picture_local.h", false, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.file) + " includes " + r.header);
    EXPECT_EQ(FaceRuleBroken(r.file, r.header).empty(), r.faceFine);
    EXPECT_EQ(LayerRuleBroken(r.file, r.header).empty(), r.layerFine);
  }
  // Render has test interfaces, yet the message must end without naming them, as the file is
  // neither a test nor a benchmark.
  EXPECT_EQ(FaceRuleBroken("cardgame/menu.cpp", "engine/render/view.h"),
            "include \"engine/render/render.h\" instead: outside engine/render/ only render's face is included");
}

TEST(ModuleFaces, OtherModulesIncludeOnlyTheFace) {
  const std::vector<Include> includes = ReadIncludes();
  // With a wrong root ReadIncludes returns an empty list and the loop would pass without checking
  // anything.
  ASSERT_GT(includes.size(), 100u) << "no sources under " << FENZO_SOURCE_ROOT;
  for (const Include& i : includes) {
    const std::string broken = FaceRuleBroken(i.file, i.header);
    // ADD_FAILURE does not stop the test, so one run reports every broken include.
    if (!broken.empty()) ADD_FAILURE() << i.file << ":" << i.line << " includes \"" << i.header << "\": " << broken;
  }
}

TEST(ModuleFaces, TheModulesIncludeOnlyLayersBelow) {
  for (const Include& i : ReadIncludes()) {
    const std::string broken = LayerRuleBroken(i.file, i.header);
    if (!broken.empty()) ADD_FAILURE() << i.file << ":" << i.line << " includes \"" << i.header << "\": " << broken;
  }
}

}  // namespace
