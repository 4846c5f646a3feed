/*
 * Finds line breaks and a scale at which a name fits its box, and maps the overlay's box and
 * handles to pixels. textLayout splits the text into pieces, takes a line height from the whole
 * text and lets a Fitter bisect the scale, wrapping the pieces anew at each step. Wrapping works
 * at the base font size against a width divided by the scale, so one cached measurement serves
 * every scale. The line height has to be set before best is called, since with the initial 0 the
 * height limit would not apply.
 */
#include "core/chat/welcome_layout.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <optional>

#include "core/models/welcome_overlay.h"

namespace welcome {
namespace {

// 22 halvings of the range 0 to 1 leave an interval of about 0.00000024, far finer than a visible
// difference in size.
constexpr int kBisectSteps = 22;
constexpr double kKeepWholeScale = 0.5; // below this, breaking words inside is tried
constexpr double kLastResortScale = 0.01;

struct Piece
{
    QString text;
    bool spaceBefore = false;
};

// Words split at blanks; a hyphenated word may also break after its hyphens, and joins again
// without a space when it stays on one line.
QList<Piece> piecesOf(const QString &text)
{
    // The first alternative ends a piece after its hyphens when more of the word follows; the
    // second takes everything up to the next blank. "semi-final round" gives "semi-", "final" and
    // "round", while a hyphen at the end of a word stays with it.
    static const QRegularExpression pattern(QStringLiteral(R"([^\s-]+-+(?=[^\s-])|\S+)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    QList<Piece> pieces;
    qsizetype previousEnd = -1;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // The pattern skips nothing but blanks, so a gap between two matches means a space. In
        // "semi-final round", "final" starts at 5 where "semi-" ended and gets no space; "round"
        // starts at 11, after 10, and gets one.
        pieces.append({match.captured(), previousEnd >= 0 && match.capturedStart() > previousEnd});
        previousEnd = match.capturedEnd();
    }
    return pieces;
}

QStringList graphemesOf(const QString &word)
{
    QStringList out;
    // Grapheme boundaries keep a letter together with its combining marks, and an emoji made of
    // several code units in one part.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        out.append(word.mid(start, finder.position() - start));
        start = finder.position();
    }
    return out;
}

// One fitting job: the pieces, the limits of the box and the sizes measured so far. It keeps a
// reference to the measuring callback, not a copy, so the callback has to outlive it.
class Fitter
{
public:
    Fitter(const Measure &measure, QList<Piece> pieces, double maxHeight, double maxWidth)
        : m_measure(measure), m_pieces(std::move(pieces)), m_maxHeight(maxHeight), m_maxWidth(maxWidth)
    {}

    QSizeF size(const QString &s)
    {
        const auto it = m_sizes.constFind(s);
        if (it != m_sizes.constEnd())
            return *it;
        const QSizeF measured = m_measure(s);
        m_sizes.insert(s, measured);
        return measured;
    }
    double width(const QString &s) { return size(s).width(); }

    void setLineHeight(double h) { m_lineHeight = h; }

    std::optional<TextLayout> best(bool breakWords)
    {
        // Full size is tried on its own because the bisection approaches 1 without reaching it.
        if (auto lines = fit(1.0, breakWords))
            return TextLayout{*lines, 1.0};
        double lo = 0;
        double hi = 1;
        std::optional<QStringList> last;
        // hi is always a scale that failed, and after the first success lo is the scale that last
        // belongs to. If 0.6 is the limit, 0.5 fits, 0.75 and 0.625 fail, 0.5625 fits, and so on;
        // returning lo therefore gives a scale that was really tested.
        for (int step = 0; step < kBisectSteps; ++step) {
            const double mid = (lo + hi) / 2;
            if (auto lines = fit(mid, breakWords)) {
                last = std::move(lines);
                lo = mid;
            } else {
                hi = mid;
            }
        }
        if (!last)
            return std::nullopt;
        return TextLayout{*last, lo};
    }

private:
    // The box grows instead of the text shrinking: at scale 0.5 a box 100 wide allows lines of 200
    // at base size. The height is compared in final pixels, so three lines of 40 need 3 * 40 * 0.5
    // = 60.
    std::optional<QStringList> fit(double scale, bool breakWords)
    {
        auto lines = wrap(m_maxWidth / scale, breakWords);
        if (!lines || double(lines->size()) * m_lineHeight * scale > m_maxHeight)
            return std::nullopt;
        return lines;
    }

