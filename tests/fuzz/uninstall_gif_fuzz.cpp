// Fuzz target: the picture control's GIF block walker over outside bytes.
// The screen is read, the frames counted and split; every split frame must
// be a whole GIF of exactly one frame that starts with the file's header,
// and no length may lead a read past the data (the sanitizers watch).
// orvex-fuzz-libs: orvex_uninstall
// orvex-fuzz-options: -max_len=4096
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "uninstall/picture_gif_walker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so reading one byte past it is seen.
  std::vector<uint8_t> bytes(data, data + size);
  const uint8_t* d = bytes.empty() ? nullptr : bytes.data();
  GifScreen screen;
  if (GifReadScreen(d, size, &screen) != 0) {
    if (GifCountFrames(d, size) != 0) abort();
    return 0;
  }
  if (screen.headerEnd > size) abort();
  for (size_t at = 0; at < size && at < 64; ++at) {
    long n = GifBlockLength(d, size, at);
    if (n > 0 && (size_t)n > size - at) abort();
  }
  int count = GifCountFrames(d, size);
  std::vector<GifFrame> frames;
  int rc = GifSplitFrames(d, size, &frames);
  if ((rc == 0) != (count > 0) || (int)frames.size() != count) abort();
  for (const auto& f : frames) {
    if (f.gif.size() < screen.headerEnd + 1 || f.gif.back() != 0x3B) abort();
    if (memcmp(f.gif.data(), d, screen.headerEnd) != 0) abort();
    if (GifCountFrames(f.gif.data(), f.gif.size()) != 1) abort();
  }
  return 0;
}
