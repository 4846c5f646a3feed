// The simulcast layers' scaler ("vebrindownscale"): I420 made smaller by averaging each output
// pixel's 2x2 block of the source at its place. At the layers' halvings that is a box filter;
// it costs a tenth of videoscale's bilinear path, which spent more of a share's processor time than
// the two lower encoders together. Only ever shrinks; the same size passes through.
#include <gst/video/gstvideofilter.h>
#include <gst/video/video.h>

#include "downscale_plane.h"
#include "engine.h"

namespace media::gst {

namespace {

struct Downscale
{
    GstVideoFilter parent;
    // Per output column of the luma and of the chroma planes: the source column of its block.
    std::vector<int> *columns;
    std::vector<int> *chromaColumns;
};

struct DownscaleClass
{
    GstVideoFilterClass parent;
};

G_DEFINE_TYPE(Downscale, vebrin_downscale, GST_TYPE_VIDEO_FILTER)

GstStaticPadTemplate kSinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("I420")));
GstStaticPadTemplate kSrcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(GST_VIDEO_CAPS_MAKE("I420")));

// Either side: any size (what the other side can be is settled by the caps filter behind it).
GstCaps *transformCaps(GstBaseTransform *, GstPadDirection, GstCaps *caps, GstCaps *filter)
{
    GstCaps *out = gst_caps_copy(caps);
    for (guint i = 0; i < gst_caps_get_size(out); ++i) {
        GstStructure *s = gst_caps_get_structure(out, i);
        gst_structure_set(s, "width", GST_TYPE_INT_RANGE, 2, G_MAXINT, "height", GST_TYPE_INT_RANGE, 2, G_MAXINT, nullptr);
        gst_structure_remove_field(s, "pixel-aspect-ratio");
    }
    if (filter) {
        GstCaps *both = gst_caps_intersect_full(filter, out, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(out);
        out = both;
    }
    return out;
}

// Left open: the size of the input.
GstCaps *fixateCaps(GstBaseTransform *, GstPadDirection, GstCaps *caps, GstCaps *othercaps)
{
    othercaps = gst_caps_truncate(gst_caps_make_writable(othercaps));
    GstStructure *other = gst_caps_get_structure(othercaps, 0);
    const GstStructure *in = gst_caps_get_structure(caps, 0);
    int w = 0, h = 0;
    if (gst_structure_get_int(in, "width", &w) && gst_structure_get_int(in, "height", &h)) {
        gst_structure_fixate_field_nearest_int(other, "width", w);
        gst_structure_fixate_field_nearest_int(other, "height", h);
    }
    gst_structure_set(other, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    return gst_caps_fixate(othercaps);
}

gboolean setInfo(GstVideoFilter *filter, GstCaps *, GstVideoInfo *in, GstCaps *, GstVideoInfo *out)
{
    auto *self = reinterpret_cast<Downscale *>(filter);
    const int iw = GST_VIDEO_INFO_WIDTH(in), ow = GST_VIDEO_INFO_WIDTH(out);
    const int ih = GST_VIDEO_INFO_HEIGHT(in), oh = GST_VIDEO_INFO_HEIGHT(out);
    if (ow > iw || oh > ih)
        return FALSE; // it only shrinks
    gst_base_transform_set_passthrough(GST_BASE_TRANSFORM(filter), ow == iw && oh == ih);
    *self->columns = blockColumns(iw, ow);
    *self->chromaColumns = blockColumns(GST_VIDEO_INFO_COMP_WIDTH(in, 1), GST_VIDEO_INFO_COMP_WIDTH(out, 1));
    return TRUE;
}

GstFlowReturn transformFrame(GstVideoFilter *filter, GstVideoFrame *in, GstVideoFrame *out)
{
    auto *self = reinterpret_cast<Downscale *>(filter);
    for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(in); ++p)
        shrinkPlane(static_cast<const guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(in, p)), GST_VIDEO_FRAME_PLANE_STRIDE(in, p),
                    GST_VIDEO_FRAME_COMP_WIDTH(in, p), GST_VIDEO_FRAME_COMP_HEIGHT(in, p),
                    static_cast<guint8 *>(GST_VIDEO_FRAME_PLANE_DATA(out, p)), GST_VIDEO_FRAME_PLANE_STRIDE(out, p),
                    GST_VIDEO_FRAME_COMP_WIDTH(out, p), GST_VIDEO_FRAME_COMP_HEIGHT(out, p), p > 0 ? *self->chromaColumns : *self->columns);
    return GST_FLOW_OK;
}

void finalizeDownscale(GObject *object)
{
    delete reinterpret_cast<Downscale *>(object)->columns;
    delete reinterpret_cast<Downscale *>(object)->chromaColumns;
    G_OBJECT_CLASS(vebrin_downscale_parent_class)->finalize(object);
}

void vebrin_downscale_class_init(DownscaleClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = finalizeDownscale;
    GstElementClass *element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &kSinkTemplate);
    gst_element_class_add_static_pad_template(element, &kSrcTemplate);
    gst_element_class_set_static_metadata(element, "Layer downscale", "Filter/Converter/Video/Scaler",
                                          "Shrinks I420 by 2x2 block means", "Vebrin");
    GstBaseTransformClass *transform = GST_BASE_TRANSFORM_CLASS(klass);
    transform->transform_caps = transformCaps;
    transform->fixate_caps = fixateCaps;
    GstVideoFilterClass *video = GST_VIDEO_FILTER_CLASS(klass);
    video->set_info = setInfo;
    video->transform_frame = transformFrame;
}

void vebrin_downscale_init(Downscale *self)
{
    self->columns = new std::vector<int>();
    self->chromaColumns = new std::vector<int>();
}

} // namespace

void registerDownscale()
{
    // A process fact: GStreamer's element registry is the process's own.
    static const bool registered = gst_element_register(nullptr, "vebrindownscale", GST_RANK_NONE, vebrin_downscale_get_type());
    (void)registered;
}

} // namespace media::gst
