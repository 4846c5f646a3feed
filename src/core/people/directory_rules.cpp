/*
 * Turns directory data into positions and texts that a view can use directly. Grid and banner
 * functions take pixel sizes; the text functions pick a translation and fill its placeholders.
 * Several build on one another: presenceText uses actualStatus and lastSeenText, bannerPanels
 * expects shares that add up to 1 as bannerSegments gives them, and invitationLine counts what
 * requesterNames kept. The free functions hold no state and get the current time as an argument;
 * DirectoryFilters carries the changing selection.
 */
#include "core/people/directory_rules.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

#include "core/l10n/translations.h"
#include "core/services/people_service.h"

namespace people {

// ---- the card grid

bool isNarrow(int width)
{
    return width < kNarrowBelow;
}

int sidePadding(int width)
{
    return isNarrow(width) ? kNarrowPadding : kWidePadding;
}

int columnsFor(int width)
{
    // n cards need n - 1 gaps, so one gap is added to the room and each card is counted with its
    // own. Two columns start at 780 px: 780 - 56 + 20 = 744, and 744 / 372 = 2; at 779 the
    // division gives 1.
    const int room = width - 2 * sidePadding(width) + kGridGap;
    return std::max(1, room / (kCardWidth + kGridGap));
}

QList<GridRow> gridRows(int count, int columns)
{
    QList<GridRow> rows;
    // A column count of 0 would keep the loop from advancing. Seven people in 3 columns give {0,
    // 3}, {3, 3} and {6, 1}.
    columns = std::max(1, columns);
    for (int first = 0; first < count; first += columns)
        rows.append({first, std::min(columns, count - first)});
    return rows;
}

int equalRowColumnWidth(int width, int gap, int count)
{
    if (count <= 0)
        return 0;
    // Whole pixels only: 1000 px with a gap of 20 and 3 columns gives 960 / 3 = 320; a remainder
    // stays free at the right.
    return std::max(0, (width - (count - 1) * gap) / count);
}

EqualRowGeometry equalHeightRow(int width, int gap, int minHeight, const QList<int> &naturalHeights)
{
    EqualRowGeometry g;
    g.height = minHeight;
    g.columnWidth = equalRowColumnWidth(width, gap, int(naturalHeights.size()));
    for (qsizetype i = 0; i < naturalHeights.size(); ++i) {
        g.height = std::max(g.height, naturalHeights.at(i));
        g.x.append(int(i) * (g.columnWidth + gap));
    }
    return g;
}

PinnedFooterGeometry pinnedFooter(std::optional<int> offered, int bodyHeight, int footerHeight)
{
    PinnedFooterGeometry g;
    g.height = offered ? *offered : bodyHeight + footerHeight;
    // The footer keeps its full height and the body gets the rest. Offered 300 with a body of 280
    // and a footer of 40 puts the footer at 260 and clips the body; unbounded, footerTop equals
    // bodyHeight and nothing is clipped.
    g.footerTop = g.height - footerHeight;
    g.bodyClipped = bodyHeight > g.footerTop;
    return g;
}

// ---- presence

QString actualStatus(const Person &person, const QDateTime &now)
{
    const std::optional<QDateTime> seen = person.lastSeen() ? person.lastSeen()->time() : std::nullopt;
    // Without a last-seen time the reported status is not used. An age of exactly 120000 ms still
    // counts as recent, and so does a time ahead of now, whose age is negative.
    if (!seen || seen->msecsTo(now) > kOnlineForSecs * 1000)
        return QStringLiteral("offline");
    return person.status();
}

QString lastSeenText(const std::optional<QDateTime> &lastSeen, const QDateTime &now)
{
    if (!lastSeen)
        return i18n::tr(QStringLiteral("people_presence_a_while_ago"));
    const qint64 ms = lastSeen->msecsTo(now);
    // Division drops the started unit, so 47 hours make 1 day: "yesterday" means 24 to under 48
    // hours ago, not the previous calendar day. A time ahead of now gets the "recently" text.
    const qint64 hours = ms / (3600LL * 1000);
    const qint64 days = ms / (86400LL * 1000);
    if (hours < 1)
        return i18n::tr(QStringLiteral("people_presence_recently"));
    if (hours < 24)
        return i18n::trArgs(QStringLiteral("people_presence_hours"), {{QStringLiteral("n"), QString::number(hours)}});
    if (days == 1)
        return i18n::tr(QStringLiteral("yesterday")).toLower();
    if (days < 30)
        return i18n::trArgs(QStringLiteral("people_presence_days"), {{QStringLiteral("n"), QString::number(days)}});
    return i18n::tr(QStringLiteral("people_presence_a_while_ago"));
}

QString presenceText(const Person &person, const QDateTime &now)
{
    const QString status = actualStatus(person, now);
    const QString message = person.statusMessage().value_or(QString()).trimmed();
    const QString note = message.isEmpty() ? QString() : QStringLiteral(" · ") + message;
    if (status == QLatin1String("online"))
        return i18n::tr(QStringLiteral("people_online_now")) + note;
    if (status == QLatin1String("away"))
        return i18n::tr(QStringLiteral("people_presence_away")) + note;
    if (status == QLatin1String("busy"))
        return i18n::tr(QStringLiteral("people_presence_dnd")) + note;
    // Reached for "offline" and for a status not named above, even with a recent last-seen time;
    // the status message is left out here.
    const std::optional<QDateTime> seen = person.lastSeen() ? person.lastSeen()->time() : std::nullopt;
    return i18n::trArgs(QStringLiteral("people_presence_last_seen"),
                        {{QStringLiteral("when"), lastSeenText(seen, now)}});
}

// ---- the game banner

QList<BannerSegment> bannerSegments(const QList<Answer> &games)
{
    if (games.isEmpty())
        return {BannerSegment{}};
    QList<Answer> kept = games;
    // Stable, so games of equal weight keep their given order, which also decides which of them
    // make the first three.
    std::stable_sort(kept.begin(), kept.end(), [](const Answer &a, const Answer &b) { return a.weight() > b.weight(); });
    kept = kept.mid(0, kMaxBannerGames);
    double total = 0;
    for (const Answer &a : kept)
        total += double(a.weight());
    QList<BannerSegment> segments;
    double raisedSum = 0;
    for (const Answer &a : kept) {
        // A total of 0 would divide by zero; below 1 the games share evenly instead.
        const double raw = total < 1 ? 1.0 / double(kept.size()) : double(a.weight()) / total;
        const double raised = std::max(raw, kMinShare);
        raisedSum += raised;
        segments.append({a.label(), raised});
    }
    // Raising adds width, so the shares are scaled back to a sum of 1. Weights 90, 8 and 2 are
    // raised to 0.9, 0.14 and 0.14, sum 1.18, and end near 0.76, 0.12 and 0.12.
    for (BannerSegment &s : segments)
        s.share /= raisedSum;
    return segments;
}

double bannerSlant(double height)
{
    // Half the height, because seams are placed by their x at half height: this is the sideways
    // shift from there to the top or bottom edge, about 14 px for a height of 112.
    return std::tan(qDegreesToRadians(kSlantDegrees)) * height / 2;
}

QList<BannerPanel> bannerPanels(const QList<BannerSegment> &segments, double width, double height)
{
    const double s = bannerSlant(height);
    const double c = s * 82.0 / 112.0;
    QList<BannerPanel> panels;
    double before = 0;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const double x = width * before;
        const double w = width * segments.at(i).share;
        before += segments.at(i).share;
        // The outer edges are moved out by s + 2, so even the inner end of their slant stays 2 px
        // outside the banner.
        const double left = i == 0 ? -(s + 2) : x;
        const double right = i == segments.size() - 1 ? width + s + 2 : x + w;
        BannerPanel p;
        // Each box is widened by s on both sides to hold its slants, so neighbours overlap by 2s
        // around a seam. Width 300, height 112 and two equal shares give boxes of about -30 to 164
        // and 136 to 330, with the seam at 150.
        p.left = left - s;
        p.width = right - left + 2 * s;
        p.labelLeft = std::clamp(x + c, 0.0, width);
        p.labelRight = std::clamp(x + c + w, 0.0, width);
        p.seamX = x;
        panels.append(p);
    }
    return panels;
}

