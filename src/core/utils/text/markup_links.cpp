/*
 * Decides whether a link's label names a different host than its target, and trims sentence
 * punctuation off the end of a bare link. For the first, hosts are collected from the label, by
 * scheme if there are any and otherwise from a label that is an address as a whole, and each is
 * compared with the target through bareHost. The second works on the characters alone and does not
 * parse the address.
 */
#include "core/utils/text/markup_links.h"

#include <QRegularExpression>
#include <QStringList>
#include <QStringView>
#include <QUrl>

#include "core/utils/text/text_basics.h"

namespace markup {
namespace {

QRegularExpression compileLinkPattern(const QString &pattern)
{
    QRegularExpression re(pattern);
    re.optimize();
    return re;
}

// Hosts named by a masked link's label (case-insensitive, both cases spelled out), with the
// ECMAScript matching rules of the message markup's other patterns.
struct LabelPatterns
{
    QRegularExpression labelSchemeUrl = compileLinkPattern(
        QStringLiteral("[hH][tT][tT][pP][sS]?://([^%1/?#:\\]]+)").arg(QString::fromUtf16(text::kSpaceClassBody)));
    QRegularExpression labelBareUrl = compileLinkPattern(
        QStringLiteral("^(?:[a-zA-Z0-9-]+\\.)+[a-zA-Z]{2,}(?::\\d+)?(?:[/?#]%1*)?\\z").arg(text::nonSpaceClass()));
};

const LabelPatterns &labelPatterns()
{
    static const LabelPatterns p;
    return p;
}

// Every non-overlapping match of `re` in `line` (valid UTF-16), left to right.
template <typename Fn> void eachLinkMatch(const QRegularExpression &re, const QString &line, Fn &&fn)
{
    // The validity check of the subject is switched off, so `line` must already be valid UTF-16;
    // maskedLabelMisleads passes it through withValidUtf16 first.
    auto it =
        re.globalMatch(line, 0, QRegularExpression::NormalMatch, QRegularExpression::DontCheckSubjectStringMatchOption);
    while (it.hasNext())
        fn(it.next());
}

QString bareHost(const QString &host)
{
    QString h = host.toLower();
    if (h.startsWith(QLatin1String("www.")))
        h.remove(0, 4);
    return h;
}

} // namespace

bool maskedLabelMisleads(const QString &label, const QString &target)
{
    const QUrl url(target);
    const QString targetHost = url.isValid() ? url.host(QUrl::FullyDecoded) : QString();
    // With no host to compare against, the link counts as misleading whatever its label says.
    if (targetHost.isEmpty())
        return true;
    const QString targetBare = bareHost(targetHost);

    const LabelPatterns &p = labelPatterns();
    const QString checked = text::withValidUtf16(label);
    QStringList named;
    eachLinkMatch(p.labelSchemeUrl, checked, [&](const QRegularExpressionMatch &m) { named.append(m.captured(1)); });
    if (named.isEmpty()) {
        const QString trimmedLabel = text::trimmed(checked);
        if (p.labelBareUrl.match(trimmedLabel).hasMatch()) {
            // The host ends at the earliest of these characters: in a label of the form
            // host:80/path the colon comes first, so port and path are both dropped.
            qsizetype cut = trimmedLabel.size();
            for (QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#'), QLatin1Char(':')}) {
                const qsizetype at = trimmedLabel.indexOf(stop);
                if (at >= 0)
                    cut = qMin(cut, at);
            }
            named.append(trimmedLabel.left(cut));
        }
    }
    // One differing host is enough, even when another one in the label matches the target.
    for (const QString &host : std::as_const(named))
        if (bareHost(host) != targetBare)
            return true;
    return false;
}

QString urlWithoutTrailingPunctuation(const QString &link)
{
    // Counts of each closer and its opener in the kept text, updated as characters are dropped.
    static constexpr char16_t kPairs[] = u"()[]{}";
    qsizetype counts[6] = {};
    const auto slotOf = [](char16_t c) -> int {
        for (int i = 0; i < 6; ++i)
            if (kPairs[i] == c)
                return i;
        return -1;
    };
    for (QChar c : link)
        if (const int slot = slotOf(c.unicode()); slot >= 0)
            ++counts[slot];
    qsizetype end = link.size();
    // Each round drops one character or stops. For "x(a))." the full stop goes, then one ")"
    // because 2 closers exceed 1 opener; the next ")" is balanced, which leaves "x(a)".
    while (end > 0) {
        const char16_t c = link.at(end - 1).unicode();
        if (QStringView(u".,;:!?").contains(QChar(c))) {
            --end;
            continue;
        }
        // Closers sit at odd slots, each after its opener.
        if (const int slot = slotOf(c); slot % 2 == 1 && counts[slot] > counts[slot - 1]) {
            --counts[slot];
            --end;
            continue;
        }
        break;
    }
    return end == 0 ? link : link.left(end);
}

} // namespace markup
