// The GStreamer element `vortafen`: raw audio in, the effect's 320 x 200
// image out as raw video, one frame per video frame, through the plug-in's
// boundary (host/link.h) and the preview's analysis (host/analysis.h).
#pragma once
#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_VORTAFEN (gst_vortafen_get_type())
G_DECLARE_FINAL_TYPE(GstVortafen, gst_vortafen, GST, VORTAFEN, GstElement)

// Registers the element under the name "vortafen" with `plugin` (null for a
// program that links the element in).
gboolean RegisterVortafenElement(GstPlugin* plugin);

G_END_DECLS
