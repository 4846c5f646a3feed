#include "core/utils/media/thumbhash.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr int kMaxInputSide = 100; // pixels
constexpr int kMaxOutputSide = 32; // pixels
constexpr int kMinHashBytes = 5;
constexpr int kMaxHashBytes = 64;

constexpr double kPi = std::numbers::pi;

// Rounds as the reference implementation does (halves towards positive infinity).
int jsRound(double v)
{
    return int(std::floor(v + 0.5));
}

struct CodedChannel
{
    double dc = 0;
    std::vector<double> ac;
    double scale = 0;
};

CodedChannel encodeChannel(const std::vector<double> &channel, int w, int h, int nx, int ny)
{
    CodedChannel out;
    std::vector<double> fx(static_cast<size_t>(w));
    for (int cy = 0; cy < ny; ++cy) {
        for (int cx = 0; cx * ny < nx * (ny - cy); ++cx) {
            double f = 0;
            for (int x = 0; x < w; ++x)
                fx[size_t(x)] = std::cos(kPi / w * cx * (x + 0.5));
            for (int y = 0; y < h; ++y) {
                const double fy = std::cos(kPi / h * cy * (y + 0.5));
                for (int x = 0; x < w; ++x)
                    f += channel[size_t(x + y * w)] * fx[size_t(x)] * fy;
            }
            f /= w * h;
            if (cx || cy) {
                out.ac.push_back(f);
                out.scale = std::max(out.scale, std::abs(f));
            } else {
                out.dc = f;
            }
        }
    }
    if (out.scale != 0)
        for (double &v : out.ac)
            v = 0.5 + 0.5 / out.scale * v;
    return out;
}

// Byte `i` of the hash, 0 past its end.
int byteAt(const QByteArray &hash, qsizetype i)
{
    return i < hash.size() ? int(quint8(hash.at(i))) : 0;
}

