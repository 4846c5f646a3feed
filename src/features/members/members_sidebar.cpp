/*
 * Draws a server's member list and turns clicks on its rows into profile cards, menus and
 * moderation actions. A member store and a viewer filter enter through setMembers, rebuild makes a
 * row index from them together with supporter levels and the pet, and the model hands its rows to
 * the delegate, which measures and paints them. Input comes back as a row number, is resolved to a
 * user id, and is looked up again in the store before anything acts on it. Actions run as
 * coroutines that touch the pane after a wait only once a QPointer shows it still exists. A change
 * is reported through the onChanged callback.
 */
#include "features/members/members_sidebar.h"

#include <cmath>

#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/members/member_menu.h"
#include "core/members/members_pane_state.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_states.h"
#include "core/pets/pet_voice.h"
#include "core/server_settings/roles_state.h"
#include "core/server_settings/server_scope.h"
#include "core/services/community/bot_service.h"
#include "core/services/community/member_service.h"
#include "core/services/community/moderation_service.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/sparks/supporter_levels.h"
#include "core/theme/app_colors.h"
#include "core/utils/permissions/permissions.h"
#include "features/home/account_pane.h"
#include "features/members/members_model.h"
#include "features/pets/pet_member_section.h"
#include "features/profiles/profile_card.h"
#include "features/server_settings/moderation_dialogs.h"
#include "features/server_settings/role_assign_dialog.h"
#include "kit/controls/avatar/avatar_painter.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/painted_list/painted_list_model.h"
#include "kit/controls/painted_list/painted_row_delegate.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/cosmetics/banner_painter.h"
#include "kit/theme/app_theme.h"

namespace members {

namespace {

constexpr qreal kAvatarRadius = 16; // px
constexpr int kSide = 12;           // px

constexpr int kAvatarGap = 10;        // px between the avatar and the text
constexpr int kRowPad = 7;            // px above and below a member's text
constexpr int kChipHeight = 18;       // px
constexpr int kLevelChipPx = 18;      // the supporter level chip, square
constexpr int kChipGap = 4;           // px between chips and between chip lines
constexpr int kChipPad = 6;           // px inside a chip, each side
constexpr int kHeightCacheMax = 4096; // heights kept per row shape and width
constexpr double kBannerStrength = 0.45; // the worn banner behind a member row

// Row heights and painted text both take their fonts from this function and the two below. A font
// changed in only one of the two places would make the measured height differ from what is drawn.
QFont nameFont()
{
    return TextStyleSpec{14, 600}.font();
}
QFont lineFont()
{
    return TextStyleSpec{12, 500}.font();
}
QFont chipFont()
{
    return TextStyleSpec{11, 600}.font();
}

// The width a chip's name takes, rounded up: the whole-pixel advance can fall short of the
// drawn text by a fraction, which the elision would then take for a name too long.
int chipTextWidth(const QString &name)
{
    return int(std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(name)));
}

// What a chip of `box` shows: the whole name when its box holds it, else the name elided.
QString chipText(const QString &name, const QRect &box)
{
    // The same rounded-up width sizes the box in chipBoxes and is compared here, so an uncapped
    // name fits exactly. A name 60.3 px wide counts as 61, its box is 61 + 12 = 73, and the room
    // here is 73 - 12 = 61. Only a chip capped at the column's width is elided.
    const int room = box.width() - 2 * kChipPad;
    return chipTextWidth(name) <= room ? name : QFontMetrics(chipFont()).elidedText(name, Qt::ElideRight, room);
}

// The chips' boxes, wrapped to `width`, from (0, 0) in reading order.
QList<QRect> chipBoxes(const QList<member_rows::RoleChip> &chips, int width, bool rtl)
{
    // Gives one box per chip, in the same order, so callers can pair both lists by index. In a
    // column of 214 px, chips 100, 90 and 60 px wide go to x = 0, then 104 (ending at 194), then
    // to a second line at y = 22, because 198 + 60 passes 214.
    QList<QRect> boxes;
    int x = 0;
    int y = 0;
    for (const member_rows::RoleChip &chip : chips) {
        const int w = std::min(width, chipTextWidth(chip.name) + 2 * kChipPad);
        // The x > 0 test keeps a chip that fills the whole width on the line it starts, instead of
        // leaving an empty line above it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kChipHeight + kChipGap;
        }
        // Right to left mirrors only the horizontal position: with a width of 214 the first 100 px
        // chip starts at 214 - 0 - 100 = 114. Widths and line breaks are the same in both
        // directions.
        boxes << QRect(rtl ? width - x - w : x, y, w, kChipHeight);
        x += w + kChipGap;
    }
    return boxes;
}

