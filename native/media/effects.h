#pragma once
// Background effects of a camera: a blur, or a picture, behind the user. No person segmentation
// runs here: the user is a feathered head-and-shoulders shape placed from the face that OpenCV's
// frontal-face detector finds, looked for again every few frames. While no face is in view the
// frame goes out as the camera gave it.
//
// Frames are I420 and are rewritten in place on the capture's streaming thread; the effect is
// chosen from any thread (configure), and the frame being drawn keeps the choice it started with.
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

namespace media::gst {

class FaceMaskEffect
{
public:
    enum class Mode { none, blur, image };
    enum class Outcome { off, drawn, noFace };

    // Frames between two looks for the face; a face missed once is kept for one look more.
    static constexpr int kDetectEvery = 8;
    static constexpr int kMissesKept = 1;

    // The frontal-face model of OpenCV's data files; empty when it is not installed.
    static QString cascadeFile();

    // Loads the detector's model (tens of milliseconds, once).
    FaceMaskEffect();
    ~FaceMaskEffect();
    FaceMaskEffect(const FaceMaskEffect &) = delete;
    FaceMaskEffect &operator=(const FaceMaskEffect &) = delete;

    // Whether the detector's model was loaded (when the effect was made).
    bool usable() const;

    // Chooses the effect: the blur radius in pixels, the picture for Mode::image (a null picture
    // there means no effect). Any thread.
    void configure(Mode mode, double blurRadius, QImage picture = {});
    Mode mode() const;

    // Draws the effect into one I420 frame (even width and height; others go out untouched).
    // Streaming thread.
    Outcome process(std::uint8_t *y, int yStride, std::uint8_t *u, int uStride, std::uint8_t *v, int vStride, int width,
                    int height);

    // The face the last looks settled on (frame pixels); empty when none.
    QRect face() const;

private:
    struct State;
    std::unique_ptr<State> m_state; // after construction touched by process() only
    mutable std::mutex m_mutex;     // guards the choice below
    Mode m_mode = Mode::none;
    double m_radius = 10.0;
    QImage m_picture;
    quint64 m_choice = 0; // counts configure() calls, so a new picture is converted once
    QRect m_face;         // under m_mutex: read by face()
};

} // namespace media::gst
