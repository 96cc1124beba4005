// The source pad: the video caps chosen with downstream, the pool its
// frames' buffers come from, and how the image is drawn into them.
#pragma once
#include <gst/gst.h>

#include "gst/state.h"

// Sizes and formats as the preview makes them: even sides from 32 to
// 3840 x 2160 either way round (host/settings.h), in two structures so that
// neither holds a size the other does; BGRx first, the image's own bytes
// (its little-endian 0x00RRGGBB words), then I420 and NV12. Frame rates as
// every host allows them, here as fractions.
#define VORTAFEN_VIDEO_FORMATS "{ BGRx, I420, NV12 }"
#define VORTAFEN_VIDEO_REST "framerate=(fraction)[1/1, 120/1], pixel-aspect-ratio=(fraction)1/1"
#define VORTAFEN_VIDEO_CAPS                                                                   \
  "video/x-raw, format=(string)" VORTAFEN_VIDEO_FORMATS ", width=(int)[32, 3840, 2], "        \
  "height=(int)[32, 2160, 2], " VORTAFEN_VIDEO_REST "; "                                      \
  "video/x-raw, format=(string)" VORTAFEN_VIDEO_FORMATS ", width=(int)[32, 2160, 2], "        \
  "height=(int)[2162, 3840, 2], " VORTAFEN_VIDEO_REST
static_assert(kLeastSide == 32 && kMostLongSide == 3840 && kMostShortSide == 2160,
              "the caps name the sides of host/settings.h");
static_assert(kMinFps == 1 && kMaxFps == 120, "the caps name the frame rates of host/settings.h");

// Chooses the video caps with downstream, sets them, agrees on the frames'
// pool and plans the frames; false, with an error on the bus where
// downstream takes nothing the element makes.
bool NegotiateVideo(GstVortafen* self);

// Plans the frames of the video caps again for the fit and filter now set,
// if they have changed; false, with an error on the bus, when libswscale
// cannot make the conversion.
bool FollowFitAndFilter(GstVortafen* self);

// Lets go of the frames' pool and the plan of the frames (the way to READY).
void ReleaseVideo(GstVortafen* self);
