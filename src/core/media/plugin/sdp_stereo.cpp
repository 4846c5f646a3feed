/*
 * Edits session descriptions as lists of text lines. The text is split with its line endings
 * noted, the m= lines cut it into sections, the Opus fmtp lines of the chosen audio sections are
 * extended or added, and the lines are joined again. The offer picks its sections by track id; the
 * remote answer picks them by the mids that opusStereoMids finds in the local description. Nothing
 * is kept between calls except two compiled patterns, and sections are edited from last to first
 * because an inserted line shifts every range after it.
 */
#include "core/media/plugin/sdp_stereo.h"

#include <QRegularExpression>

#include <utility>
#include <vector>

namespace media {

namespace {

// Whitespace as the session-description tools count it: ASCII blanks, no-break spaces, the
// Unicode space separators, line and paragraph separators and the byte-order mark.
const QString kBlankClass = QStringLiteral(
    "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]");

// The same set as kBlankClass, for code that walks characters; the two must change together, or
// mids and parameter keys would disagree on what a blank is.
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == '\t' || u == '\n' || u == 0x0B || u == '\f' || u == '\r' || u == ' ' || u == 0xA0 || u == 0x1680 ||
           (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
           u == 0x3000 || u == 0xFEFF;
}

QString trimBlanks(const QString &s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && isBlank(s.at(from)))
        ++from;
    while (to > from && isBlank(s.at(to - 1)))
        --to;
    return s.mid(from, to - from);
}

const QRegularExpression &opusRtpmap()
{
    // Anchored at the start only, so text after the rate does not prevent a match. "a=rtpmap:111
    // OPUS/48000/2" matches and captures "111".
    static const QRegularExpression re(QStringLiteral("^a=rtpmap:([0-9]+) opus/48000(?:/2)?"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

// An fmtp line: its payload type and its parameter text (which holds no line terminator).
const QRegularExpression &fmtpLine()
{
    // The \z demands the true end of the line, where $ would also accept a position before a final
    // line feed.
    static const QRegularExpression re(QStringLiteral("^a=fmtp:([0-9]+) ([^\\n\\r\\x{2028}\\x{2029}]*)\\z"));
    return re;
}

// The key must open the text or follow a semicolon, with blanks allowed between. "minptime=10;
// stereo=0" therefore has the key "stereo", while "sprop-stereo=1" alone does not.
bool hasKey(const QString &params, const QString &key)
{
    const QRegularExpression re(QStringLiteral("(^|;)") + kBlankClass + QStringLiteral("*") +
                                QRegularExpression::escape(key) + QStringLiteral("="));
    return re.match(params).hasMatch();
}

struct Lines
{
    QStringList lines;
    // One CRLF anywhere sets this, and joinLines then ends every line that way.
    bool crlf = false;
    // The carriage returns that end the text with no line feed after them: kept at the very end,
    // whatever is added after the last line.
    qsizetype trailingCrs = 0;
};

// A text that ends in a line feed yields an empty last line, which makes joinLines restore that
// line feed: "a\r\nb\r\n" becomes "a", "b", "" with crlf set. The split gives at least one
// element, so last() below is valid even for an empty text.
Lines splitLines(const QString &sdp)
{
    Lines out;
    out.crlf = sdp.contains(QStringLiteral("\r\n"));
    out.lines = sdp.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i + 1 < out.lines.size(); ++i)
        if (out.lines[i].endsWith(QLatin1Char('\r')))
            out.lines[i].chop(1);
    // Kept apart from the last line, every one of them, so that a line added after it does not
    // pair one of them with a line feed (the next rewrite would then read the text as CRLF
    // throughout).
    QString &last = out.lines.last();
    while (last.endsWith(QLatin1Char('\r'))) {
        last.chop(1);
        ++out.trailingCrs;
    }
    return out;
}

QString joinLines(const Lines &l)
{
    QString text = l.lines.join(l.crlf ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    text += QString(l.trailingCrs, QLatin1Char('\r'));
    return text;
}

bool hasMediaLine(const QStringList &lines)
{
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String("m=")))
            return true;
    return false;
}

// The media sections as [first, end) line ranges, in order.
std::vector<std::pair<qsizetype, qsizetype>> sections(const QStringList &lines)
{
    std::vector<std::pair<qsizetype, qsizetype>> out;
    // Stays -1 until the first m= line, so the session-level lines before it belong to no section.
    qsizetype open = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(QLatin1String("m=")))
            continue;
        if (open >= 0)
            out.emplace_back(open, i);
        open = i;
    }
    // The last section has no following m= line to close it and runs to the end of the text.
    if (open >= 0)
        out.emplace_back(open, lines.size());
    return out;
}