    // Fills each line greedily. A piece too wide for a line of its own gives none when words must
    // stay whole, which best takes as a sign to try a smaller scale.
    std::optional<QStringList> wrap(double lineWidth, bool breakWords)
    {
        QStringList lines;
        QString current;
        for (const Piece &piece : m_pieces) {
            if (!current.isEmpty()) {
                const QString candidate = current + (piece.spaceBefore ? QStringLiteral(" ") : QString()) + piece.text;
                if (width(candidate) <= lineWidth) {
                    current = candidate;
                    continue;
                }
                lines.append(current);
                current.clear();
            }
            if (width(piece.text) > lineWidth) {
                if (!breakWords)
                    return std::nullopt;
                QStringList chunks = breakLong(piece.text, lineWidth);
                // The last chunk stays open as the current line, so the next piece may still join
                // it. takeLast needs a list with something in it, which is why breakLong returns
                // the word itself when it finds no characters.
                current = chunks.takeLast();
                lines.append(chunks);
            } else {
                current = piece.text;
            }
        }
        if (!current.isEmpty())
            lines.append(current);
        return lines;
    }

    // The fewest even chunks of whole characters that each fit, else one character per chunk.
    QStringList breakLong(const QString &word, double lineWidth)
    {
        const QStringList chars = graphemesOf(word);
        const qsizetype n = chars.size();
        // Starts at 2 because the caller has already found the whole word too wide. The first n %
        // k chunks take one extra character: 7 characters in 3 chunks become 3, 2 and 2.
        for (qsizetype k = 2; k < n; ++k) {
            QStringList chunks;
            qsizetype at = 0;
            bool fits = true;
            for (qsizetype j = 0; j < k && fits; ++j) {
                const qsizetype count = n / k + (j < n % k ? 1 : 0);
                const QString chunk = chars.mid(at, count).join(QString());
                at += count;
                fits = width(chunk) <= lineWidth;
                chunks.append(chunk);
            }
            if (fits)
                return chunks;
        }
        return chars.isEmpty() ? QStringList{word} : chars;
    }

    const Measure &m_measure;
    QList<Piece> m_pieces;
    double m_maxHeight;
    double m_maxWidth;
    double m_lineHeight = 0;
    QHash<QString, QSizeF> m_sizes;
};

} // namespace

TextLayout textLayout(const Measure &measure, const QString &text, double maxHeight, double maxWidth)
{
    const QString trimmed = text.trimmed();
    QList<Piece> pieces = piecesOf(trimmed);
    const TextLayout single{{trimmed}, 1.0};
    // The negated comparisons also catch NaN, which a plain "<= 0" would let through to the
    // division by scale.
    if (pieces.isEmpty() || !(maxWidth > 0) || !(maxHeight > 0))
        return single;
    Fitter fitter(measure, std::move(pieces), maxHeight, maxWidth);
    // The height of the whole text on one line stands for every line, whichever characters end up
    // on it.
    const double lineHeight = fitter.size(trimmed).height();
    if (!(lineHeight > 0))
        return single;
    fitter.setLineHeight(lineHeight);
    const std::optional<TextLayout> whole = fitter.best(false);
    if (whole && whole->scale >= kKeepWholeScale)
        return *whole;
    const std::optional<TextLayout> broken = fitter.best(true);
    if (broken && (!whole || broken->scale > whole->scale))
        return *broken;
    if (whole)
        return *whole;
    return {{trimmed}, kLastResortScale};
}

QString toString(BoxHandle handle)
{
    // Indexed by the enumerator's value, so the order has to match BoxHandle exactly.
    static const char *const names[] = {"topLeft",     "top",    "topRight",   "right",
                                        "bottomRight", "bottom", "bottomLeft", "left"};
    return QStringLiteral("WelcomeBoxHandle.") + QLatin1String(names[int(handle)]);
}

QRectF boxRect(const WelcomeOverlay &overlay, const QSizeF &size)
{
    // The edges are multiplied by the image size, so a left edge of 0.25 on an image 800 wide
    // lands at 200.
    const QRectF f = overlay.boxFor(size);
    return QRectF(QPointF(f.left() * size.width(), f.top() * size.height()),
                  QPointF(f.right() * size.width(), f.bottom() * size.height()));
}

QPointF handleCenter(const QRectF &r, BoxHandle handle)
{
    switch (handle) {
    case BoxHandle::topLeft:
        return r.topLeft();
    case BoxHandle::top:
        return {r.center().x(), r.top()};
    case BoxHandle::topRight:
        return r.topRight();
    case BoxHandle::right:
        return {r.right(), r.center().y()};
    case BoxHandle::bottomRight:
        return r.bottomRight();
    case BoxHandle::bottom:
        return {r.center().x(), r.bottom()};
    case BoxHandle::bottomLeft:
        return r.bottomLeft();
    case BoxHandle::left:
        return {r.left(), r.center().y()};
    }
    return r.center();
}

} // namespace welcome
