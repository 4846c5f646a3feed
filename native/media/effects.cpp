// The face-based background mask and the blur or picture drawn behind it (effects.h).
#include "effects.h"

#include <QFileInfo>

#include <algorithm>
#include <optional>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

namespace media::gst {

namespace {

// The detector looks at a copy at most this wide: a face of a camera frame stays well above its
// smallest window, and a look stays short.
constexpr int kLookWidth = 320;
// For a 1280 wide frame the copy is 4 times smaller, so faces under about 96 frame pixels are not
// found.
constexpr int kSmallestFace = 24; // pixels of that copy
// The mask and the blur are worked at a quarter of the plane's size and scaled back.
constexpr int kCoarse = 4;

// a*m + b*(255-m), over 255, rounded; every plane of the same size.
void blend(cv::Mat &front, const cv::Mat &back, const cv::Mat &mask)
{
    // The two shifts replace a division by 255. With f=200, b=100, m=128, x is 38428 including the
    // 128 for rounding, and the result is 150 (38300 / 255 = 150.2). The result overwrites front,
    // and rows are addressed one by one because a plane's stride may exceed its width.
    for (int r = 0; r < front.rows; ++r) {
        std::uint8_t *f = front.ptr<std::uint8_t>(r);
        const std::uint8_t *b = back.ptr<std::uint8_t>(r);
        const std::uint8_t *m = mask.ptr<std::uint8_t>(r);
        for (int c = 0; c < front.cols; ++c) {
            const unsigned x = unsigned(f[c]) * m[c] + unsigned(b[c]) * (255u - m[c]) + 128u;
            f[c] = std::uint8_t((x + (x >> 8)) >> 8);
        }
    }
}

// A strong blur at `sigma` plane pixels, done coarse: scaled down, blurred, scaled back.
void blurPlane(const cv::Mat &plane, cv::Mat &out, cv::Mat &scratch, double sigma)
{
    const cv::Size coarse(std::max(1, plane.cols / kCoarse), std::max(1, plane.rows / kCoarse));
    cv::resize(plane, scratch, coarse, 0, 0, cv::INTER_AREA);
    // Sigma shrinks with the plane: 5 on a 1280 wide plane becomes 1.25 on the 320 wide copy. The
    // floor of 0.5 keeps it positive, since OpenCV derives the kernel size from it.
    const double s = std::max(0.5, sigma * coarse.width / plane.cols);
    cv::GaussianBlur(scratch, scratch, cv::Size(0, 0), s, s, cv::BORDER_REPLICATE);
    cv::resize(scratch, out, plane.size(), 0, 0, cv::INTER_LINEAR);
}

} // namespace

// Working data of process(), used without a lock because one streaming thread draws. The matrices
// live here so that their buffers can be reused from frame to frame.
struct FaceMaskEffect::State
{
    std::optional<cv::CascadeClassifier> detector; // loaded once, before any frame

    int sinceLook = kDetectEvery - 1; // the first frame looks
    // Looks in a row that found no face.
    int misses = 0;
    // In pixels of the full frame, not of the detector's copy.
    std::optional<cv::Rect> face;

    // The feathered mask for `maskFace` at the luma and chroma sizes.
    cv::Rect maskFace;
    cv::Mat maskY, maskC;

    // The picture as I420 planes of the frame's size.
    quint64 pictureChoice = 0;
    cv::Size pictureSize;
    // pictureY, pictureU and pictureV are views into pictureI420's memory and own nothing.
    cv::Mat pictureI420, pictureY, pictureU, pictureV;

    cv::Mat small, coarse, backY, backU, backV;

    // A missing or unreadable model leaves detector empty. usable() then says false and process()
    // returns off for each frame.
    void load()
    {
        const QString file = FaceMaskEffect::cascadeFile();
        if (file.isEmpty())
            return;
        cv::CascadeClassifier loaded;
        if (loaded.load(QFile::encodeName(file).toStdString()) && !loaded.empty())
            detector = std::move(loaded);
    }