// Needs a range from sections(), whose first index is a real m= line.
bool isAudio(const QStringList &lines, std::pair<qsizetype, qsizetype> s)
{
    return lines[s.first].startsWith(QLatin1String("m=audio"));
}

bool marked(const QStringList &lines, std::pair<qsizetype, qsizetype> s, const QSet<QString> &trackIds)
{
    for (qsizetype i = s.first; i < s.second; ++i)
        for (const QString &id : trackIds)
            if (sdp::namesTrack(lines[i], id))
                return true;
    return false;
}

// The Opus payload types of a section, each once, in the order of their rtpmap lines.
QStringList opusPayloadTypes(const QStringList &lines, std::pair<qsizetype, qsizetype> s)
{
    QStringList out;
    for (qsizetype i = s.first; i < s.second; ++i) {
        const auto m = opusRtpmap().match(lines[i]);
        if (m.hasMatch() && !out.contains(m.captured(1)))
            out << m.captured(1);
    }
    return out;
}

// Rewrites one section in place: each Opus fmtp line through `rewrite`; a line made by `inserted`
// after the first rtpmap line of each Opus payload type that has no fmtp line.
void rewriteSection(QStringList &lines, std::pair<qsizetype, qsizetype> s, const QStringList &opus,
                    const std::function<QString(const QString &)> &rewrite,
                    const std::function<QString()> &inserted)
{
    // Payload types whose fmtp line was found. The second loop adds a line only for the others, so
    // no format gets both a rewritten and an inserted one.
    QSet<QString> withFmtp;
    for (qsizetype i = s.first; i < s.second; ++i) {
        const auto m = fmtpLine().match(lines[i]);
        if (!m.hasMatch() || !opus.contains(m.captured(1)))
            continue;
        withFmtp.insert(m.captured(1));
        // Replaces the line without changing the line count, so the range stays valid throughout
        // this loop.
        lines[i] = QStringLiteral("a=fmtp:") + m.captured(1) + QLatin1Char(' ') + rewrite(m.captured(2));
    }
    // Grows with each insertion so that the search still reaches the section's last line. For a
    // range [5, 9) with two payload types lacking fmtp, it goes from 9 to 10 to 11.
    qsizetype end = s.second;
    for (const QString &pt : opus) {
        if (withFmtp.contains(pt))
            continue;
        // The closing blank keeps payload type 11 from matching the rtpmap line of 111.
        const QString prefix = QStringLiteral("a=rtpmap:") + pt + QLatin1Char(' ');
        for (qsizetype i = s.first; i < end; ++i) {
            if (lines[i].startsWith(prefix)) {
                lines.insert(i + 1, QStringLiteral("a=fmtp:") + pt + QLatin1Char(' ') + inserted());
                ++end;
                break;
            }
        }
    }
}

// Expects a line already known to start with "a=mid:", whose six characters are cut off.
QString midOf(const QString &line)
{
    return trimBlanks(line.mid(6));
}

} // namespace