std::optional<QByteArray> normaliseBase64(const QString &text)
{
    QByteArray data = text.toLatin1();
    if (QString::fromLatin1(data) != text)
        return std::nullopt;
    data.replace('-', '+').replace('_', '/');
    const qsizetype firstPad = data.indexOf('=');
    const qsizetype body = firstPad < 0 ? data.size() : firstPad;
    for (qsizetype i = body; i < data.size(); ++i)
        if (data.at(i) != '=')
            return std::nullopt;
    if (body % 4 == 1)
        return std::nullopt;
    data.truncate(body);
    while (data.size() % 4)
        data.append('=');
    auto decoded = QByteArray::fromBase64Encoding(data, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

} // namespace

namespace media {

std::optional<QByteArray> encodeThumbHashBytes(int w, int h, const QByteArray &rgbaBytes)
{
    if (w < 1 || h < 1 || w > kMaxInputSide || h > kMaxInputSide || rgbaBytes.size() < qsizetype(w) * h * 4)
        return std::nullopt;
    const auto *rgba = reinterpret_cast<const quint8 *>(rgbaBytes.constData());
    const int n = w * h;

    double avgR = 0, avgG = 0, avgB = 0, avgA = 0;
    for (int i = 0, j = 0; i < n; ++i, j += 4) {
        const double alpha = rgba[j + 3] / 255.0;
        avgR += alpha / 255 * rgba[j];
        avgG += alpha / 255 * rgba[j + 1];
        avgB += alpha / 255 * rgba[j + 2];
        avgA += alpha;
    }
    if (avgA != 0) {
        avgR /= avgA;
        avgG /= avgA;
        avgB /= avgA;
    }

    const bool hasAlpha = avgA < n;
    const int lLimit = hasAlpha ? 5 : 7; // fewer luminance terms when there is alpha
    const int longer = std::max(w, h);
    const int lx = std::max(1, jsRound(double(lLimit) * w / longer));
    const int ly = std::max(1, jsRound(double(lLimit) * h / longer));
    const auto count = static_cast<size_t>(n);
    std::vector<double> l(count), p(count), q(count), a(count);

    // RGBA to LPQA, composited atop the average colour.
    for (int i = 0, j = 0; i < n; ++i, j += 4) {
        const double alpha = rgba[j + 3] / 255.0;
        const double r = avgR * (1 - alpha) + alpha / 255 * rgba[j];
        const double g = avgG * (1 - alpha) + alpha / 255 * rgba[j + 1];
        const double b = avgB * (1 - alpha) + alpha / 255 * rgba[j + 2];
        l[size_t(i)] = (r + g + b) / 3;
        p[size_t(i)] = (r + g) / 2 - b;
        q[size_t(i)] = r - g;
        a[size_t(i)] = alpha;
    }

    const CodedChannel lc = encodeChannel(l, w, h, std::max(3, lx), std::max(3, ly));
    const CodedChannel pc = encodeChannel(p, w, h, 3, 3);
    const CodedChannel qc = encodeChannel(q, w, h, 3, 3);
    CodedChannel ac;
    if (hasAlpha)
        ac = encodeChannel(a, w, h, 5, 5);

    const bool isLandscape = w > h;
    const quint32 header24 = quint32(jsRound(63 * lc.dc)) | (quint32(jsRound(31.5 + 31.5 * pc.dc)) << 6) |
                             (quint32(jsRound(31.5 + 31.5 * qc.dc)) << 12) | (quint32(jsRound(31 * lc.scale)) << 18) |
                             (quint32(hasAlpha) << 23);
    const quint32 header16 = quint32(isLandscape ? ly : lx) | (quint32(jsRound(63 * pc.scale)) << 3) |
                             (quint32(jsRound(63 * qc.scale)) << 9) | (quint32(isLandscape) << 15);
    std::vector<quint8> hash{quint8(header24 & 255), quint8((header24 >> 8) & 255), quint8(header24 >> 16),
                             quint8(header16 & 255), quint8(header16 >> 8)};
    const size_t acStart = hasAlpha ? 6 : 5;
    if (hasAlpha)
        hash.push_back(quint8(jsRound(15 * ac.dc) | (jsRound(15 * ac.scale) << 4)));

    size_t acIndex = 0;
    const auto put = [&](const std::vector<double> &terms) {
        for (double f : terms) {
            const size_t at = acStart + (acIndex >> 1);
            if (hash.size() <= at)
                hash.resize(at + 1, 0);
            hash[at] |= quint8(jsRound(15 * f) << ((acIndex & 1) << 2));
            ++acIndex;
        }
    };
    put(lc.ac);
    put(pc.ac);
    put(qc.ac);
    if (hasAlpha)
        put(ac.ac);
    return QByteArray(reinterpret_cast<const char *>(hash.data()), qsizetype(hash.size()));
}

std::optional<QString> encodeThumbHash(int width, int height, const QByteArray &rgba)
{
    auto bytes = encodeThumbHashBytes(width, height, rgba);
    if (!bytes)
        return std::nullopt;
    return QString::fromLatin1(bytes->toBase64());
}

double thumbHashAspectRatio(const QByteArray &hash)
{
    if (hash.size() < kMinHashBytes)
        return 1;
    const int header = byteAt(hash, 3);
    const bool hasAlpha = byteAt(hash, 2) & 0x80;
    const bool isLandscape = byteAt(hash, 4) & 0x80;
    const int lx = isLandscape ? (hasAlpha ? 5 : 7) : header & 7;
    const int ly = isLandscape ? header & 7 : (hasAlpha ? 5 : 7);
    if (lx == 0 || ly == 0)
        return 1;
    return double(lx) / ly;
}

std::optional<ThumbHashImage> decodeThumbHashBytes(const QByteArray &hash)
{
    if (hash.size() < kMinHashBytes || hash.size() > kMaxHashBytes)
        return std::nullopt;

    const int header24 = byteAt(hash, 0) | (byteAt(hash, 1) << 8) | (byteAt(hash, 2) << 16);
    const int header16 = byteAt(hash, 3) | (byteAt(hash, 4) << 8);
    const double lDc = (header24 & 63) / 63.0;
    const double pDc = ((header24 >> 6) & 63) / 31.5 - 1;
    const double qDc = ((header24 >> 12) & 63) / 31.5 - 1;
    const double lScale = ((header24 >> 18) & 31) / 31.0;
    const bool hasAlpha = header24 >> 23;
    const double pScale = ((header16 >> 3) & 63) / 63.0;
    const double qScale = ((header16 >> 9) & 63) / 63.0;
    const bool isLandscape = header16 >> 15;
    const int lx = std::max(3, isLandscape ? (hasAlpha ? 5 : 7) : header16 & 7);
    const int ly = std::max(3, isLandscape ? header16 & 7 : (hasAlpha ? 5 : 7));
    const double aDc = hasAlpha ? (byteAt(hash, 5) & 15) / 15.0 : 1;
    const double aScale = (byteAt(hash, 5) >> 4) / 15.0;

    // The varying factors; saturation is boosted by 1.25 to make up for the quantisation.
    const int acStart = hasAlpha ? 6 : 5;
    int acIndex = 0;
    const auto decodeChannel = [&](int nx, int ny, double scale) {
        std::vector<double> ac;
        for (int cy = 0; cy < ny; ++cy)
            for (int cx = cy ? 0 : 1; cx * ny < nx * (ny - cy); ++cx, ++acIndex)
                ac.push_back((((byteAt(hash, acStart + (acIndex >> 1)) >> ((acIndex & 1) << 2)) & 15) / 7.5 - 1) *
                             scale);
        return ac;
    };
    const std::vector<double> lAc = decodeChannel(lx, ly, lScale);
    const std::vector<double> pAc = decodeChannel(3, 3, pScale * 1.25);
    const std::vector<double> qAc = decodeChannel(3, 3, qScale * 1.25);
    const std::vector<double> aAc = hasAlpha ? decodeChannel(5, 5, aScale) : std::vector<double>{};

    const double ratio = thumbHashAspectRatio(hash);
    const int w = std::clamp(jsRound(ratio > 1 ? kMaxOutputSide : kMaxOutputSide * ratio), 1, kMaxOutputSide);
    const int h = std::clamp(jsRound(ratio > 1 ? kMaxOutputSide / ratio : kMaxOutputSide), 1, kMaxOutputSide);

    ThumbHashImage image;
    image.width = w;
    image.height = h;
    image.rgba.resize(qsizetype(w) * h * 4);
    auto *out = reinterpret_cast<quint8 *>(image.rgba.data());
    const auto channel = [](double v) { return quint8(std::floor(255 * std::clamp(v, 0.0, 1.0))); };
    std::vector<double> fx(size_t(std::max(lx, hasAlpha ? 5 : 3)));
    std::vector<double> fy(size_t(std::max(ly, hasAlpha ? 5 : 3)));
    for (int y = 0, i = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x, i += 4) {
            double l = lDc, p = pDc, q = qDc, a = aDc;
            for (size_t cx = 0; cx < fx.size(); ++cx)
                fx[cx] = std::cos(kPi / w * (x + 0.5) * double(cx));
            for (size_t cy = 0; cy < fy.size(); ++cy)
                fy[cy] = std::cos(kPi / h * (y + 0.5) * double(cy));

            for (int cy = 0, j = 0; cy < ly; ++cy) {
                const double fy2 = fy[size_t(cy)] * 2;
                for (int cx = cy ? 0 : 1; cx * ly < lx * (ly - cy); ++cx, ++j)
                    l += lAc[size_t(j)] * fx[size_t(cx)] * fy2;
            }
            for (int cy = 0, j = 0; cy < 3; ++cy) {
                const double fy2 = fy[size_t(cy)] * 2;
                for (int cx = cy ? 0 : 1; cx < 3 - cy; ++cx, ++j) {
                    const double f = fx[size_t(cx)] * fy2;
                    p += pAc[size_t(j)] * f;
                    q += qAc[size_t(j)] * f;
                }
            }
            if (hasAlpha) {
                for (int cy = 0, j = 0; cy < 5; ++cy) {
                    const double fy2 = fy[size_t(cy)] * 2;
                    for (int cx = cy ? 0 : 1; cx < 5 - cy; ++cx, ++j)
                        a += aAc[size_t(j)] * fx[size_t(cx)] * fy2;
                }
            }

            const double b = l - 2.0 / 3.0 * p;
            const double r = (3 * l - b + q) / 2;
            const double g = r - q;
            out[i] = channel(r);
            out[i + 1] = channel(g);
            out[i + 2] = channel(b);
            out[i + 3] = channel(a);
        }
    }
    return image;
}

std::optional<ThumbHashImage> decodeThumbHash(const QString &text)
{
    auto hash = normaliseBase64(text);
    if (!hash)
        return std::nullopt;
    return decodeThumbHashBytes(*hash);
}

} // namespace media
