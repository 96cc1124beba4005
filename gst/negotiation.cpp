// The video caps, the frames' pool and the plan of the frames.
//
// Sizes and formats: downstream chooses among what the template offers, as
// it does for GStreamer's own visualizers. What it leaves open the element
// fixes: the format in its own order (BGRx where downstream takes it, since
// the image's bytes need no conversion, then I420, then NV12), 320 x 200 for
// a size left open, and for one side given the other that keeps the effect's
// 8:5 (width 1280: 1280 x 800), rounded to even. The effect then lies in the
// frame as the preview lays it (host/frame_layout.h) with the fit and filter
// properties, and is drawn as the preview draws it (host/effect_frames.h).
#include "gst/negotiation.h"

#include "plugin/frame.h"

// True when an active pool already makes buffers for frames of `caps`: the
// same format and size (the frame rate does not change a buffer), at least
// `size` bytes, with a video meta where one is wanted.
static bool MakesFramesOf(GstBufferPool* pool, GstCaps* caps, guint size, bool videoMeta) {
  GstStructure* config = gst_buffer_pool_get_config(pool);
  GstCaps* made = nullptr;
  guint madeSize = 0;
  GstVideoInfo want, have;
  const bool same = gst_buffer_pool_config_get_params(config, &made, &madeSize, nullptr, nullptr) && made &&
                    gst_video_info_from_caps(&want, caps) && gst_video_info_from_caps(&have, made) &&
                    GST_VIDEO_INFO_FORMAT(&want) == GST_VIDEO_INFO_FORMAT(&have) &&
                    GST_VIDEO_INFO_WIDTH(&want) == GST_VIDEO_INFO_WIDTH(&have) &&
                    GST_VIDEO_INFO_HEIGHT(&want) == GST_VIDEO_INFO_HEIGHT(&have) && madeSize >= size &&
                    gst_buffer_pool_config_has_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META) == videoMeta;
  gst_structure_free(config);
  return same;
}

// Sets a pool up for frames of `caps` and activates it; false, with the pool
// unreferenced, when it takes no such config.
static bool StartPool(GstBufferPool* pool, GstCaps* caps, guint size, guint min, guint max,
                      GstAllocator* allocator, const GstAllocationParams* params, bool videoMeta) {
  // A pool from the last negotiation (ours, or handed back by the same
  // downstream) is still active, and takes no new config while downstream
  // holds some of its buffers, as a video sink holds the frame it shows. One
  // that makes the same frames is kept as it is.
  if (gst_buffer_pool_is_active(pool)) {
    if (MakesFramesOf(pool, caps, size, videoMeta)) return true;
    gst_buffer_pool_set_active(pool, FALSE);
  }
  GstStructure* config = gst_buffer_pool_get_config(pool);
  gst_buffer_pool_config_set_params(config, caps, size, min, max);
  gst_buffer_pool_config_set_allocator(config, allocator, params);
  if (videoMeta) gst_buffer_pool_config_add_option(config, GST_BUFFER_POOL_OPTION_VIDEO_META);
  bool configured = gst_buffer_pool_set_config(pool, config);
  if (!configured) {
    // The pool may have changed the config to what it can do (other counts,
    // padding): fine while it still holds our frames.
    config = gst_buffer_pool_get_config(pool);
    if (gst_buffer_pool_config_validate_params(config, caps, size, min, max))
      configured = gst_buffer_pool_set_config(pool, config);
    else
      gst_structure_free(config);
  }
  if (configured && gst_buffer_pool_set_active(pool, TRUE)) return true;
  gst_object_unref(pool);
  return false;
}

