/*
 * Models the text laid over a welcome image: parsing, writing, editing, placing and filling in
 * names. Coordinates and sizes are fractions of the image, with x and y at the centre of the box.
 * Incoming data passes through tryParse, which drops what it cannot use; edits go through copyWith
 * and withBox, which clamp instead. boxFor gives the rectangle to draw in, and render the text to
 * put there.
 */
#include "core/models/welcome_overlay.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

#include "core/base/json.h"

namespace {
// Stands in for a missing width in boxFor and for a non-finite one in clampBox.
constexpr double kDefaultWidth = 0.6;
constexpr double kDefaultClampHeight = 0.25;
// These minimums apply in tryParse, copyWith and clampBox alike; raising one makes tryParse drop
// stored sizes that passed before.
constexpr double kMinWidth = 0.1;
constexpr double kMinHeight = 0.08;
// Applied by copyWith only; tryParse takes any size above 0 and up to 1.
constexpr double kMinSize = 0.03; // letter size limits of the editor
constexpr double kMaxSize = 0.25;
// Two lines of letters at 1.15 line spacing with a tenth of margin.
constexpr double kLineFactor = 2 * 1.15 * 1.1;

const QStringList kAligns = {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")};
const QStringList kColors = {QStringLiteral("white"), QStringLiteral("primary"), QStringLiteral("primary_light"),
                             QStringLiteral("secondary"), QStringLiteral("gold")};

// A missing key and a value of another kind both give none, leaving the caller to reject the
// overlay or use a default.
std::optional<double> number(const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

std::optional<QString> overlayTextMember(const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    return v ? json::text(*v) : std::nullopt;
}

// Both ends count as inside, and NaN is outside because each comparison with it is false.
bool within(double v, double lo, double hi)
{
    return v >= lo && v <= hi;
}

// Nearest, halves away from zero.
double roundTo(double v, int places)
{
    const double scale = std::pow(10.0, places);
    return std::round(v * scale) / scale;
}

// Trims only for the test; the text comes back with its surrounding spaces.
std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}
} // namespace

WelcomeOverlay::WelcomeOverlay(double x, double y, double size, std::optional<double> width,
                               std::optional<double> height, QString align, std::optional<QString> text, QString color,
                               bool glow)
    : m_x(x), m_y(y), m_size(size), m_width(width), m_height(height), m_align(std::move(align)),
      m_text(std::move(text)), m_color(std::move(color)), m_glow(glow)
{}

// With no text set, render gives the bare username.
WelcomeOverlay WelcomeOverlay::editorDefault()
{
    return WelcomeOverlay(0.5, 0.5, 0.08, 0.6, 0.25, QStringLiteral("center"), std::nullopt, QStringLiteral("white"),
                          true);
}

// Only x, y and size are required: without them, or with one out of range, there is no overlay.
// Any other bad member falls back alone and keeps the rest.
std::optional<WelcomeOverlay> WelcomeOverlay::tryParse(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto x = number(value, "x");
    const auto y = number(value, "y");
    const auto size = number(value, "size");
    if (!x || !y || !size)
        return std::nullopt;
    if (!within(*x, 0, 1) || !within(*y, 0, 1) || !(*size > 0 && *size <= 1))
        return std::nullopt;

    std::optional<double> width = number(value, "width");
    // Out of range means dropped, not clamped: a width of 1.2 becomes none, and the height then
    // goes with it.
    if (width && !within(*width, kMinWidth, 1))
        width.reset();
    std::optional<double> height = number(value, "height");
    // A height without a valid width is dropped.
    if (!width || (height && !within(*height, kMinHeight, 1)))
        height.reset();

    const auto text = nonBlank(overlayTextMember(value, "text"));
    const auto align = overlayTextMember(value, "align");
    const auto color = overlayTextMember(value, "color");
    const Json *glowValue = json::member(value, "glow");

    return WelcomeOverlay(*x, *y, *size, width, height,
                          align && kAligns.contains(*align) ? *align : QStringLiteral("center"), text,
                          color && kColors.contains(*color) ? *color : QStringLiteral("white"),
                          glowValue && glowValue->is_boolean() && glowValue->get<bool>());
}

// Entries that do not parse are skipped, so one bad overlay does not lose the others; a non-object
// gives an empty map.
QMap<QString, WelcomeOverlay> WelcomeOverlay::mapFrom(const Json &value)
{
    QMap<QString, WelcomeOverlay> out;
    if (!value.is_object())
        return out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (auto overlay = tryParse(it.value()))
            out.insert(QString::fromStdString(it.key()), *overlay);
    }
    return out;
}