// The text lines under the name: the status message, then the game.
QStringList subLines(const member_rows::Row &row)
{
    QStringList lines;
    if (!row.statusMessage.isEmpty())
        lines << row.statusMessage;
    // The game has to stay last, since paintRow recognises it by its place at the end of the list.
    if (!row.activity.isEmpty())
        lines << i18n::tr(QStringLiteral("activity_playing")) + QLatin1Char(' ') + row.activity;
    return lines;
}

// What is left for text beside the avatar: a 280 px row gives 280 - 24 - 32 - 10 = 214. The floor
// of 40 keeps the width positive in a very narrow pane, where chipBoxes would otherwise get zero
// or less.
int textColumnWidth(int rowWidth)
{
    return std::max(40, rowWidth - 2 * kSide - int(2 * kAvatarRadius) - kAvatarGap);
}

// Adds up the same parts that paintRow lays out, so spacing changed in one must change in the
// other. If the name font were 20 px high and the line font 16, a bare name would need 20 + 14 =
// 34 and get the minimum of 48, while one status line would make it 20 + 18 + 14 = 52.
int memberHeight(const member_rows::Row &row, int rowWidth)
{
    int h = QFontMetrics(nameFont()).height();
    h += int(subLines(row).size()) * (QFontMetrics(lineFont()).height() + 2);
    if (!row.chips.isEmpty()) {
        const QList<QRect> boxes = chipBoxes(row.chips, textColumnWidth(rowWidth), false);
        // QRect::bottom() is the last pixel inside the box, so adding 1 gives the height. Two chip
        // lines end at bottom 39, which makes 40 px, plus 4 px of space above them. The direction
        // passed as false does not matter here, as mirroring leaves the vertical positions alone.
        h += 4 + boxes.last().bottom() + 1;
    }
    return std::max(MembersSidebar::kMemberHeight, h + 2 * kRowPad);
}

} // namespace

// Measures and paints the rows of one MembersSidebar. It is a friend of the pane and reads the
// model, session and view directly, and it also advances the pane's measured and painted counters.
class MemberRowDelegate : public painted_list::RowDelegate
{
public:
    MemberRowDelegate(MembersSidebar &pane, const painted_list::RowView &view) : RowDelegate(view, &pane), m_pane(pane)
    {}

protected:
    int rowHeight(int i) const override
    {
        // Shape 0 stands for a heading, so headings and pet rows return fixed heights before the
        // cache is consulted and are not counted as measured.
        const size_t shape = m_pane.m_model->shapeAt(i);
        if (shape == 0)
            return MembersSidebar::kHeadingHeight;
        if (m_pane.m_model->list().isPetRow(i))
            return kPetMemberRowHeight;
        // Measured once per shape (text lines, chip names) and width: thousands of members share
        // a handful of shapes, so a new list costs a look-up per row and builds no row.
        const int width = m_pane.m_view->viewport()->width();
        // The width belongs in the key because chips wrap differently as the pane is resized.
        // Heights for an earlier width stay in the cache and are found again when that width
        // returns.
        const auto key = std::make_pair(shape, width);
        if (const auto it = m_heights.constFind(key); it != m_heights.constEnd())
            return *it;
        // A full cache is emptied as a whole rather than trimmed. That costs only new
        // measurements, since a height can be worked out again from its row and width.
        if (m_heights.size() >= kHeightCacheMax)
            m_heights.clear();
        ++m_pane.m_measured;
        return *m_heights.insert(key, memberHeight(m_pane.m_model->rowAt(i), width));
    }

