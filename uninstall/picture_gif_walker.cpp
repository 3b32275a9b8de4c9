/*
 * Walks a GIF block by block without decoding pixels. GifReadScreen finds where the first block
 * starts; from there WalkFrame moves an offset over one frame at a time, using GifClassifyBlock
 * for the kind of block and GifBlockLength for its size. Counting, skipping and extracting all go
 * through WalkFrame, so they agree on what a frame is. Offsets are committed only on success, so a
 * failed call leaves the caller's offset where it was.
 */
#include "uninstall/picture_gif_walker.h"

#include <string.h>

namespace {

const size_t kHeader = 13;  // signature and logical screen descriptor

// GIF numbers are stored low byte first: 0x2C 0x01 reads as 0x012C = 300.
unsigned U16(const uint8_t* p) { return (unsigned)p[0] | ((unsigned)p[1] << 8); }

// Compares by subtraction after checking the offset, because offset + length could wrap around for
// huge values and pass.
bool Fits(size_t offset, size_t length, size_t size) { return offset <= size && length <= size - offset; }

// Length of a chain of sub-blocks at offset up to and including its zero
// terminator; -1 when the chain runs past the data.
long SubBlocks(const uint8_t* data, size_t size, size_t offset) {
  size_t at = offset;
  for (;;) {
    if (at >= size) return -1;
    size_t n = data[at];
    if (!Fits(at, n + 1, size)) return -1;
    // Each sub-block is a length byte and that many data bytes. The bytes 03 a b c 00 advance by 4
    // and then by 1, giving 5.
    at += n + 1;
    if (n == 0) return (long)(at - offset);
  }
}

// A fixed head followed by sub-blocks, all within the data.
long HeadAndChain(const uint8_t* data, size_t size, size_t offset, size_t head) {
  if (!Fits(offset, head, size)) return -1;
  long chain = SubBlocks(data, size, offset + head);
  return chain < 0 ? -1 : (long)head + chain;
}

// Skips one block; false when it does not fit.
bool Skip(const uint8_t* data, size_t size, size_t* offset) {
  long n = GifBlockLength(data, size, *offset);
  // Lengths are at least 1 on success, so the loops built on Skip always move forward and end.
  if (n <= 0) return false;
  *offset += (size_t)n;
  return true;
}

// The walk of one frame: blocks up to its control or image, then the
// control and extensions up to the image, then the image (or a plain-text
// block in its place). start is the frame's first byte (its control, else
// its image descriptor); control the offset of its control or SIZE_MAX.
bool WalkFrame(const uint8_t* data, size_t size, size_t* offset, size_t* start, size_t* control,
               size_t* image) {
  size_t at = *offset;
  for (;;) {
    int t = GifClassifyBlock(data, size, at);
    if (t == GIF_BLOCK_CONTROL || t == GIF_BLOCK_IMAGE) break;
    // Comments, application blocks and a plain-text block with no control before it are passed
    // over here and do not become part of the frame.
    if (t == GIF_BLOCK_UNKNOWN || t == GIF_BLOCK_TRAILER || !Skip(data, size, &at)) return false;
  }
  *start = at;
  *control = (size_t)-1;
  *image = (size_t)-1;
  if (GifClassifyBlock(data, size, at) == GIF_BLOCK_CONTROL) {
    *control = at;
    if (!Skip(data, size, &at)) return false;
    for (;;) {
      int t = GifClassifyBlock(data, size, at);
      if (t == GIF_BLOCK_IMAGE) break;
      // The frame ends here with image still at SIZE_MAX, which tells GifExtractFrame that there
      // is no placement to read.
      if (t == GIF_BLOCK_PLAIN_TEXT) {  // takes the image's place
        if (!Skip(data, size, &at)) return false;
        *offset = at;
        return true;
      }
      // A second control before the image is skipped like any other extension; start and control
      // keep pointing at the first.
      if (t == GIF_BLOCK_UNKNOWN || t == GIF_BLOCK_TRAILER || !Skip(data, size, &at)) return false;
    }
  }
  *image = at;
  if (!Skip(data, size, &at)) return false;
  *offset = at;
  return true;
}

}  // namespace

bool GifIsGif(const uint8_t* data, size_t size) {
  return data && size >= 3 && memcmp(data, "GIF", 3) == 0;
}

int GifReadScreen(const uint8_t* data, size_t size, GifScreen* s) {
  if (!GifIsGif(data, size) || size < kHeader || !s) return -1;
  *s = GifScreen();
  s->width = (int)U16(data + 6);
  s->height = (int)U16(data + 8);
  uint8_t packed = data[10];
  // The low three bits give the entry count as a power of two, 3 bytes each: a value of 2 means 3
  // * 8 = 24 bytes, and 7 means 768.
  if (packed & 0x80) s->globalTableSize = 3 * (1 << ((packed & 7) + 1));
  // The fields above are already written at this point, so on -1 the screen must not be used.
  if (!Fits(kHeader, (size_t)s->globalTableSize, size)) return -1;
  unsigned index = data[11];
  // With a 24-byte table, index 7 ends at byte 24 and is read, while index 8 would end at 27, so
  // the default background stays.
  if (s->globalTableSize && index * 3 + 3 <= (unsigned)s->globalTableSize) {
    const uint8_t* e = data + kHeader + index * 3;
    s->background = ((uint32_t)e[0] << 16) | ((uint32_t)e[1] << 8) | e[2];
  }
  s->headerEnd = kHeader + (size_t)s->globalTableSize;
  return 0;
}