// The frames' pool, chosen as GStreamer's own video sources choose one:
// downstream's pool where the allocation query offers one, else a
// GstVideoBufferPool of our own; downstream's allocator and allocation
// parameters where it names them; a GstVideoMeta on each buffer where
// downstream reads one. Buffers go back to the pool once downstream lets
// them go, so a steady stream allocates nothing. Downstream's pool, should
// it refuse our frames, gives way to our own.
static bool DecideAllocation(GstVortafen* self, GstCaps* caps) {
  VortafenState* state = self->state;
  GstVideoInfo video;
  if (!gst_video_info_from_caps(&video, caps)) return false;
  GstQuery* query = gst_query_new_allocation(caps, TRUE);
  if (!gst_pad_peer_query(self->srcpad, query))
    GST_DEBUG_OBJECT(self, "downstream answers no allocation query");

  GstAllocator* allocator = nullptr;
  GstAllocationParams params;
  gst_allocation_params_init(&params);
  if (gst_query_get_n_allocation_params(query) > 0)
    gst_query_parse_nth_allocation_param(query, 0, &allocator, &params);
  GstBufferPool* offered = nullptr;
  guint size = static_cast<guint>(video.size), min = 0, max = 0;
  if (gst_query_get_n_allocation_pools(query) > 0) {
    gst_query_parse_nth_allocation_pool(query, 0, &offered, &size, &min, &max);
    size = MAX(size, static_cast<guint>(video.size));
  }
  const bool videoMeta = gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
  GST_DEBUG_OBJECT(self, "downstream's answer %" GST_PTR_FORMAT, query);
  gst_query_unref(query);

  GstBufferPool* pool = offered;
  if (pool && !StartPool(pool, caps, size, min, max, allocator, &params, videoMeta)) {
    GST_INFO_OBJECT(self, "downstream's pool takes no frames of %" GST_PTR_FORMAT ": a pool of our own",
                    caps);
    pool = nullptr;
  }
  const bool downstreams = pool != nullptr;
  if (!pool) {
    // Ours from the last negotiation again, with the buffers it holds, else
    // a new one; as many buffers as downstream says it keeps at once, and
    // no limit.
    GST_OBJECT_LOCK(self);
    GstBufferPool* last =
        state->pool && state->ownPool ? GST_BUFFER_POOL(gst_object_ref(state->pool)) : nullptr;
    GST_OBJECT_UNLOCK(self);
    const guint frameSize = static_cast<guint>(video.size);
    if (last && StartPool(last, caps, frameSize, min, 0, allocator, &params, videoMeta)) pool = last;
    if (!pool) {
      pool = gst_video_buffer_pool_new();
      if (!StartPool(pool, caps, frameSize, min, 0, allocator, &params, videoMeta)) pool = nullptr;
    }
  }
  if (allocator) gst_object_unref(allocator);
  if (!pool) {
    GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("no buffer pool takes the frames"), (nullptr));
    return false;
  }
  GST_DEBUG_OBJECT(self, "frames from %s pool %" GST_PTR_FORMAT "%s",
                   downstreams ? "downstream's" : "our own", pool, videoMeta ? ", with a video meta" : "");

  GST_OBJECT_LOCK(self);
  GstBufferPool* old = state->pool;
  state->pool = pool;
  state->ownPool = !downstreams;
  state->video = video;
  GST_OBJECT_UNLOCK(self);
  if (old) {
    if (old != pool) gst_buffer_pool_set_active(old, FALSE);
    gst_object_unref(old);
  }
  return true;
}

// The formats in the element's order of preference.
static const struct {
  const char* name;
  FramePixels pixels;
} kFormats[] = {{"BGRx", kPixelsBgrx}, {"I420", kPixelsI420}, {"NV12", kPixelsNv12}};

static bool IsFixedInt(const GstStructure* structure, const char* field) {
  const GValue* value = gst_structure_get_value(structure, field);
  return value && G_VALUE_HOLDS_INT(value);
}

// The size in a structure of downstream's caps, fixed as the file's header
// says. The template's ranges hold even numbers only, so every target here
// is even and a range clamps it to an even end.
static void FixateSize(GstStructure* structure) {
  int width = 0, height = 0;
  const bool widthGiven = IsFixedInt(structure, "width"), heightGiven = IsFixedInt(structure, "height");
  if (heightGiven && !widthGiven) {
    gst_structure_get_int(structure, "height", &height);
    gst_structure_fixate_field_nearest_int(structure, "width", EvenShare(height, kImageWidth, kImageHeight));
    return;
  }
  gst_structure_fixate_field_nearest_int(structure, "width", kImageWidth);
  gst_structure_get_int(structure, "width", &width);
  gst_structure_fixate_field_nearest_int(structure, "height", EvenShare(width, kImageHeight, kImageWidth));
}

// The first structure of downstream's caps in the first format of ours it
// takes, fixed; null when it takes none.
static GstCaps* ChooseVideoCaps(GstCaps* downstream, int fpsNumerator, int fpsDenominator) {
  GstCaps* chosen = nullptr;
  for (const auto& format : kFormats) {
    GstCaps* only = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, format.name, nullptr);
    chosen = gst_caps_intersect_full(downstream, only, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(only);
    if (!gst_caps_is_empty(chosen)) break;
    gst_caps_unref(chosen);
    chosen = nullptr;
  }
  if (!chosen) return nullptr;
  chosen = gst_caps_make_writable(gst_caps_truncate(chosen));
  GstStructure* structure = gst_caps_get_structure(chosen, 0);
  FixateSize(structure);
  // The rate downstream prefers, the current one or 25/1 where it leaves the
  // rate open.
  if (fpsNumerator > 0)
    gst_structure_fixate_field_nearest_fraction(structure, "framerate", fpsNumerator, fpsDenominator);
  else
    gst_structure_fixate_field_nearest_fraction(structure, "framerate", kDefaultFps, 1);
  return gst_caps_fixate(chosen);
}