// ---- the invitation banner

QStringList requesterNames(const QList<Friend> &requests)
{
    QStringList names;
    for (const Friend &f : requests) {
        if (!f.friendProfile())
            continue;
        const FriendProfile &p = *f.friendProfile();
        const QString display = p.displayName().value_or(QString()).trimmed();
        const QString name = display.isEmpty() ? p.username().trimmed() : display;
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QString invitationLine(const QList<Friend> &requests)
{
    const QStringList names = requesterNames(requests);
    switch (names.size()) {
    case 0:
        return i18n::trArgs(QStringLiteral("people_invites_many"),
                            {{QStringLiteral("a"), QString()},
                             {QStringLiteral("b"), QString()},
                             {QStringLiteral("n"), QString::number(requests.size())}});
    case 1:
        return i18n::trArgs(QStringLiteral("people_invites_one"), {{QStringLiteral("a"), names.at(0)}});
    case 2:
        return i18n::trArgs(QStringLiteral("people_invites_two"),
                            {{QStringLiteral("a"), names.at(0)}, {QStringLiteral("b"), names.at(1)}});
    // n counts the names not written out and leaves nameless requests aside: five requests with
    // one nameless give two names and n = 2.
    default:
        return i18n::trArgs(QStringLiteral("people_invites_many"),
                            {{QStringLiteral("a"), names.at(0)},
                             {QStringLiteral("b"), names.at(1)},
                             {QStringLiteral("n"), QString::number(names.size() - 2)}});
    }
}

// ---- the facet controls

QList<FacetOption> matchingOptions(const QList<FacetOption> &options, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return options;
    QList<FacetOption> out;
    for (const FacetOption &o : options)
        if (o.label.toLower().contains(needle))
            out.append(o);
    return out;
}

QString dropdownFooter(const QString &query, int total, int shown)
{
    // Comes first because shown >= total would hold for a total of 0 as well.
    if (total == 0)
        return i18n::trArgs(QStringLiteral("people_facet_none"), {{QStringLiteral("q"), query.trimmed()}});
    if (shown >= total)
        return i18n::trArgs(QStringLiteral("people_facet_options"), {{QStringLiteral("n"), QString::number(total)}});
    return i18n::trArgs(QStringLiteral("people_facet_narrow"),
                        {{QStringLiteral("shown"), QString::number(shown)}, {QStringLiteral("total"), QString::number(total)}});
}

QString pickerFooter(const QString &query, int results, int shown)
{
    if (results == 0)
        return {};
    // A blank query outranks the counts: the popular text stands even when shown is below results.
    if (query.trimmed().isEmpty())
        return i18n::tr(QStringLiteral("people_picker_popular"));
    if (shown < results)
        return i18n::trArgs(QStringLiteral("people_picker_narrow"), {{QStringLiteral("shown"), QString::number(shown)}});
    return i18n::trArgs(QStringLiteral("people_picker_count"), {{QStringLiteral("n"), QString::number(shown)}});
}

QString facetLabel(Facet facet)
{
    switch (facet) {
    case Facet::lang:
        return i18n::tr(QStringLiteral("people_facet_speaks"));
    case Facet::game:
        return i18n::tr(QStringLiteral("people_facet_plays"));
    case Facet::interest:
        return i18n::tr(QStringLiteral("people_facet_into"));
    }
    return {};
}

QString facetButtonLabel(Facet facet, int picked)
{
    return picked > 0 ? facetLabel(facet) + QStringLiteral(" · ") + QString::number(picked) : facetLabel(facet);
}

// ---- filters

QStringList &DirectoryFilters::of(Facet facet)
{
    return facet == Facet::lang ? langs : facet == Facet::game ? games : interests;
}

const QStringList &DirectoryFilters::of(Facet facet) const
{
    return facet == Facet::lang ? langs : facet == Facet::game ? games : interests;
}

void DirectoryFilters::toggle(Facet facet, const QString &slug)
{
    QStringList &list = of(facet);
    // removeOne answers false when the slug is absent; since a slug is added only then, toggling
    // makes no duplicates.
    if (!list.removeOne(slug))
        list.append(slug);
}

void DirectoryFilters::clear()
{
    query.clear();
    langs.clear();
    games.clear();
    interests.clear();
}

bool DirectoryFilters::any() const
{
    return !query.trimmed().isEmpty() || !langs.isEmpty() || !games.isEmpty() || !interests.isEmpty();
}

} // namespace people