    void paintRow(QPainter &p, const painted_list::RowPaint &paint) const override
    {
        const member_rows::Row &r = m_pane.m_model->rowAt(paint.row);
        ++m_pane.m_painted;
        QRect room = paint.rect.adjusted(kSide, 0, -kSide, 0);
        if (r.kind == member_rows::Row::Kind::heading) {
            p.setFont(TextStyleSpec{11, 800}.font());
            p.setPen(AppColors::textSecondary());
            p.drawText(room.adjusted(0, 8, 0, 0), Qt::AlignBottom | Qt::AlignLeading, headingText(r));
            return;
        }
        if (r.kind == member_rows::Row::Kind::pet) {
            // Without a session the pet row still takes up its height but stays blank, because the
            // pet hooks are reached through the session.
            if (m_pane.m_session)
                paintPetMemberRow(p, paint.rect, r.pet, m_pane.m_session->app().ui().pets(), paint.rtl, paint.hovered);
            return;
        }
        if (m_pane.m_session)
            if (const cosmetics::BannerItem *banner =
                    cosmetics::bannerById(m_pane.m_session->cosmetics().bannerOf(r.userId)))
                cosmetics::paintBannerBackdrop(p, paint.rect.adjusted(6, 1, -6, -1), *banner, kBannerStrength, false,
                                               paint.rtl, 8);
        if (paint.hovered) {
            QColor wash = AppColors::primary();
            wash.setAlphaF(0.05f);
            p.setPen(Qt::NoPen);
            p.setBrush(wash);
            p.drawRoundedRect(paint.rect.adjusted(6, 1, -6, -1), 8, 8);
        }
        // Offline members get a half-transparent avatar with no status set on it, and a secondary
        // text colour that takes precedence over their role colour.
        const bool offline = r.status == QLatin1String("offline");
        const int side = int(2 * kAvatarRadius);
        // The avatar is cut from the start of the room, which is the right side in right-to-left
        // layouts. The gap of 10 has to equal kAvatarGap, which textColumnWidth subtracts, or
        // chips would wrap to a different width than the text beside the avatar has.
        const QRect avatarBox = takeStart(room, side, paint.rtl, 10);
        const QRectF box(avatarBox.left(), paint.rect.center().y() - kAvatarRadius, side, side);
        UserAvatarSpec spec;
        spec.name = r.name;
        spec.userId = r.userId;
        spec.radius = kAvatarRadius;
        if (!offline)
            spec.status = r.status;
        p.setOpacity(offline ? 0.5 : 1.0);
        avatar::paint(&p, box, spec, avatar::Frame{});
        // Full opacity is restored at once, so only the avatar is faded and the text keeps its own
        // colour.
        p.setOpacity(1.0);
        QColor nameColor = AppColors::isLight() ? QColor(0xFF1E1F22) : QColor(Qt::white);
        if (offline)
            nameColor = AppColors::textSecondary();
        else if (!r.roleColor.isEmpty())
            nameColor = AppColors::roleText(member_menu::parseColor(r.roleColor, AppColors::textSecondary()));
        const QFontMetrics metrics(nameFont());
        const QFontMetrics small(lineFont());
        const QStringList lines = subLines(r);
        const int column = textColumnWidth(paint.rect.width());
        const QList<QRect> chips = chipBoxes(r.chips, column, paint.rtl);
        // The block of name, lines and chips is centred on the row as one unit, which is why its
        // height is needed before the first line is drawn.
        const int contentHeight = metrics.height() + int(lines.size()) * (small.height() + 2) +
                                  (chips.isEmpty() ? 0 : 4 + chips.last().bottom() + 1);
        const int top = paint.rect.center().y() - contentHeight / 2;
        const Qt::Alignment align = Qt::AlignVCenter | (paint.rtl ? Qt::AlignRight : Qt::AlignLeft);
        QRect nameBox(room.left(), top, room.width(), metrics.height());
        QString name = r.name;
        if (r.isOwner)
            name += QStringLiteral(" \u2605");
        if (const std::optional<SparksLevel> level = m_pane.levelLook(r.supporterLevel)) {
            // The level chip at the end of the name line: the level's icon on a wash of its colour.
            const QRect chip = takeEnd(nameBox, kLevelChipPx, paint.rtl, 4);
            QColor wash = level->color;
            wash.setAlphaF(0.22f);
            p.setPen(Qt::NoPen);
            p.setBrush(wash);
            p.drawRoundedRect(QRectF(chip).adjusted(0, 0.5, 0, -0.5), kLevelChipPx / 2.0, kLevelChipPx / 2.0);
            glyph::paintIconOrSpark(&p, chip, glyphs::levelIcon(level->icon), kLevelChipPx - 4, level->color);
        }
        p.setFont(nameFont());
        p.setPen(nameColor);
        p.drawText(nameBox, align, metrics.elidedText(name, Qt::ElideRight, nameBox.width()));
        // bottom() is one pixel short of the box's end, so adding 3 leaves the 2 px gap that
        // contentHeight counts for each line. Before the chips another 2 px are added, which
        // together make the 4 px counted there.
        int y = nameBox.bottom() + 3;
        p.setFont(lineFont());
        for (int i = 0; i < lines.size(); ++i) {
            const bool game = !r.activity.isEmpty() && i == lines.size() - 1;
            p.setPen(game ? QColor(0xFF43B581) : AppColors::textSecondary());
            const QRect line(room.left(), y, room.width(), small.height());
            p.drawText(line, align, small.elidedText(lines.at(i), Qt::ElideRight, line.width()));
            y += small.height() + 2;
        }
        if (!chips.isEmpty()) {
            y += 2;
            // The boxes start at (0, 0), so they are shifted to the column's left edge. In
            // right-to-left layouts that edge is found from the right: with room.right() at 225
            // and a column of 214 it is 225 - 214 + 1 = 12.
            const int originX = paint.rtl ? room.right() - column + 1 : room.left();
            p.setFont(chipFont());
            for (int i = 0; i < chips.size(); ++i) {
                const member_rows::RoleChip &chip = r.chips.at(i);
                const QRect box = chips.at(i).translated(originX, y);
                // A role whose colour is empty or only spaces uses the guest badge colours. The
                // parsed base, with its fallback, is used only for roles that name a colour.
                const bool coloured = !chip.color.trimmed().isEmpty();
                const QColor base = member_menu::parseColor(chip.color, AppColors::textSecondary());
                p.setPen(Qt::NoPen);
                p.setBrush(coloured ? AppColors::roleFill(base) : AppColors::guestBadgeFill());
                p.drawRoundedRect(box, kChipHeight / 2.0, kChipHeight / 2.0);
                p.setPen(coloured ? AppColors::roleText(base) : AppColors::guestBadgeText());
                p.drawText(box.adjusted(kChipPad, 0, -kChipPad, 0), Qt::AlignCenter, chipText(chip.name, box));
            }
        }
    }

private:
    MembersSidebar &m_pane;
    // Heights by row shape and viewport width. It is mutable because rowHeight is const yet fills
    // the cache as it goes.
    mutable QHash<std::pair<size_t, int>, int> m_heights;
};

