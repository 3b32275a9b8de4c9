// The GIF block walker of the picture control: reads the logical screen,
// walks the blocks of a GIF87a/GIF89a image, counts its frames and splits
// an animated image into stand-alone single-frame GIFs (the file's header
// and global colour table, the frame's blocks, a trailer), each of which a
// plain image reader can decode.
//
// The data comes from outside, so every length is checked against the
// bytes there are: a block is taken only when it lies wholly within the
// data, and a truncated or malformed image is refused, never read past its
// end.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

enum GifBlockType {
  GIF_BLOCK_PLAIN_TEXT = 0,   // 0x21 0x01
  GIF_BLOCK_CONTROL = 1,      // 0x21 0xF9, graphic control extension
  GIF_BLOCK_COMMENT = 2,      // 0x21 0xFE
  GIF_BLOCK_APPLICATION = 3,  // 0x21 0xFF
  GIF_BLOCK_IMAGE = 4,        // 0x2C
  GIF_BLOCK_TRAILER = 5,      // 0x3B
  GIF_BLOCK_UNKNOWN = 6,
};

struct GifScreen {
  int width = 0;
  int height = 0;
  int globalTableSize = 0;    // bytes, 0 when there is none
  uint32_t background = 0xFFFFFF;  // 0xRRGGBB of the background entry
  size_t headerEnd = 0;       // 13 + the global table: the first block
};

struct GifFrame {
  std::vector<uint8_t> gif;  // a whole single-frame GIF
  int delay = -1;            // hundredths of a second; -1 without control
  int disposal = 0;
  int left = 0, top = 0, width = 0, height = 0;
};

// True when the data starts with "GIF".
bool GifIsGif(const uint8_t* data, size_t size);
// 0 with the screen; -1 when the header or the table runs past the data.
int GifReadScreen(const uint8_t* data, size_t size, GifScreen* screen);
int GifClassifyBlock(const uint8_t* data, size_t size, size_t offset);
// The block's length at offset, or -1 when it is unknown or does not lie
// wholly within the data.
long GifBlockLength(const uint8_t* data, size_t size, size_t offset);
// Moves offset past the next frame (its control, extensions and image).
// 0, or -1 with offset unchanged.
int GifSkipGraphicBlock(const uint8_t* data, size_t size, size_t* offset);
// The whole frames from the first block on; 0 for no GIF or no frame.
int GifCountFrames(const uint8_t* data, size_t size);
// Extracts the next frame at offset into frame. 0, or -1.
int GifExtractFrame(const uint8_t* data, size_t size, const GifScreen& screen, size_t* offset,
                    GifFrame* frame);
// Every whole frame of the image. 0 with at least one frame, -1 otherwise.
int GifSplitFrames(const uint8_t* data, size_t size, std::vector<GifFrame>* frames);