// Clips the box to the image and writes the centre and size of what remains. With x 0.1 and width
// 0.6 the edges -0.2 and 0.4 become 0 and 0.4, so x is written as 0.2 and width as 0.4.
Json WelcomeOverlay::toJson() const
{
    Json j = Json::object();
    std::optional<QRectF> box;
    if (m_width && m_height) {
        const double left = std::clamp(m_x - *m_width / 2, 0.0, 1.0);
        const double right = std::clamp(m_x + *m_width / 2, 0.0, 1.0);
        const double top = std::clamp(m_y - *m_height / 2, 0.0, 1.0);
        const double bottom = std::clamp(m_y + *m_height / 2, 0.0, 1.0);
        box = QRectF(QPointF(left, top), QPointF(right, bottom));
    }
    if (box) {
        // One more place than the size gets, as half of a four-place size can need five: 0.0125 /
        // 2 is 0.00625.
        j["x"] = roundTo((box->left() + box->right()) / 2, 5);
        j["y"] = roundTo((box->top() + box->bottom()) / 2, 5);
    } else {
        j["x"] = roundTo(m_x, 4);
        j["y"] = roundTo(m_y, 4);
    }
    j["size"] = roundTo(m_size, 4);
    if (box) {
        j["width"] = roundTo(box->right() - box->left(), 4);
        j["height"] = roundTo(box->bottom() - box->top(), 4);
    } else if (m_width) {
        // A width may stand alone; a height without a width is not written, matching tryParse,
        // which would drop it.
        j["width"] = roundTo(*m_width, 4);
    }
    // Left out because tryParse reads a missing align as "center".
    if (m_align != QLatin1String("center"))
        j["align"] = m_align;
    // A template of just the username placeholder renders the same as no text, so it is omitted
    // too.
    if (const auto t = nonBlank(m_text); t && t->trimmed() != QLatin1String("{username}"))
        j["text"] = *t;
    j["color"] = m_color;
    j["glow"] = m_glow;
    return j;
}

// Clamps the fields it keeps as well as those it changes: a parsed size of 0.5 becomes 0.25 even
// if only the glow is changed.
WelcomeOverlay WelcomeOverlay::copyWith(const Changes &changes) const
{
    const auto clampOpt = [](const std::optional<double> &v, double lo) {
        return v ? std::optional<double>(std::clamp(*v, lo, 1.0)) : std::nullopt;
    };
    QString align = m_align;
    // An unknown alignment is ignored and the current one stays.
    if (changes.align && kAligns.contains(*changes.align))
        align = *changes.align;
    std::optional<QString> text = m_text;
    // An ungiven text keeps the old one, while a given blank text clears it to none.
    if (changes.text.isGiven())
        text = nonBlank(changes.text.applyTo(m_text));
    return WelcomeOverlay(std::clamp(m_x, 0.0, 1.0), std::clamp(m_y, 0.0, 1.0),
                          std::clamp(changes.size.value_or(m_size), kMinSize, kMaxSize), clampOpt(m_width, kMinWidth),
                          clampOpt(m_height, kMinHeight), align, text, changes.color.value_or(m_color),
                          changes.glow.value_or(m_glow));
}

QRectF WelcomeOverlay::boxFor(const QSizeF &imageSize) const
{
    const double w = m_width.value_or(kDefaultWidth);
    double h;
    if (m_height) {
        h = *m_height;
    } else {
        // Size is relative to the image width, so the aspect ratio turns it into a fraction of the
        // height: size 0.08 on 1600 x 900 gives 0.08 * 1.778 * 2.53, about 0.36. An image without
        // height counts as square.
        const double aspect = imageSize.height() > 0 ? imageSize.width() / imageSize.height() : 1.0;
        h = m_size * aspect * kLineFactor;
    }
    return clampBox(QRectF(m_x - w / 2, m_y - h / 2, w, h));
}

