// The game's sprites: every name the screens draw, with its frame count and its
// frame size in texels.
#pragma once

// An entry is filled by position, so the braces must keep the order name, frames, width, height.
// The last three are plain ints, and swapping two of these members would still compile while
// changing what every entry means. The size is that of one frame: {"ruvona", 42, 320, 480} stands
// for 42 frames of 320x480 each, not for one strip of that size.
struct SpriteCase {
  // Points at a string literal, so an entry owns nothing and can be copied freely. Case belongs to
  // the name: the table holds both "Button_add" and "button_home".
  const char* name;
  // Frame counts start at 1, and sizes follow no common step: 368x133 stands beside 384x384, so
  // code that walks the table can't assume powers of two.
  int frames, width, height;
};

// Sizes in texels, fixed by the screens' layouts.
inline const SpriteCase kSprites[] = {
    {"background", 1, 768, 1024}, {"blue", 1, 768, 1024},       {"droplet", 1, 768, 1024},
    {"metal", 1, 768, 1024},      {"tapis", 1, 768, 1024},      {"woodtile", 1, 384, 384},
    {"bluetile", 1, 384, 384},    {"droptile", 1, 384, 384},    {"metaltile", 1, 384, 384},
    {"tapistile", 1, 384, 384},   {"logotu", 1, 400, 96},       {"bouton_rouge", 2, 368, 133},
    {"bouton_bleu", 2, 368, 133}, {"bouton_vert", 2, 182, 75},  {"bouton_tick", 2, 128, 128},
    {"linux_tick", 2, 128, 128},  {"osx_tick", 2, 128, 128},    {"ios_tick", 2, 128, 128},
    {"android_tick", 2, 128, 128}, {"windows_tick", 2, 128, 128}, {"home", 1, 320, 320},
    {"Button_forum", 1, 320, 320}, {"paypal", 1, 320, 320},     {"android", 1, 320, 320},
    {"ios", 1, 320, 320},         {"windows", 1, 320, 320},     {"linux", 1, 320, 320},
    {"osx", 1, 320, 320},         {"thumbup", 1, 320, 320},     {"wikipedia", 1, 320, 320},
    {"new", 1, 320, 320},         {"iconDornik", 1, 320, 320},  {"iconMinvo", 1, 320, 320},
    {"iconVaresk", 1, 320, 320},  {"iconTolmiro", 1, 320, 320}, {"iconPradornik", 1, 320, 320},
    {"up", 1, 320, 160},          {"Button_add", 1, 192, 192},  {"Button_moins", 1, 192, 192},
    {"button_home", 1, 256, 256}, {"button_save", 1, 256, 256}, {"recycle", 1, 640, 240},
    {"7denier", 1, 640, 960},     {"7carreau", 1, 640, 960},    {"7piacentine", 1, 640, 960},
    {"ruvona", 42, 320, 480},     {"textbox", 1, 340, 140},     {"fleche", 1, 240, 160},
    {"avatar0", 1, 400, 400},     {"avatar1", 1, 400, 400},     {"avatar2", 1, 400, 400},
    {"avatar3", 1, 400, 400},     {"avatar4", 1, 400, 400},     {"avatar5", 1, 400, 400},
    {"avatar6", 1, 400, 400},     {"avatar7", 1, 400, 400},     {"avatar8", 1, 400, 400},
    {"avatar9", 1, 400, 400},     {"key", 2, 104, 64},          {"large", 2, 130, 64},
    {"shift", 2, 130, 64},        {"del", 2, 130, 64},          {"ok", 2, 130, 64},
    {"space", 2, 580, 64},        {"black", 1, 308, 150},       {"novice", 1, 256, 256},
    {"amateur", 1, 256, 256},     {"confirme", 1, 256, 256},    {"maitre", 1, 256, 256},
    {"dieu", 1, 256, 256},        {"Interface", 12, 192, 192},
};