namespace sdp {

bool namesTrack(const QString &line, const QString &trackId)
{
    if (!line.startsWith(QLatin1String("a=msid:")) && !line.contains(QLatin1String(" msid:")))
        return false;
    // The id is escaped to match literally and must be a whole word: in "a=msid:s1 t12" the id
    // "t12" is found, but "t1" is not.
    const QRegularExpression re(QStringLiteral("(^|[ :])") + QRegularExpression::escape(trackId) +
                                QStringLiteral("([ ]|\\z)"));
    return re.match(line).hasMatch();
}

QString rewriteOpusFmtp(const QString &sdp, const Accept &accept, const QStringList &params)
{
    if (sdp.isEmpty())
        return sdp;
    Lines l = splitLines(sdp);
    const auto all = sections(l.lines);
    // Backwards, because `all` was computed once: an insertion moves only the sections behind it,
    // which are already done.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!isAudio(l.lines, *it) || !accept(l.lines.mid(it->first, it->second - it->first)))
            continue;
        const QStringList opus = opusPayloadTypes(l.lines, *it);
        if (opus.isEmpty())
            continue;
        rewriteSection(
            l.lines, *it, opus,
            [&params](const QString &text) {
                QString out = text;
                // Each entry is checked against the text built so far, and a key already present
                // keeps its value. With the entries "stereo=1" and "sprop-stereo=1",
                // "minptime=10;stereo=0" becomes "minptime=10;stereo=0;sprop-stereo=1".
                for (const QString &entry : params)
                    if (!hasKey(out, entry.section(QLatin1Char('='), 0, 0)))
                        out += QLatin1Char(';') + entry;
                return out;
            },
            [&params] { return params.join(QLatin1Char(';')); });
    }
    return joinLines(l);
}

} // namespace sdp

QString sdpWithStereoOpus(const QString &sdp, const QSet<QString> &trackIds)
{
    if (trackIds.isEmpty() || sdp.isEmpty())
        return sdp;
    Lines l = splitLines(sdp);
    if (!hasMediaLine(l.lines))
        return sdp;
    const auto all = sections(l.lines);
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!isAudio(l.lines, *it) || !marked(l.lines, *it, trackIds))
            continue;
        const QStringList opus = opusPayloadTypes(l.lines, *it);
        if (opus.isEmpty())
            continue;
        rewriteSection(
            l.lines, *it, opus,
            [](const QString &text) {
                // Only "stereo" is looked for, and the pair is added as a whole. A format that
                // already says "stereo=0" is left alone, and a second run finds the key from the
                // first.
                return hasKey(text, QStringLiteral("stereo")) ? text : text + QStringLiteral(";stereo=1;sprop-stereo=1");
            },
            [] { return QStringLiteral("stereo=1;sprop-stereo=1"); });
    }
    return joinLines(l);
}

// A section without a mid is left out, since the answer could not be matched to it; with several
// a=mid lines the last one counts. Opus is not checked here: rewriteOpusFmtp passes over answer
// sections that lack it.
QSet<QString> opusStereoMids(const QString &sdp, const QSet<QString> &trackIds)
{
    QSet<QString> mids;
    if (trackIds.isEmpty() || sdp.isEmpty())
        return mids;
    const Lines l = splitLines(sdp);
    for (const auto &s : sections(l.lines)) {
        if (!isAudio(l.lines, s))
            continue;
        QString mid;
        for (qsizetype i = s.first; i < s.second; ++i)
            if (l.lines[i].startsWith(QLatin1String("a=mid:")))
                mid = midOf(l.lines[i]);
        if (!mid.isEmpty() && marked(l.lines, s, trackIds))
            mids.insert(mid);
    }
    return mids;
}

QString sdpAnswerWithStereoOpus(const QString &answerSdp, const QString &localSdp, const QSet<QString> &trackIds)
{
    // The answer describes the other side's tracks, so the local track ids are first turned into
    // mids, which both descriptions share.
    const QSet<QString> mids = opusStereoMids(localSdp, trackIds);
    if (mids.isEmpty())
        return answerSdp;
    return sdp::rewriteOpusFmtp(
        answerSdp,
        [&mids](const QStringList &section) {
            for (const QString &line : section)
                if (line.startsWith(QLatin1String("a=mid:")) && mids.contains(midOf(line)))
                    return true;
            return false;
        },
        {QStringLiteral("stereo=1"), QStringLiteral("sprop-stereo=1"), QStringLiteral("maxaveragebitrate=128000")});
}

QString sdpAnswerReceivingStereoOpus(const QString &sdp)
{
    // Accepts every section offered to it; the rewriter itself still skips those that are not
    // audio or have no Opus.
    return sdp::rewriteOpusFmtp(sdp, [](const QStringList &) { return true; }, {QStringLiteral("stereo=1")});
}

} // namespace media
