#pragma once
// A simulcast sender in an offer: webrtcbin names only the sender's first SSRC (the lowest layer);
// the media server learns the others and their order from a=ssrc lines of their own and an
// "a=ssrc-group:SIM" line, lowest layer first. Plain text, no GStreamer, so that tests read it alone.
#include <QString>
#include <QStringList>

#include <vector>

namespace media::gst {

// The SSRCs of one simulcast sender, lowest layer first; the first is the one the offer names.
using SimulcastSsrcs = std::vector<unsigned>;

// `sdp` with, in the section that names each group's first SSRC, a copy of that SSRC's a=ssrc
// lines for every other SSRC of the group and the group line after them. A section that already
// has a SIM group, or that names no first SSRC, is left as it is; so is a group of one.
inline QString sdpWithSimulcastGroups(const QString &sdp, const std::vector<SimulcastSsrcs> &groups)
{
    const QString eol = sdp.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList lines = sdp.split(eol);
    for (const SimulcastSsrcs &group : groups) {
        if (group.size() < 2)
            continue;
        const QString first = QStringLiteral("a=ssrc:%1 ").arg(group[0]);
        // The section holding the first SSRC: from its m= line to the next one.
        qsizetype begin = -1, end = lines.size(), lastOwn = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith(u"m=")) {
                if (lastOwn >= 0) {
                    end = i;
                    break;
                }
                begin = i;
            } else if (begin >= 0 && lines[i].startsWith(first)) {
                lastOwn = i;
            }
        }
        if (lastOwn < 0)
            continue;
        bool grouped = false;
        QStringList own;
        for (qsizetype i = begin; i < end; ++i) {
            grouped = grouped || lines[i].startsWith(u"a=ssrc-group:SIM");
            if (lines[i].startsWith(first))
                own << lines[i].mid(first.size());
        }
        if (grouped)
            continue;
        QStringList added;
        QStringList ids;
        for (std::size_t k = 0; k < group.size(); ++k) {
            ids << QString::number(group[k]);
            if (k == 0)
                continue;
            for (const QString &rest : std::as_const(own))
                added << QStringLiteral("a=ssrc:%1 %2").arg(group[k]).arg(rest);
        }
        added << QStringLiteral("a=ssrc-group:SIM ") + ids.join(u' ');
        for (qsizetype k = 0; k < added.size(); ++k)
            lines.insert(lastOwn + 1 + k, added[k]);
    }
    return lines.join(eol);
}

} // namespace media::gst