int GifClassifyBlock(const uint8_t* data, size_t size, size_t offset) {
  if (!data || offset >= size) return GIF_BLOCK_UNKNOWN;
  switch (data[offset]) {
    case 0x2C: return GIF_BLOCK_IMAGE;
    case 0x3B: return GIF_BLOCK_TRAILER;
    case 0x21:
      // The second byte tells the extensions apart, so a lone 0x21 at the end of the data cannot
      // be classified.
      if (offset + 1 >= size) return GIF_BLOCK_UNKNOWN;
      switch (data[offset + 1]) {
        case 0x01: return GIF_BLOCK_PLAIN_TEXT;
        case 0xF9: return GIF_BLOCK_CONTROL;
        case 0xFE: return GIF_BLOCK_COMMENT;
        case 0xFF: return GIF_BLOCK_APPLICATION;
      }
      return GIF_BLOCK_UNKNOWN;
  }
  return GIF_BLOCK_UNKNOWN;
}

long GifBlockLength(const uint8_t* data, size_t size, size_t offset) {
  switch (GifClassifyBlock(data, size, offset)) {
    // The fixed heads here include the two introducer bytes: 14 is those two, a size byte and 11
    // bytes of application identifier.
    case GIF_BLOCK_APPLICATION: return HeadAndChain(data, size, offset, 14);
    case GIF_BLOCK_COMMENT: return HeadAndChain(data, size, offset, 2);
    case GIF_BLOCK_CONTROL: return Fits(offset, 8, size) ? 8 : -1;
    case GIF_BLOCK_PLAIN_TEXT: return HeadAndChain(data, size, offset, 15);
    case GIF_BLOCK_IMAGE: {
      // Checked before the flags at offset + 9 are read. The 11 bytes are the 10-byte descriptor
      // and the code-size byte that follows the local colour table; only the sum matters for the
      // length.
      if (!Fits(offset, 11, size)) return -1;
      uint8_t packed = data[offset + 9];
      size_t table = (packed & 0x80) ? 3 * ((size_t)1 << ((packed & 7) + 1)) : 0;
      return HeadAndChain(data, size, offset, 11 + table);
    }
    case GIF_BLOCK_TRAILER: return 1;
  }
  return -1;
}

int GifSkipGraphicBlock(const uint8_t* data, size_t size, size_t* offset) {
  if (!offset) return -1;
  size_t at = *offset, start, control, image;
  if (!WalkFrame(data, size, &at, &start, &control, &image)) return -1;
  *offset = at;
  return 0;
}

int GifCountFrames(const uint8_t* data, size_t size) {
  GifScreen s;
  if (GifReadScreen(data, size, &s) != 0) return 0;
  size_t at = s.headerEnd;
  int n = 0;
  while (GifSkipGraphicBlock(data, size, &at) == 0) ++n;
  return n;
}

int GifExtractFrame(const uint8_t* data, size_t size, const GifScreen& screen, size_t* offset,
                    GifFrame* f) {
  // The screen comes from the caller and its headerEnd bytes are copied below, so it is checked
  // against this data again.
  if (!offset || !f || screen.headerEnd > size) return -1;
  size_t at = *offset, start, control, image;
  if (!WalkFrame(data, size, &at, &start, &control, &image)) return -1;
  *f = GifFrame();
  // Without a control the frame keeps its defaults, delay -1 and disposal 0.
  if (control != (size_t)-1) {
    f->delay = (int)U16(data + control + 4);
    f->disposal = (data[control + 3] >> 2) & 7;
  }
  if (image != (size_t)-1) {
    f->left = (int)U16(data + image + 1);
    f->top = (int)U16(data + image + 3);
    f->width = (int)U16(data + image + 5);
    f->height = (int)U16(data + image + 7);
  }
  // Header and global table, the frame's blocks and one trailer byte: 37 + 100 + 1 = 138 for a
  // 24-byte table and a 100-byte frame.
  f->gif.reserve(screen.headerEnd + (at - start) + 1);
  f->gif.assign(data, data + screen.headerEnd);
  f->gif.insert(f->gif.end(), data + start, data + at);
  f->gif.push_back(0x3B);
  *offset = at;
  return 0;
}

int GifSplitFrames(const uint8_t* data, size_t size, std::vector<GifFrame>* frames) {
  GifScreen s;
  if (!frames || GifReadScreen(data, size, &s) != 0) return -1;
  // Cleared only after the header was read, so a bad header leaves the caller's list as it was.
  frames->clear();
  size_t at = s.headerEnd;
  // Reused after each move; GifExtractFrame assigns a new GifFrame before filling it.
  GifFrame f;
  while (GifExtractFrame(data, size, s, &at, &f) == 0) frames->push_back(std::move(f));
  return frames->empty() ? -1 : 0;
}