// The title and model are created before the body runs, since the view is given the model and the
// closing retitle reads both. The list stays empty until setMembers or follow supplies members.
MembersSidebar::MembersSidebar(SessionContext &session, MembersPaneInputs inputs, QWidget *parent)
    : QWidget(parent), m_session(&session), m_in(std::move(inputs)),
      m_title(new KitText({}, TextStyleSpec{12, 800}, [] { return AppColors::textSecondary(); })),
      m_model(new MembersModel(this))
{
    setObjectName(QStringLiteral("member-list"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    m_title->setObjectName(QStringLiteral("members-title"));
    m_title->setContentsMargins(kSide, 0, kSide, 0);
    column->addWidget(m_title);
    m_view = new painted_list::RowView(*this, QStringLiteral("members-rows"), this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new MemberRowDelegate(*this, *m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setResizeMode(QListView::Adjust);
    m_view->holdOpensMenu(session.app().timers());
    column->addWidget(m_view, 1);
    // Banners arrive with profiles and "banners_changed": the rows repaint once per batch.
    session.cosmetics().bannerChanges().listen(this, [this](const quint64 &) { m_view->viewport()->update(); });
    // New levels re-sign the rows they move, so only those repaint.
    session.supporterLevels().changes().listen(this, [this](const qint64 &) { rebuild(); });
    // A give to the shown server made its levels stale: they are read again at once, so the
    // giver's chip follows the give.
    session.supporterLevels().forgotten().listen(this, [this](const QString &serverId) {
        if (m_session && serverId == m_in.target.serverId)
            async::detach(this, m_session->supporterLevels().ensure(serverId), "supporter levels after a give");
    });
    // The server's pet: a row of its own while it has one that is not hidden.
    if (!m_in.target.serverId.isEmpty()) {
        m_petWatch = session.pets().watch(m_in.target.serverId);
        m_petWatch->state().watch(this, [this](const PetLoad &load) {
            std::optional<member_rows::PetRow> pet = pet_member::rowOf(load.view);
            // A load that leaves the row as it was, including no pet before and after, stops here
            // and does not rebuild the whole index.
            if (pet == m_pet)
                return;
            m_pet = std::move(pet);
            rebuild();
        });
    }
    retitle();
}

MembersSidebar::~MembersSidebar() = default;

void MembersSidebar::setMembers(QList<Member> members, member_rows::ViewerFilter viewers)
{
    // With a session, the member service is asked for the store belonging to this list. Once the
    // session is gone, a store is made directly from the list.
    setMembers(m_session ? m_session->members().storeOf(members) : std::make_shared<const MemberStore>(members),
               std::move(viewers));
}

void MembersSidebar::setMembers(std::shared_ptr<const MemberStore> store, member_rows::ViewerFilter viewers)
{
    m_store = std::move(store);
    m_viewers = std::move(viewers);
    rebuild();
}

// Nothing is rebuilt or repainted, because the bits are read at the moment a menu, a profile card
// or a ban dialog is opened. A menu that is already open keeps its entries.
void MembersSidebar::setPermissions(qint64 bits)
{
    m_in.permissions = bits;
}

void MembersSidebar::follow(MembersPaneState *state)
{
    m_state = state;
    // Reparenting hands ownership to the pane, so the state is destroyed with it. The direct
    // setMembers call below shows what the state already holds, since the connection reports only
    // later changes.
    state->setParent(this);
    connect(state, &MembersPaneState::changed, this, [this] { setMembers(m_state->members(), m_state->viewers()); });
    setMembers(state->members(), state->viewers());
}

// Every change of members, filter, levels or pet goes through here. A complete new index is
// prepared first and then given to the model in one step, and the title follows last because its
// count is read from the model. Once the session is gone, the rows stay as they were.
void MembersSidebar::rebuild()
{
    if (!m_session)
        return;
    auto index = std::make_unique<member_rows::Index>(m_store, m_viewers, m_session->app().clock().now(),
                                                      m_session->app().tokens().currentUserId());
    if (!m_in.target.serverId.isEmpty()) {
        const SupporterLevels &levels = m_session->supporterLevels();
        index->setLevelOf([&levels, serverId = m_in.target.serverId](const QString &userId) {
            // A member whose level is not known counts as level 0, for which levelLook returns no
            // look.
            return levels.levelOf(serverId, userId).value_or(0);
        });
        // The levels are asked for on each rebuild. When they change, the changes() listener set
        // up in the constructor rebuilds the rows with them.
        m_session->supporterLevels().ensure(m_in.target.serverId);
    }
    index->setPet(m_pet);
    m_model->update(std::move(index));
    retitle();
}

// Returns nothing for levels below 1, without a session, or when the ladder has no such step:
// level 3 on a ladder of levels 1 and 2 draws no chip. The ladder is read anew on each call, so
// the look follows the current levels.
std::optional<SparksLevel> MembersSidebar::levelLook(int level) const
{
    if (level < 1 || !m_session)
        return std::nullopt;
    const QList<SparksLevel> ladder = sparks::levelsFrom(m_session->supporterLevels().levelsOf(m_in.target.serverId));
    for (const SparksLevel &l : ladder)
        if (l.level == level)
            return l;
    return std::nullopt;
}

void MembersSidebar::retitle()
{
    m_title->setText(i18n::tr(QStringLiteral("members")).toUpper() + QStringLiteral(" \u00b7 ") +
                     QString::number(m_model->list().shown()));
}

// Searches the rows from the top and returns -1 when no pet is listed.
int MembersSidebar::petRow() const
{
    for (int i = 0; i < m_model->rowCount(); ++i)
        if (m_model->list().isPetRow(i))
            return i;
    return -1;
}

member_rows::Rows MembersSidebar::rows() const
{
    member_rows::Rows out;
    out.shown = m_model->list().shown();
    for (int i = 0; i < m_model->rowCount(); ++i)
        out.rows << m_model->rowAt(i);
    return out;
}

QStringList MembersSidebar::chipTexts(const QString &userId) const
{
    QStringList shown;
    // Uses the same column width and elision as painting, so the texts match those on screen. Only
    // the widths of the boxes matter here, so the direction can be fixed at false.
    const int column = textColumnWidth(m_view->viewport()->width());
    for (int i = 0; i < m_model->rowCount(); ++i) {
        const member_rows::Row &row = m_model->rowAt(i);
        if (row.kind == member_rows::Row::Kind::heading || row.userId != userId)
            continue;
        const QList<QRect> boxes = chipBoxes(row.chips, column, false);
        for (int c = 0; c < row.chips.size(); ++c)
            shown << chipText(row.chips.at(c).name, boxes.at(c));
    }
    return shown;
}

int MembersSidebar::lastRepainted() const
{
    return m_model->lastChangedCount();
}

// A linear search over the whole store, including members the viewer filter leaves out. The
// pointer leads into m_store, so it must not be kept across a setMembers call or a wait.
const Member *MembersSidebar::memberOf(const QString &userId) const
{
    for (const Member &m : m_store->members())
        if (m.userId() == userId)
            return &m;
    return nullptr;
}

QStringList MembersSidebar::menuEntries(const QString &userId) const
{
    const Member *member = memberOf(userId);
    if (!member || !m_session)
        return {};
    // Stays false for a member who is in the store but not among the shown entries. Entry numbers
    // and row numbers differ because headings and the pet take rows as well, hence rowOfEntry.
    bool canAct = false;
    const member_rows::Index &index = m_model->list();
    for (int e = 0; e < index.shown(); ++e)
        if (index.entries().at(e).member->userId() == userId)
            canAct = m_model->rowAt(index.rowOfEntry(e)).canAct;
    const member_menu::RowFacts facts =
        member_menu::factsOf(*member, m_session->app().tokens().currentUserId(), m_session->app().clock().nowMs());
    const QStringList entries = member_menu::entries(facts, member_menu::flagsOf(m_in.permissions, canAct));
    // A single entry does not open a menu, so the list is returned empty and rowMenuRequested
    // stops there.
    return entries.size() == 1 ? QStringList{} : entries;
}

QString MembersSidebar::accessibleIdOfRow(int row) const
{
    return m_model->data(m_model->index(row), Qt::AccessibleTextRole).toString();
}

bool MembersSidebar::rowFocusable(int row) const
{
    return m_model->rowAt(row).kind != member_rows::Row::Kind::heading;
}

// The pet's row opens its card, a member's row opens the profile, and a heading does nothing. The
// member is looked up by id, so a row whose member is no longer in the store is ignored.
void MembersSidebar::rowClicked(int row, int, const QPoint &)
{
    const member_rows::Row &r = m_model->rowAt(row);
    if (r.kind == member_rows::Row::Kind::pet) {
        if (m_session)
            showPetCard(petHooks(m_session->app()), m_view, m_in.target.serverId);
        return;
    }
    if (r.kind != member_rows::Row::Kind::member)
        return;
    if (const Member *member = memberOf(r.userId))
        openProfile(*member);
}

void MembersSidebar::rowMenuRequested(int row, const QPoint &globalPos)
{
    const member_rows::Row &r = m_model->rowAt(row);
    if (r.kind != member_rows::Row::Kind::member)
        return;
    const QStringList entries = menuEntries(r.userId);
    if (entries.isEmpty())
        return;
    // Closing the earlier menu also deletes it through WA_DeleteOnClose, and the QPointer m_menu
    // then clears itself. The pane thus has at most one member menu open.
    if (m_menu)
        m_menu->close();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("member-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QString group;
    for (const QString &entry : entries) {
        // A divider before every group after the first; kick and ban are one group.
        const QString thisGroup = entry == QLatin1String("ban") ? QStringLiteral("kick") : entry;
        // For profile, nickname, kick and ban, dividers go before nickname and before kick. Ban
        // maps to the group "kick", equals the previous group and gets none.
        if (!group.isEmpty() && thisGroup != group)
            menu->addSeparator();
        group = thisGroup;
        QAction *action = menu->addAction(i18n::tr(member_menu::labelKey(entry)));
        action->setObjectName(QStringLiteral("member-menu-") + entry);
        action->setData(entry);
        const QString id = r.userId;
        // popup returns at once, so the choice arrives later through this signal. The id and entry
        // are captured by value, and run looks the member up again at that time.
        connect(action, &QAction::triggered, this, [this, id, entry] { run(id, entry); });
    }
    m_menu = menu;
    menu->popup(globalPos);
}

void MembersSidebar::run(const QString &userId, const QString &entry)
{
    const Member *found = memberOf(userId);
    if (!found)
        return;
    // A copy is taken because memberOf points into a store that a new list can replace. The tasks
    // also take their member by value, which keeps it in the coroutine's own frame while a dialog
    // is open. An entry name that matches no branch does nothing.
    const Member member = *found;
    if (entry == QLatin1String("profile"))
        openProfile(member);
    else if (entry == QLatin1String("nickname"))
        async::detach(this, nicknameTask(member), "changing a member's nickname");
    else if (entry == QLatin1String("roles"))
        async::detach(this, rolesTask(member), "managing a member's roles");
    else if (entry == QLatin1String("timeout"))
        async::detach(this, timeoutTask(member), "timing a member out");
    else if (entry == QLatin1String("kick"))
        async::detach(this, kickTask(member), "kicking a member");
    else if (entry == QLatin1String("ban"))
        async::detach(this, banTask(member), "banning a member");
    else if (entry == QLatin1String("remove_bot"))
        async::detach(this, removeBotTask(member), "removing a bot");
    else if (entry == QLatin1String("end_own_timeout"))
        async::detach(this, endOwnTimeoutTask(member), "ending the own timeout");
}

void MembersSidebar::openProfile(const Member &member)
{
    if (!m_session)
        return;
    profiles::ProfileCardInputs in;
    in.userId = member.userId();
    in.profile = member.profile() ? member.profile()->toJson() : Json::object();
    in.hatId = member.wornHat();
    in.isBot = member.isBot();
    // Either of the two permission bits is enough.
    in.canManageBots = (m_in.permissions & (permissions::kAdministrator | permissions::kManageServer)) != 0;
    in.inCommunity = true;
    // The card may call back after the pane is gone, so the callback holds a QPointer and does
    // nothing in that case.
    const QPointer<MembersSidebar> self(this);
    in.community = profiles::ProfileCommunity{m_in.target, m_in.permissions, m_store->members(), [self] {
                                                  if (self)
                                                      self->changed();
                                              }};
    profiles::showUserProfile(this, *m_session, std::move(in));
}

void MembersSidebar::note(const QString &key)
{
    if (ToastMessenger *toasts = ToastMessenger::install(window()))
        toasts->show(Toast{i18n::tr(key)});
}

void MembersSidebar::changed()
{
    if (m_in.onChanged)
        m_in.onChanged();
}

namespace {
// Picks the first name that is not empty: the display name, then the username, then the translated
// word for a user when there is no usable profile.
QString shownName(const Member &member)
{
    if (member.profile()) {
        if (const auto &display = member.profile()->displayName(); display && !display->isEmpty())
            return *display;
        if (!member.profile()->username().isEmpty())
            return member.profile()->username();
    }
    return i18n::tr(QStringLiteral("user"));
}
} // namespace

QCoro::Task<> MembersSidebar::nicknameTask(Member member)
{
    // What is needed after the dialog is copied before the first wait, because the pane may be
    // destroyed while the dialog is open. The request is then sent from these copies, without
    // reading the pane's members.
    QPointer<MembersSidebar> self(this);
    const QPointer<SessionContext> session = m_session;
    const CommunityTarget target = m_in.target;
    const std::function<void()> onChanged = m_in.onChanged;
    auto asking = server_settings::askNickname(member.nickname().value_or(QString()), this);
    const std::optional<QString> chosen = co_await std::move(asking);
    // Only a missing answer or a lost session ends the task. An empty string is still an answer
    // and goes on to updateNickname.
    if (!chosen || !session)
        co_return;
    auto sending = session->moderation().updateNickname(target, member.userId(), *chosen);
    const bool ok = co_await std::move(sending);
    // The callback runs whether or not the request succeeded. It may lead to the pane being
    // replaced, so self is tested after it and not before.
    if (onChanged)
        onChanged();
    if (self && !ok)
        note(QStringLiteral("action_failed"));
}

QCoro::Task<> MembersSidebar::rolesTask(Member member)
{
    if (!m_session)
        co_return;
    // The ids of the roles held now are collected for the dialog.
    QSet<QString> held;
    for (const Role &r : member.roles())
        held.insert(r.id());
    server_settings::ServerScope &scope = m_session->serverScopes().scopeFor(m_in.target, m_in.ownerId);
    // The dialog lists the scope's roles: loaded here when the scope has none yet.
    if (!scope.rolesState().roles())
        async::detach(&scope, scope.rolesState().load(), "roles for the member dialog");
    auto *dialog = new server_settings::RoleAssignDialog(*m_session, scope, member.userId(), held, this);
    QPointer<MembersSidebar> self(this);
    // The dialog is a child of the pane and can be destroyed with it, so it is deleted here only
    // if it still exists. The change is then reported however the dialog was closed, as its result
    // is not read.
    QPointer<QDialog> open(dialog);
    auto showing = dialogs::openAndWait(dialog);
    co_await std::move(showing);
    if (open)
        open->deleteLater();
    if (self)
        changed();
}

QCoro::Task<> MembersSidebar::timeoutTask(Member member)
{
    QPointer<MembersSidebar> self(this);
    auto asking = server_settings::showTimeoutDialog(*m_session, m_in.target, member.userId(), shownName(member), this);
    const bool done = co_await std::move(asking);
    // The toast appears only when the dialog answers true and the pane is still there to find its
    // window.
    if (self && done)
        note(QStringLiteral("member_timed_out"));
}

QCoro::Task<> MembersSidebar::kickTask(Member member)
{
    QPointer<MembersSidebar> self(this);
    // What was confirmed is sent even when the pane was rebuilt meanwhile (a new list replaces it).
    const QPointer<SessionContext> session = m_session;
    const CommunityTarget target = m_in.target;
    const std::function<void()> onChanged = m_in.onChanged;
    auto asking = DangerConfirmDialog::ask(this, i18n::tr(QStringLiteral("kick")),
                                           i18n::tr(QStringLiteral("kick_confirm")) + QLatin1Char(' ') +
                                               shownName(member) + QLatin1Char('?'),
                                           i18n::tr(QStringLiteral("kick")));
    const bool confirmed = co_await std::move(asking);
    // Declining ends the task with nothing sent and no reload.
    if (!confirmed || !session)
        co_return;
    auto kicking = session->moderation().kickMember(target, member.userId());
    const bool ok = co_await std::move(kicking);
    if (onChanged)
        onChanged();
    if (self && !ok)
        note(QStringLiteral("action_failed"));
}

QCoro::Task<> MembersSidebar::banTask(Member member)
{
    // Only this copy of the callback is used after the wait, so the task needs no QPointer to the
    // pane.
    const std::function<void()> onChanged = m_in.onChanged;
    auto asking = server_settings::showBanDialog(*m_session, m_in.target, member.userId(), shownName(member), this,
                                                 m_in.permissions);
    const bool done = co_await std::move(asking);
    if (done && onChanged)
        onChanged();
}

QCoro::Task<> MembersSidebar::removeBotTask(Member member)
{
    QPointer<MembersSidebar> self(this);
    // Follows the same order as kickTask: copy, confirm, send, report the change, then show a
    // failure toast if the pane survived.
    const QPointer<SessionContext> session = m_session;
    const CommunityTarget target = m_in.target;
    const std::function<void()> onChanged = m_in.onChanged;
    auto asking = DangerConfirmDialog::ask(this, i18n::tr(QStringLiteral("bot_remove_from_server")),
                                           i18n::tr(QStringLiteral("bot_remove_from_server_confirm")),
                                           i18n::tr(QStringLiteral("remove")));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !session)
        co_return;
    auto removing = session->bots().uninstallBot(target, member.userId());
    const bool ok = co_await std::move(removing);
    if (onChanged)
        onChanged();
    if (self && !ok)
        note(QStringLiteral("action_failed"));
}

QCoro::Task<> MembersSidebar::endOwnTimeoutTask(Member member)
{
    if (!m_session)
        co_return;
    // The note is told even when the pane went meanwhile: its window is found first.
    QPointer<ToastMessenger> toasts = ToastMessenger::install(window());
    QPointer<MembersSidebar> self(this);
    auto clearing = m_session->moderation().clearTimeout(m_in.target, member.userId());
    const bool ok = co_await std::move(clearing);
    // A failure shows its toast and returns without reporting a change, and a success reports one
    // only if the pane is still there.
    if (!ok) {
        if (toasts)
            toasts->show(Toast{i18n::tr(QStringLiteral("clear_timeout_failed"))});
        co_return;
    }
    if (self)
        changed();
}

void MembersSidebar::changeEvent(QEvent *event)
{
    // The title is stored as finished text, so it has to be built again from the new language's
    // translation.
    if (event->type() == QEvent::LanguageChange)
        retitle();
    QWidget::changeEvent(event);
}

} // namespace members