// Moves the box inside the image instead of cutting it: centre 0.9 with width 0.4 would start at
// 0.7, so left becomes 0.6 and the width stays. The size is settled first, since w and h of at
// most 1 keep the upper bounds 1 - w and 1 - h from falling below 0.
QRectF WelcomeOverlay::clampBox(const QRectF &rect)
{
    const double rawW = rect.right() - rect.left();
    const double rawH = rect.bottom() - rect.top();
    // Checked before clamping, because std::clamp would let NaN through.
    const double w = std::isfinite(rawW) ? std::clamp(rawW, kMinWidth, 1.0) : kDefaultWidth;
    const double h = std::isfinite(rawH) ? std::clamp(rawH, kMinHeight, 1.0) : kDefaultClampHeight;
    double cx = (rect.left() + rect.right()) / 2;
    double cy = (rect.top() + rect.bottom()) / 2;
    if (!std::isfinite(cx))
        cx = 0.5;
    if (!std::isfinite(cy))
        cy = 0.5;
    const double left = std::clamp(cx - w / 2, 0.0, 1 - w);
    const double top = std::clamp(cy - h / 2, 0.0, 1 - h);
    return QRectF(left, top, w, h);
}

// Sets width and height together, so toJson afterwards writes a full box even if the overlay had
// none.
WelcomeOverlay WelcomeOverlay::withBox(const QRectF &rect) const
{
    const QRectF box = clampBox(rect);
    WelcomeOverlay o = *this;
    o.m_x = box.center().x();
    o.m_y = box.center().y();
    o.m_width = box.width();
    o.m_height = box.height();
    return o;
}

QString WelcomeOverlay::render(const std::optional<QString> &templateText, const QString &username,
                               const QString &serverName)
{
    const QString t = templateText.value_or(QString());
    if (t.trimmed().isEmpty())
        return username;
    static const QString kUser = QStringLiteral("{username}");
    static const QString kServer = QStringLiteral("{server}");
    QString out;
    out.reserve(t.size() + username.size());
    qsizetype i = 0;
    // A single pass that never rescans inserted names: a user called "{server}" appears as exactly
    // that. Unknown placeholders are copied through character by character.
    while (i < t.size()) {
        if (QStringView(t).mid(i).startsWith(kUser)) {
            out += username;
            i += kUser.size();
        } else if (QStringView(t).mid(i).startsWith(kServer)) {
            out += serverName;
            i += kServer.size();
        } else {
            out += t[i];
            ++i;
        }
    }
    return out;
}

QString WelcomeOverlay::toString() const
{
    const auto num = [](const std::optional<double> &v) { return v ? QString::number(*v) : QStringLiteral("null"); };
    return QStringLiteral("WelcomeOverlay(x: %1, y: %2, size: %3, width: %4, height: %5, align: %6, text: %7, "
                          "color: %8, glow: %9)")
        .arg(num(m_x), num(m_y), num(m_size), num(m_width), num(m_height), m_align,
             m_text.value_or(QStringLiteral("null")), m_color,
             m_glow ? QStringLiteral("true") : QStringLiteral("false"));
}

// Compares the numbers exactly, so an overlay written by toJson and parsed again may differ
// through rounding.
bool operator==(const WelcomeOverlay &a, const WelcomeOverlay &b)
{
    return a.m_x == b.m_x && a.m_y == b.m_y && a.m_size == b.m_size && a.m_width == b.m_width &&
           a.m_height == b.m_height && a.m_align == b.m_align && a.m_text == b.m_text && a.m_color == b.m_color &&
           a.m_glow == b.m_glow;
}

size_t qHash(const WelcomeOverlay &o, size_t seed)
{
    // Hashes the fields that equality compares, so equal overlays hash alike; add a new field to
    // both. The has_value flags keep a missing text apart from an empty one.
    return qHashMulti(seed, o.x(), o.y(), o.size(), o.width().has_value(), o.width().value_or(0),
                      o.height().has_value(), o.height().value_or(0), o.align(), o.text().has_value(),
                      o.text().value_or(QString()), o.color(), o.glow());
}