static FramePixels PixelsOf(const GstVideoInfo& video) {
  for (const auto& format : kFormats)
    if (gst_video_format_from_string(format.name) == GST_VIDEO_INFO_FORMAT(&video)) return format.pixels;
  return kPixelsBgrx;
}

// Opens the plan of the frames for the video caps and the given fit and
// filter.
static bool PlanFrames(GstVortafen* self, FitMode fit, ScaleFilter filter) {
  VortafenState* state = self->state;
  const FrameLayout layout =
      PlanFrameLayout(GST_VIDEO_INFO_WIDTH(&state->video), GST_VIDEO_INFO_HEIGHT(&state->video), fit, filter);
  state->framesOpen = OpenEffectFrames(layout, PixelsOf(state->video), &state->frames);
  state->framesFit = fit;
  state->framesFilter = filter;
  if (!state->framesOpen) {
    CloseEffectFrames(&state->frames);
    GST_ELEMENT_ERROR(self, RESOURCE, FAILED,
                      ("cannot enlarge the frames to %dx%d: out of memory", layout.width, layout.height),
                      (nullptr));
  }
  return state->framesOpen;
}

bool FollowFitAndFilter(GstVortafen* self) {
  VortafenState* state = self->state;
  GST_OBJECT_LOCK(self);
  const FitMode fit = state->fit;
  const ScaleFilter filter = state->filter;
  GST_OBJECT_UNLOCK(self);
  if (state->framesOpen && fit == state->framesFit && filter == state->framesFilter) return true;
  return PlanFrames(self, fit, filter);
}

bool NegotiateVideo(GstVortafen* self) {
  VortafenState* state = self->state;
  GstCaps* templateCaps = gst_pad_get_pad_template_caps(self->srcpad);
  GstCaps* downstream = gst_pad_peer_query_caps(self->srcpad, templateCaps);
  gst_caps_unref(templateCaps);
  GstCaps* caps = ChooseVideoCaps(downstream, state->fpsNumerator, state->fpsDenominator);
  gst_caps_unref(downstream);
  if (!caps) {
    GST_ELEMENT_ERROR(self, CORE, NEGOTIATION,
                      ("downstream takes no video the element makes: BGRx, I420 or NV12, even sides from "
                       "32 x 32 to 3840 x 2160 either way round, 1 to 120 frames per second"),
                      (nullptr));
    return false;
  }
  int numerator = 0, denominator = 1;
  GstStructure* structure = gst_caps_get_structure(caps, 0);
  if (!gst_structure_get_fraction(structure, "framerate", &numerator, &denominator) || numerator <= 0 ||
      denominator <= 0) {
    gst_caps_unref(caps);
    return false;
  }
  GST_DEBUG_OBJECT(self, "video caps %" GST_PTR_FORMAT, caps);
  const bool accepted = gst_pad_set_caps(self->srcpad, caps) && DecideAllocation(self, caps);
  gst_caps_unref(caps);
  if (!accepted) return false;
  // A new size or format is drawn from the next frame on; the frames'
  // numbering goes on.
  GST_OBJECT_LOCK(self);
  const FitMode fit = state->fit;
  const ScaleFilter filter = state->filter;
  GST_OBJECT_UNLOCK(self);
  if (!PlanFrames(self, fit, filter)) return false;
  if (numerator != state->fpsNumerator || denominator != state->fpsDenominator) {
    // A new rate in the middle of a run numbers its frames afresh from the
    // next sample, stamped where the old numbering had reached.
    if (state->run.running)
      BeginStreamRun(&state->run, RunSampleTime(&state->run, state->run.clock.window.count),
                     state->sampleRate, numerator, denominator);
    state->fpsNumerator = numerator;
    state->fpsDenominator = denominator;
  }
  return true;
}

void ReleaseVideo(GstVortafen* self) {
  VortafenState* state = self->state;
  GST_OBJECT_LOCK(self);
  GstBufferPool* pool = state->pool;
  state->pool = nullptr;
  GST_OBJECT_UNLOCK(self);
  if (pool) {
    gst_buffer_pool_set_active(pool, FALSE);
    gst_object_unref(pool);
  }
  CloseEffectFrames(&state->frames);
  state->framesOpen = false;
}
