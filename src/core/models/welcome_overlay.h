#pragma once
// The writing of a new member's name on a server's welcome image: where its box lies, how large
// and how aligned and coloured the letters are, whether they glow, and the text template. All
// geometry is in fractions of the image (0 left or top, 1 right or bottom). Unlike most records it
// compares every field, is validated on the way in and normalised on the way out.
#include <QHashFunctions>
#include <QMap>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/record_rules.h"

class WelcomeOverlay
{
public:
    struct Changes
    {
        std::optional<QString> align;
        std::optional<QString> color;
        std::optional<bool> glow;
        std::optional<double> size;
        // A text that is empty after trimming clears it, as none does.
        rules::Clearable<QString> text;
    };

    WelcomeOverlay(double x, double y, double size, std::optional<double> width, std::optional<double> height,
                   QString align, std::optional<QString> text, QString color, bool glow);

    // The overlay the editor starts from when an image has none.
    static WelcomeOverlay editorDefault();
    // The overlay a JSON value describes, or none. Never throws.
    static std::optional<WelcomeOverlay> tryParse(const Json &value);
    // The overlays of a welcome settings object, by image URL; entries that do not parse are skipped.
    static QMap<QString, WelcomeOverlay> mapFrom(const Json &value);
    // The normalised object that goes to the server.
    Json toJson() const;
    // A normalised copy; with no changes it only normalises.
    WelcomeOverlay copyWith(const Changes &changes) const;

    double x() const { return m_x; }
    double y() const { return m_y; }
    // Letter size as a fraction of the image width.
    double size() const { return m_size; }
    // None: the default width 0.6.
    std::optional<double> width() const { return m_width; }
    // None: computed from the letter size (see boxFor).
    std::optional<double> height() const { return m_height; }
    // "left", "center" or "right".
    const QString &align() const { return m_align; }
    // The template with "{username}" and "{server}"; none means "{username}" alone.
    const std::optional<QString> &text() const { return m_text; }
    // "white", "primary", "primary_light", "secondary" or "gold".
    const QString &color() const { return m_color; }
    bool glow() const { return m_glow; }

    // The box, in fractions, for an image of the given pixel size.
    QRectF boxFor(const QSizeF &imageSize) const;
    // A rectangle of fractions forced inside the image and into the size limits.
    static QRectF clampBox(const QRectF &rect);
    // A copy whose box is clampBox(rect).
    WelcomeOverlay withBox(const QRectF &rect) const;
    // The text to draw: the template with its placeholders filled in one pass; an empty template
    // gives the user name.
    static QString render(const std::optional<QString> &templateText, const QString &username,
                          const QString &serverName);

    QString toString() const;
    friend bool operator==(const WelcomeOverlay &a, const WelcomeOverlay &b);

private:
    double m_x;
    double m_y;
    double m_size;
    std::optional<double> m_width;
    std::optional<double> m_height;
    QString m_align;
    std::optional<QString> m_text;
    QString m_color;
    bool m_glow;
};

size_t qHash(const WelcomeOverlay &overlay, size_t seed = 0);
