#pragma once
// The people directory's rules without widgets: the card grid's geometry, the two layout rules its
// cards are built from (rows of equal height, a body with a footer pinned to the bottom), the
// presence line of a card, the game banner's panels, the invitation banner's line, and the
// texts of the facet drop-down and the catalogue picker.
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/models/friend.h"
#include "core/models/person.h"

struct FacetOption;

namespace people {

// ---- the card grid
inline constexpr int kNarrowBelow = 640;     // px of width
inline constexpr int kNarrowPadding = 12;    // px at each side
inline constexpr int kWidePadding = 28;      // px at each side
inline constexpr int kCardWidth = 352;       // px a card needs at least
inline constexpr int kGridGap = 20;          // px between cards and between rows
inline constexpr int kRowMinHeight = 336;    // px

bool isNarrow(int width);
int sidePadding(int width);
// Cards per row for a grid `width` wide: never below one.
int columnsFor(int width);
// How `count` people fall into rows of `columns`: the index of each row's first person and the
// number of cells of the row (a short last row is filled with empty cells).
struct GridRow
{
    int first = 0;
    int people = 0;
};
QList<GridRow> gridRows(int count, int columns);

// ---- a row whose children share the tallest one's height
struct EqualRowGeometry
{
    int columnWidth = 0;
    QList<int> x;   // each child's left edge
    int height = 0; // the row's height
};
// `naturalHeights` are the children's heights at the column width.
EqualRowGeometry equalHeightRow(int width, int gap, int minHeight, const QList<int> &naturalHeights);
// The column width alone (0 when the gaps take all the room).
int equalRowColumnWidth(int width, int gap, int count);

// ---- a body with a footer kept at the bottom
struct PinnedFooterGeometry
{
    int height = 0;     // the box
    int footerTop = 0;  // where the footer starts
    bool bodyClipped = false;
};
// `offered` none: unbounded, the box is as high as body and footer.
PinnedFooterGeometry pinnedFooter(std::optional<int> offered, int bodyHeight, int footerHeight);

// ---- the presence line of a card
inline constexpr qint64 kOnlineForSecs = 120;
// "online", "away", "busy" or "offline": the reported status while the last-seen time is at most
// 120 s old.
QString actualStatus(const Person &person, const QDateTime &now);
// "Last seen …": recently, hours, yesterday, days, a while ago.
QString lastSeenText(const std::optional<QDateTime> &lastSeen, const QDateTime &now);
// The whole presence line: status with the trimmed status message, or the last-seen text.
QString presenceText(const Person &person, const QDateTime &now);

// ---- the game banner's panels
inline constexpr int kMaxBannerGames = 3;
inline constexpr double kMinShare = 0.14;
struct BannerSegment
{
    QString label;   // empty for the one panel of a person without games
    double share = 1;
};
// The heaviest three games, each share raised to at least 0.14, shares adding up to 1; one
// unlabelled panel for no games.
QList<BannerSegment> bannerSegments(const QList<Answer> &games);
struct BannerPanel
{
    double left = 0;  // the panel's box
    double width = 0;
    double labelLeft = 0; // the label box, in banner coordinates
    double labelRight = 0;
    double seamX = 0; // x at half height of the panel's left seam (none for the first)
};
inline constexpr double kSlantDegrees = 14;
double bannerSlant(double height);
QList<BannerPanel> bannerPanels(const QList<BannerSegment> &segments, double width, double height);

// ---- the invitation banner
// The names of the requesters (display name, else username; nameless requests left out).
QStringList requesterNames(const QList<Friend> &requests);
// The first line of the banner for these requests.
QString invitationLine(const QList<Friend> &requests);

// ---- the facet drop-down and the catalogue picker
inline constexpr int kMaxShownRows = 40;
// The options whose label holds the trimmed query, case ignored, in their order.
QList<FacetOption> matchingOptions(const QList<FacetOption> &options, const QString &query);
// The footer under the drop-down's list.
QString dropdownFooter(const QString &query, int total, int shown);
// The footer under the picker's list (empty when there are no results).
QString pickerFooter(const QString &query, int results, int shown);
// "Speaks", "Plays", "Into".
QString facetLabel(Facet facet);
// The filter button's text: the facet label, with " · n" when values are picked.
QString facetButtonLabel(Facet facet, int picked);

// ---- the directory's query state
struct DirectoryFilters
{
    QString query;
    QStringList langs;
    QStringList games;
    QStringList interests;

    QStringList &of(Facet facet);
    const QStringList &of(Facet facet) const;
    // Removes the slug when picked, else appends it.
    void toggle(Facet facet, const QString &slug);
    void clear();
    // A trimmed search text or a picked value.
    bool any() const;
};

} // namespace people
