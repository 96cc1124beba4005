// The ways of drawing the effect into a frame, and NV12's chroma.
#include "host/effect_frames.h"

#include <cstring>

#include "plugin/frame.h"

// Draws the effect's image into whole frames, by a way chosen once from the layout and the pixel
// format. OpenEffectFrames records that way in EffectFrames and opens the scalers and buffers it
// needs; DrawEffectFrame then follows it for each frame, so opening must have succeeded first.
// BGRx is written straight into the caller's rows, and YUV goes through libswscale into planes.
// CloseEffectFrames frees the scaler contexts.
bool IsTheImageItself(const FrameLayout& layout, FramePixels pixels) {
  return pixels == kPixelsBgrx && IsWholeNearest(layout) && layout.width == kImageWidth;
}

bool OpenEffectFrames(const FrameLayout& layout, FramePixels pixels, EffectFrames* frames) {
  // Frees the contexts of an earlier opening, so the same object can be opened again for another
  // layout.
  CloseEffectFrames(frames);
  frames->layout = layout;
  frames->pixels = pixels;
  const bool whole = IsWholeNearest(layout);
  const size_t pixelCount = static_cast<size_t>(layout.width) * layout.height;
  bool opened = true;
  if (pixels == kPixelsBgrx) {
    frames->way = whole ? EffectFrames::kBlocks : EffectFrames::kEnlarged;
    if (!whole) opened = OpenPlanarEffect(layout, &frames->planar);
  } else if (whole) {
    frames->way = EffectFrames::kBlocksYuv;
    // The scale is the width ratio: a 960 wide frame over the 320 wide image gives 3.
    opened = OpenYuv420Converter(layout.width / kImageWidth, &frames->converter);
  } else if (FitsYuv420Directly(layout)) {
    frames->way = EffectFrames::kDirectYuv;
    opened = OpenEffectYuv420(layout, &frames->direct);
  } else {
    // Two stages, so two contexts: the enlargement into planar RGB, then a conversion at the
    // frame's size. If the first fails, the second is not tried.
    frames->way = EffectFrames::kComposedYuv;
    opened = OpenPlanarEffect(layout, &frames->planar) &&
             OpenFrameYuv420Converter(layout.width, layout.height, false, &frames->converter);
    frames->composed.assign(pixelCount, 0);
  }
  // Two quarter-size planes back to back: 320 x 200 has 64000 pixels, so 32000 bytes, with V
  // starting at 16000.
  if (pixels == kPixelsNv12)
    frames->chroma.assign(pixelCount / 2, 0);
  else
    frames->chroma.clear();
  return opened;
}

// The effect enlarged at its place in BGRx rows, the bars black.
static void DrawEnlarged(EffectFrames* frames, const uint32_t* image, uint8_t* rows, int stride) {
  const FrameLayout& layout = frames->layout;
  PlanarEffect* planar = &frames->planar;
  EnlargeEffect(planar, image);
  FillBars(layout, 0, 4, 0, rows, stride);
  const VisiblePart part = VisiblePartOf(layout);
  for (int y = 0; y < part.rows; y++) {
    // One offset serves all three planes, since they share a stride. It counts in the planes'
    // padded stride, not the effect's width, and skips what the fit cuts off at the top and left.
    const size_t from = static_cast<size_t>(part.fromY + y) * planar->stride + part.fromX;
    InterleaveBgrx(EffectPlane(*planar, 0) + from, EffectPlane(*planar, 1) + from,
                   EffectPlane(*planar, 2) + from, part.columns,
                   rows + static_cast<size_t>(part.toY + y) * stride + 4 * static_cast<size_t>(part.toX));
  }
}

// Each pixel a scale x scale block, row by row at the stride.
static void DrawBlocks(const FrameLayout& layout, const uint32_t* image, uint8_t* rows, int stride) {
  const int scale = layout.width / kImageWidth;
  for (int y = 0; y < layout.height; y++) {
    const uint32_t* source = image + (y / scale) * kImageWidth;
    uint8_t* row = rows + static_cast<size_t>(y) * stride;
    // Only the first row of each block is built; the others copy the row above. At scale 3, row 0
    // is built and rows 1 and 2 are copied. Row 0 is never a copy, so there is always a row to
    // copy from.
    if (y % scale != 0) {
      memcpy(row, row - stride, 4 * static_cast<size_t>(layout.width));
      continue;
    }
    for (int x = 0; x < layout.width; x++) {
      const uint32_t word = source[x / scale];
      // Shifts fix the byte order whatever the host's: 0x00112233 is stored as 33 22 11 00.
      row[4 * x] = static_cast<uint8_t>(word);
      row[4 * x + 1] = static_cast<uint8_t>(word >> 8);
      row[4 * x + 2] = static_cast<uint8_t>(word >> 16);
      row[4 * x + 3] = static_cast<uint8_t>(word >> 24);
    }
  }
}

void DrawEffectFrame(EffectFrames* frames, const uint32_t* image, const FramePlanes& into) {
  const FrameLayout& layout = frames->layout;
  if (frames->pixels == kPixelsBgrx) {
    if (frames->way == EffectFrames::kBlocks)
      DrawBlocks(layout, image, into.data[0], into.stride[0]);
    else
      DrawEnlarged(frames, image, into.data[0], into.stride[0]);
    return;
  }
  // I420 straight into the planes; NV12 with its chroma into planes of our
  // own first, interleaved below.
  const int half = layout.width / 2;
  uint8_t* planes[3] = {into.data[0], into.data[1], into.data[2]};
  int strides[3] = {into.stride[0], into.stride[1], into.stride[2]};
  // Y still goes straight to the caller; only the chroma is redirected, to tightly packed rows of
  // half the width.
  if (frames->pixels == kPixelsNv12) {
    planes[1] = frames->chroma.data();
    planes[2] = frames->chroma.data() + frames->chroma.size() / 2;
    strides[1] = strides[2] = half;
  }
  switch (frames->way) {
    case EffectFrames::kBlocksYuv:
      ConvertToYuv420Planes(&frames->converter, image, planes, strides);
      break;
    case EffectFrames::kDirectYuv:
      // DrawEffectYuv420 writes only the effect's place, so the bars have to be filled separately.
      FillYuv420Bars(layout, planes, strides);
      DrawEffectYuv420(&frames->direct, image, planes, strides);
      break;
    default:
      // The rows are packed without padding because ConvertToYuv420Planes derives its source
      // stride from the width alone.
      DrawEnlarged(frames, image, reinterpret_cast<uint8_t*>(frames->composed.data()), 4 * layout.width);
      ConvertToYuv420Planes(&frames->converter, frames->composed.data(), planes, strides);
      break;
  }
  if (frames->pixels != kPixelsNv12) return;
  for (int y = 0; y < layout.height / 2; y++) {
    const uint8_t* u = planes[1] + static_cast<size_t>(y) * half;
    const uint8_t* v = planes[2] + static_cast<size_t>(y) * half;
    uint8_t* uv = into.data[1] + static_cast<size_t>(y) * into.stride[1];
    for (int x = 0; x < half; x++) {
      uv[2 * x] = u[x];
      uv[2 * x + 1] = v[x];
    }
  }
}

// The pixel buffers keep their memory. Closing twice does no harm, as each context is set to null
// once freed.
void CloseEffectFrames(EffectFrames* frames) {
  ClosePlanarEffect(&frames->planar);
  CloseYuv420Converter(&frames->converter);
  CloseEffectYuv420(&frames->direct);
}