    void look(const cv::Mat &luma)
    {
        // Rounded up so that the copy does not exceed kLookWidth: 1280 gives 4 and a 320 wide
        // copy, 1000 also gives 4 and a 250 wide one.
        const int factor = std::max(1, (luma.cols + kLookWidth - 1) / kLookWidth);
        cv::resize(luma, small, cv::Size(luma.cols / factor, luma.rows / factor), 0, 0, cv::INTER_AREA);
        cv::equalizeHist(small, small);
        std::vector<cv::Rect> found;
        detector->detectMultiScale(small, found, 1.1, 3, cv::CASCADE_SCALE_IMAGE,
                                   cv::Size(kSmallestFace, kSmallestFace));
        if (found.empty()) {
            // With kMissesKept at 1, the first miss keeps the old face and the second in a row
            // drops it.
            if (++misses > kMissesKept)
                face.reset();
            return;
        }
        // With several faces in view the largest box wins, and it is scaled back up to frame
        // pixels.
        const cv::Rect largest = *std::max_element(
            found.cbegin(), found.cend(), [](const cv::Rect &a, const cv::Rect &b) { return a.area() < b.area(); });
        face = cv::Rect(largest.x * factor, largest.y * factor, largest.width * factor, largest.height * factor);
        misses = 0;
    }

    // Head and shoulders from the face box: the head a little larger than the box and reaching
    // above it (hair), a neck, and shoulders widening to the bottom edge; feathered at the edge.
    void shapeMask(cv::Size frame)
    {
        // The face only changes on a look, so frames in between reuse the mask. The face must be
        // set here; process() returns noFace before this call otherwise.
        if (maskFace == *face && maskY.size() == frame)
            return;
        maskFace = *face;
        const cv::Size size(std::max(1, frame.width / kCoarse), std::max(1, frame.height / kCoarse));
        cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
        const double fx = face->x / double(kCoarse), fy = face->y / double(kCoarse);
        const double fw = face->width / double(kCoarse), fh = face->height / double(kCoarse);
        const double cx = fx + fw / 2, cy = fy + fh / 2;
        const auto at = [](double x, double y) { return cv::Point(int(x), int(y)); };
        const auto span = [](double w, double h) { return cv::Size(std::max(1, int(w)), std::max(1, int(h))); };
        // The sizes are half axes in coarse pixels. A face 320 frame pixels square is 80 here, so
        // the head is drawn 44 to each side and 57 up and down. Parts beyond the mask are clipped
        // by OpenCV.
        cv::ellipse(mask, at(cx, cy - 0.08 * fh), span(0.56 * fw, 0.72 * fh), 0, 0, 360, cv::Scalar(255), cv::FILLED);
        cv::rectangle(mask, at(cx - 0.3 * fw, cy + 0.3 * fh), at(cx + 0.3 * fw, cy + 1.1 * fh), cv::Scalar(255),
                      cv::FILLED);
        const double shoulders = cy + 1.35 * fh;
        cv::ellipse(mask, at(cx, shoulders), span(1.5 * fw, 0.55 * fh), 0, 0, 360, cv::Scalar(255), cv::FILLED);
        cv::rectangle(mask, at(cx - 1.5 * fw, shoulders), at(cx + 1.5 * fw, size.height), cv::Scalar(255), cv::FILLED);
        const double feather = std::max(1.0, 0.08 * fw);
        cv::GaussianBlur(mask, mask, cv::Size(0, 0), feather, feather, cv::BORDER_CONSTANT);
        // Both masks come from the same coarse one, so the edge falls at the same place in luma
        // and chroma.
        cv::resize(mask, maskY, frame, 0, 0, cv::INTER_LINEAR);
        cv::resize(mask, maskC, cv::Size(frame.width / 2, frame.height / 2), 0, 0, cv::INTER_LINEAR);
    }

