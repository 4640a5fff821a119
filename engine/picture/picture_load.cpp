// Loading a picture by file type: the type from the name's extension (or given), the
// reader of that type, the conversion the caller asks for and the recorded file name.
// Also the byte source through which readers take their bytes from a file or memory.
#include <cstring>

#include "engine/framework/framework.h"
#include "engine/picture/picture_local.h"

picByteSource picSourceFromFile(kwFileHandle file) { return {file, nullptr, 0, 0, 0}; }

picByteSource picSourceFromMemory(const uint8_t* data, uint32_t size) { return {nullptr, data, size, 0, 0}; }

int picSourceRead(picByteSource* source, void* out, uint32_t n) {
  if (source->ended) return 0;
  if (n == 0) return 1;
  if (source->file) {
    if (kwFileRead(out, 1, n, source->file) != n) {
      source->ended = 1;
      return 0;
    }
    source->position += n;
    return 1;
  }
  if (!source->data || n > source->size - source->position) {
    source->ended = 1;
    return 0;
  }
  std::memcpy(out, source->data + source->position, n);
  source->position += n;
  return 1;
}

int picSourceSkip(picByteSource* source, uint32_t n) {
  uint8_t scratch[256];
  while (n > 0) {
    uint32_t part = n < sizeof scratch ? n : (uint32_t)sizeof scratch;
    if (!picSourceRead(source, scratch, part)) return 0;
    n -= part;
  }
  return 1;
}

int picParseFile(picParse parse, kwFileHandle file, picPicture* picture) {
  if (!file || !picture) return 0;
  picByteSource in = picSourceFromFile(file);
  return parse(&in, picture);
}

int picParseMemory(picParse parse, const uint8_t* data, uint32_t size, picPicture* picture) {
  if (!data || !picture) return 0;
  picPrepareRecord(picture);
  picByteSource in = picSourceFromMemory(data, size);
  return parse(&in, picture);
}

int picParseNamed(picParse parse, const char* name, picPicture* picture) {
  if (!name || !picture) return 0;
  kwFileHandle file = kwFileOpen(name);
  if (!file) return 0;
  const int read = picParseFile(parse, file, picture);
  const int closed = kwFileClose(file) == 0;
  return read && closed;
}

int64_t picBlockBytes(int64_t width, int64_t height, int64_t blockBytes) {
  if (width < 1 || height < 1) return 0;
  return ((width + 3) / 4) * ((height + 3) / 4) * blockBytes;
}

namespace {

// Readers by name and of an open file, indexed by picSourceType; null where this
// library has no reader (the load then fails).
typedef int (*ReaderByName)(const char* name, picPicture* picture, int reserved);
typedef int (*ReaderOfFile)(kwFileHandle file, picPicture* picture, int size, int reserved);

const ReaderByName kReadersByName[12] = {
    nullptr, picGifLoad, picTgaLoad, picPcxLoad, picBmpLoad, nullptr /* SP3 */,
    picJpegLoad, picDdsLoad, picPVRLoad, picXprLoad, picKtxLoad, picPngLoad};
const ReaderOfFile kReadersOfFile[12] = {
    nullptr, picGifRead, picTgaRead, picPcxRead, picBmpRead, nullptr /* SP3 */,
    picJpegRead, picDdsRead, picPVRRead, picXprRead, picKtxRead, picPngRead};

struct Extension {
  const char* upper;
  const char* lower;
  int type;
};

// In the order they are searched: the first text found anywhere in the name decides.
// The Xbox entry differs between the loaders (".xbx" by name, ".xpr" from a handle).
int typeFromName(const char* name, bool fromHandle) {
  const Extension table[] = {
      {".TGA", ".tga", picSourceTGA}, {".GIF", ".gif", picSourceGIF}, {".PCX", ".pcx", picSourcePCX},
      {".BMP", ".bmp", picSourceBMP}, {".SP3", ".sp3", picSourceSP3}, {".JPG", ".jpg", picSourceJPEG},
      {".DDS", ".dds", picSourceDDS}, {".PVR", ".pvr", picSourcePVR}, {".KTX", ".ktx", picSourceKTX},
      {fromHandle ? ".XPR" : ".XBX", fromHandle ? ".xpr" : ".xbx", picSourceXPR},
      {".PNG", ".png", picSourcePNG},
  };
  for (const Extension& e : table) {
    if (std::strstr(name, e.upper) || std::strstr(name, e.lower)) return e.type;
  }
  return 0;
}

// The file-name part of the path, cut to the 95 characters the field holds.
void recordName(picPicture* picture, const char* path) {
  const char* part = kwPathGetFileName(path);
  core_StrCopy(picture->name, sizeof picture->name, part);
}

// Steps shared by both loaders up to the reader: 0 when no reader can be called.
int chooseType(const char* name, picPicture* picture, int type, bool fromHandle) {
  if (type == 0) {
    type = typeFromName(name, fromHandle);
    if (type == 0) return 0;
  }
  picture->sourceType = type;
  if (type < picSourceGIF || type > picSourcePNG) return 0;
  return type;
}

}  // namespace

int picLoad(const char* name, picPicture* picture, int target, int type) {
  if (!picture || !name) return 0;
  picPrepareRecord(picture);
  type = chooseType(name, picture, type, false);
  if (type == 0) return 0;
  ReaderByName reader = kReadersByName[type];
  if (!reader || !reader(name, picture, 0)) return 0;
  if (!picConvert(picture, target)) {
    core_DebugPrint("\n (picLoad) Image conversion failed!");
    return 0;
  }
  recordName(picture, name);
  return 1;
}

int picLoadFromHandle(const char* name, kwFileHandle file, int size, picPicture* picture, int target, int type) {
  if (!picture || !name || !file) return 0;
  picPrepareRecord(picture);
  type = chooseType(name, picture, type, true);
  if (type == 0) return 0;
  ReaderOfFile reader = kReadersOfFile[type];
  if (!reader || !reader(file, picture, size, 0)) return 0;
  if (!picConvert(picture, target)) return 0;
  recordName(picture, name);
  return 1;
}