    // The picture scaled to cover the frame (centred, the overflow cut), as I420.
    bool preparePicture(const QImage &picture, quint64 choice, cv::Size frame)
    {
        if (picture.isNull())
            return false;
        // pictureChoice starts at 0 and configure() counts from 1, so the first picture is
        // converted in any case.
        if (choice == pictureChoice && pictureSize == frame)
            return true;
        QImage cover =
            picture.scaled(frame.width, frame.height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // A 1000x1000 picture for a 1280x720 frame is scaled to 1280x1280, then 280 rows are cut
        // at the top and at the bottom.
        cover =
            cover
                .copy((cover.width() - frame.width) / 2, (cover.height() - frame.height) / 2, frame.width, frame.height)
                .convertToFormat(QImage::Format_RGB888);
        // Only a view of cover's pixels, so cover must outlive the conversion. The stride is
        // passed because QImage pads its rows.
        const cv::Mat rgb(frame.height, frame.width, CV_8UC3, const_cast<uchar *>(cover.constBits()),
                          std::size_t(cover.bytesPerLine()));
        cv::cvtColor(rgb, pictureI420, cv::COLOR_RGB2YUV_I420);
        std::uint8_t *base = pictureI420.data;
        const int w = frame.width, h = frame.height;
        pictureY = cv::Mat(h, w, CV_8UC1, base);
        // U follows the w*h luma bytes and V follows U's quarter: at 1280x720 they start at 921600
        // and 1152000. This needs an even width and height, which process() checks.
        pictureU = cv::Mat(h / 2, w / 2, CV_8UC1, base + std::size_t(w) * h);
        pictureV = cv::Mat(h / 2, w / 2, CV_8UC1, base + std::size_t(w) * h * 5 / 4);
        pictureChoice = choice;
        pictureSize = frame;
        return true;
    }
};

QString FaceMaskEffect::cascadeFile()
{
    // The first existing file wins. Only its presence is tested; whether it loads is told by
    // usable().
    for (const char *dir : {"/usr/share/opencv4/haarcascades", "/usr/share/opencv/haarcascades",
                            "/usr/local/share/opencv4/haarcascades"}) {
        const QString file = QString::fromLatin1(dir) + QStringLiteral("/haarcascade_frontalface_default.xml");
        if (QFileInfo::exists(file))
            return file;
    }
    return {};
}

FaceMaskEffect::FaceMaskEffect() : m_state(std::make_unique<State>())
{
    m_state->load();
}

// Defined here because State is incomplete in the header, and unique_ptr needs the full type to
// delete it.
FaceMaskEffect::~FaceMaskEffect() = default;

bool FaceMaskEffect::usable() const
{
    return m_state->detector.has_value();
}

void FaceMaskEffect::configure(Mode mode, double blurRadius, QImage picture)
{
    std::lock_guard lock(m_mutex);
    m_mode = mode;
    m_radius = std::clamp(blurRadius, 1.0, 100.0);
    // Any other mode drops the stored picture. The counter moves under the same lock, so process()
    // sees a picture together with its number.
    m_picture = mode == Mode::image ? std::move(picture) : QImage();
    ++m_choice;
}

FaceMaskEffect::Mode FaceMaskEffect::mode() const
{
    std::lock_guard lock(m_mutex);
    return m_mode;
}

QRect FaceMaskEffect::face() const
{
    std::lock_guard lock(m_mutex);
    return m_face;
}

FaceMaskEffect::Outcome FaceMaskEffect::process(std::uint8_t *y, int yStride, std::uint8_t *u, int uStride,
                                                std::uint8_t *v, int vStride, int width, int height)
{
    Mode mode;
    double radius;
    QImage picture;
    quint64 choice;
    {
        // The settings are copied so that the lock is not held while drawing. Copying the QImage
        // shares its pixels.
        std::lock_guard lock(m_mutex);
        mode = m_mode;
        radius = m_radius;
        picture = m_picture;
        choice = m_choice;
    }
    if (mode == Mode::none || width < 2 || height < 2 || width % 2 || height % 2 || !m_state->detector)
        return Outcome::off;
    State &s = *m_state;
    // These wrap the caller's planes without copying, so blending into them changes the frame
    // itself.
    cv::Mat luma(height, width, CV_8UC1, y, std::size_t(yStride));
    cv::Mat cb(height / 2, width / 2, CV_8UC1, u, std::size_t(uStride));
    cv::Mat cr(height / 2, width / 2, CV_8UC1, v, std::size_t(vStride));
    // sinceLook starts at 7, so frames 1, 9, 17 and so on run the detector.
    if (++s.sinceLook >= kDetectEvery) {
        s.sinceLook = 0;
        s.look(luma);
        std::lock_guard lock(m_mutex);
        m_face = s.face ? QRect(s.face->x, s.face->y, s.face->width, s.face->height) : QRect();
    }
    if (!s.face)
        return Outcome::noFace;
    const cv::Size frame(width, height);
    if (mode == Mode::image) {
        if (!s.preparePicture(picture, choice, frame))
            return Outcome::off;
        // These share the picture's memory, and a later blur of the same size may write over it.
        // That is harmless to the cache only because changing mode goes through configure(), whose
        // new number forces a fresh conversion.
        s.backY = s.pictureY;
        s.backU = s.pictureU;
        s.backV = s.pictureV;
    } else {
        // Chroma planes are half as wide and high, so they get half the luma sigma: radius 10
        // gives 5 and 2.5. The blurs must come before the blends, which overwrite their source
        // planes.
        blurPlane(luma, s.backY, s.coarse, radius / 2);
        blurPlane(cb, s.backU, s.coarse, radius / 4);
        blurPlane(cr, s.backV, s.coarse, radius / 4);
    }
    s.shapeMask(frame);
    blend(luma, s.backY, s.maskY);
    blend(cb, s.backU, s.maskC);
    blend(cr, s.backV, s.maskC);
    return Outcome::drawn;
}

} // namespace media::gst
