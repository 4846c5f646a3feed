/*
 * Shows the hatched kitten with a coat picker and a name vote, stacked as a sheet or side by side
 * with a coloured band. The last PetView, the picked row and the field's text are the shared
 * state; choice() derives the current name from them, and the tally's highlight, the button and
 * submit() all go by it. Votes and coat changes run as coroutines that write nothing into the
 * stored view: they emit settled() when done, and new counts or a new coat show once setView() is
 * called. Rows and tiles are thrown away and built again rather than updated.
 */
#include "features/pets/pet_name_vote.h"

#include <QHBoxLayout>
#include <QTimeZone>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_lines.h"
#include "core/pets/pet_name.h"
#include "core/pets/pet_states.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/pets/pet_dialog.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/pets/pet_sprite.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_roles.h"

namespace pets_ui {

namespace {

TextStyleSpec voteSpec(qreal size, int weight, qreal lineHeight = 0, qreal letterSpacing = 0)
{
    TextStyleSpec s;
    s.size = size;
    s.weight = weight;
    s.lineHeight = lineHeight;
    s.letterSpacing = letterSpacing;
    return s;
}

KitText *voteOverline(const QString &text, QWidget *parent)
{
    return new KitText(text, voteSpec(11, 700, 0, 0.88), &AppColors::textTertiary, KitText::Mode::elide, parent);
}

QColor white(qreal alpha)
{
    QColor c(Qt::white);
    c.setAlphaF(alpha);
    return c;
}

} // namespace

// --- coats ---------------------------------------------------------------------------------

PetCoatTile::PetCoatTile(AppContext &app, PetCoat coat, bool selected, bool pickable, bool compact, QWidget *parent)
    : QAbstractButton(parent), m_app(app), m_coat(coat), m_selected(selected), m_pickable(pickable),
      m_tile(compact ? 60 : 78)
{
    setObjectName(QStringLiteral("pet_coat_") + petCoatWire(coat));
    setText(petCoatName(coat));
    setAccessibleName(text());
    // A click toggles the checked state, but painting goes by m_selected, so a tapped tile keeps
    // its look until the row is rebuilt with another selected coat.
    setCheckable(true);
    setChecked(selected);
    // The selected coat and a member who may not pick take no taps.
    setEnabled(pickable && !selected);
    // The focus policy and the cursor read isEnabled(), so they have to come after setEnabled().
    setFocusPolicy(isEnabled() ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PetCoatTile::sizeHint() const
{
    // The tile, a gap of 6 and a label line of 18, the same numbers paintEvent() uses: 78 wide
    // gives 102 high, 60 gives 84.
    return {m_tile, m_tile + 6 + 18};
}

void PetCoatTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile((width() - m_tile) / 2.0, 0, m_tile, m_tile);
    const qreal radius = m_tile * 0.22;
    const QPainterPath shape = decoration::roundedRect(tile, radius);
    p.fillPath(shape, AppColors::cardBackground());
    // The clip may only hold for the kitten. Without the matching restore() it would also cut away
    // the name, which is drawn below the tile.
    p.save();
    p.setClipPath(shape);
    // The kitten a little larger than its tile, so that it fills it.
    const qreal size = m_tile * 1.15;
    // In a tile of 78 the kitten is 89.7 wide and starts about 7 above the top, with about 4.5
    // hanging below the bottom; the clip trims what sticks out.
    paintPetCell(&p, QRectF(tile.center().x() - size / 2, tile.bottom() - size * 0.95, size, size), m_app.ui().pets(),
                 m_coat, PetCell::sit());
    p.restore();
    p.setPen(QPen(m_selected ? AppColors::primaryLight() : AppColors::divider(), 2));
    p.setBrush(Qt::NoBrush);
    // The pen is 2 wide and straddles its path, so an inset of 1 keeps the whole stroke inside the
    // tile. The radius shrinks by the same amount to keep the corners parallel.
    p.drawPath(decoration::roundedRect(tile.adjusted(1, 1, -1, -1), radius - 1));
    if (hasFocus()) {
        p.setPen(QPen(AppColors::primaryLight(), 1, Qt::DotLine));
        p.drawPath(decoration::roundedRect(tile.adjusted(3, 3, -3, -3), radius - 3));
    }
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(m_selected ? PetType::strongText() : AppColors::textTertiary());
    p.drawText(QRectF(0, tile.bottom() + 6, width(), 18), Qt::AlignHCenter | Qt::AlignVCenter,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, width()));
}

PetCoatRow::PetCoatRow(AppContext &app, PetCoat selected, std::function<void(PetCoat)> onPick, bool compact,
                       QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pet_coat_row"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(compact ? 0 : 12);
    for (const PetCoat coat : petCoats()) {
        // An empty onPick means that the member may not choose: the tiles are then made disabled
        // and no click is connected.
        auto *tile = new PetCoatTile(app, coat, coat == selected, bool(onPick), compact, this);
        if (onPick)
            connect(tile, &QAbstractButton::clicked, this, [onPick, coat] { onPick(coat); });
        m_tiles << tile;
        // The tile is already in the list here, so a size above 1 means that it is not the first.
        // Stretches thus fall between tiles and not at the ends, which spreads a compact row over
        // the full width.
        if (compact && !m_tiles.isEmpty() && m_tiles.size() > 1)
            row->addStretch(1);
        row->addWidget(tile);
    }
    // The roomy row keeps its fixed gaps of 12 and lets this stretch take the rest, so the tiles
    // stay packed at the leading edge.
    if (!compact)
        row->addStretch(1);
}

PetCoatTile *PetCoatRow::tileOf(PetCoat coat) const
{
    // Gives null when no tile has this coat, so callers have to test the result.
    for (PetCoatTile *tile : m_tiles)
        if (tile->coat() == coat)
            return tile;
    return nullptr;
}

// --- the tally's rows ----------------------------------------------------------------------

PetNameRow::PetNameRow(const NameTally &entry, qreal share, int height, bool selected, bool mine, QWidget *parent)
    : QAbstractButton(parent), m_name(entry.name),
      m_votes(i18n::trArgs(QStringLiteral("pet_vote_votes"), {{QStringLiteral("count"), QString::number(entry.votes)}})),
      m_share(std::clamp<qreal>(share, 0, 1)), m_height(height), m_mine(mine)
{
    setObjectName(QStringLiteral("pet_vote_row"));
    setText(entry.name);
    setAccessibleName(entry.name + QStringLiteral(", ") + m_votes +
                      (mine ? QStringLiteral(", ") + i18n::tr(QStringLiteral("pet_vote_mine")) : QString()));
    // Clicking a checkable button flips its state, even on the row already chosen. The click
    // handler in rebuildTally() replaces the rows right after, so the state shown comes from the
    // constructor's argument again.
    setCheckable(true);
    setChecked(selected);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
}

QSize PetNameRow::sizeHint() const
{
    return {240, m_height};
}

void PetNameRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath shape = decoration::roundedRect(box, 13);
    p.fillPath(shape, AppColors::cardBackground());
    // The vote share is a tint behind the text, clipped to the rounded shape and growing from the
    // leading edge. A row 240 wide has a box of 239, so a share of 0.25 fills 59.75 of it.
    if (m_share > 0) {
        p.save();
        p.setClipPath(shape);
        QColor bar = AppColors::primary();
        bar.setAlphaF(0.25);
        const qreal w = box.width() * m_share;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        p.fillRect(QRectF(rtl ? box.right() - w : box.left(), box.top(), w, box.height()), bar);
        p.restore();
    }
    p.setPen(QPen(isChecked() ? AppColors::primaryLight() : AppColors::divider(), hasFocus() ? 2 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    QFont votesFont = font();
    votesFont.setPixelSize(13);
    votesFont.setWeight(QFont::DemiBold);
    const qreal votesWidth = QFontMetricsF(votesFont).horizontalAdvance(m_votes);
    const QRectF inner = box.adjusted(16, 0, -16, 0);
    // Room for the tick, 18 wide, and the gap of 8 before it. It is taken off before the name is
    // elided, so a long name can't push the tick into the vote count.
    const qreal checkRoom = m_mine ? 18 + 8 : 0;
    QFont nameFont = font();
    nameFont.setPixelSize(15);
    nameFont.setWeight(QFont::DemiBold);
    // With a row 240 wide the inner width is 207; a count 50 wide and the member's own tick leave
    // 207 - 50 - 26 - 12 = 119 for the name. A very narrow row stops at 0.
    const qreal nameRoom = std::max<qreal>(0, inner.width() - votesWidth - checkRoom - 12);
    const QString name = QFontMetricsF(nameFont).elidedText(m_name, Qt::ElideRight, nameRoom);
    const qreal nameWidth = QFontMetricsF(nameFont).horizontalAdvance(name);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Turns a distance from the leading edge into a box, counted from the right in right-to-left
    // layouts, so the name and the tick after it need no separate cases.
    const auto along = [&](qreal start, qreal w) {
        return rtl ? QRectF(inner.right() - start - w, inner.top(), w, inner.height())
                   : QRectF(inner.left() + start, inner.top(), w, inner.height());
    };
    p.setFont(nameFont);
    p.setPen(PetType::strongText());
    p.drawText(along(0, nameWidth + 1), Qt::AlignVCenter | Qt::AlignLeading, name);
    if (m_mine) {
        // Starts from the width of the elided name, not of the full one, so the tick follows what
        // is really drawn.
        const QRectF mark = along(nameWidth + 8, 18);
        // The check of the member's own vote.
        const QRectF c(mark.left(), mark.center().y() - 9, 18, 18);
        QPainterPath tick;
        tick.moveTo(c.left() + 3.5, c.top() + 9.5);
        tick.lineTo(c.left() + 7.5, c.top() + 13.5);
        tick.lineTo(c.left() + 14.5, c.top() + 5);
        p.setPen(QPen(AppColors::primaryLight(), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    }
    p.setFont(votesFont);
    p.setPen(AppColors::textSecondary());
    p.drawText(inner, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), m_votes);
}

// --- the vote ------------------------------------------------------------------------------

PetNameVote::PetNameVote(SessionContext &session, QString serverId, const PetView &view, const QString &serverName,
                         bool sheet, QWidget *parent)
    : QWidget(parent), m_session(&session), m_app(session.app()), m_serverId(std::move(serverId)), m_view(view),
      m_sheet(sheet)
{
    setObjectName(QStringLiteral("pet_name_vote"));
    // The view may hold no pet yet; an empty coat string is then passed on, and petCoatOr()
    // settles which coat is drawn.
    const PetCoat coat = petCoatOr(view.pet ? view.pet->coat : QString());

    auto *right = new QWidget(this);
    auto *column = new QVBoxLayout(right);
    column->setSpacing(sheet ? 16 : 20);
    auto *kitten = new PetSprite(m_app, coat, PetCell::sit(), sheet ? 200 : 290,
                                 i18n::tr(QStringLiteral("pet_hatched_kitten")));
    m_kitten = kitten;
    auto *outer = new QBoxLayout(sheet ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (sheet) {
        // The sheet draws its own drag handle above the hero.
        outer->addWidget(new PetHero(170, kitten, 200, 26, false, this));
        column->setContentsMargins(22, 12, 22, 20);
        auto *title = new KitText(i18n::tr(QStringLiteral("pet_hatched_title")), voteSpec(28, 600, 1.05, -0.84),
                                  &PetType::strongText, KitText::Mode::wrap, right);
        title->setObjectName(QStringLiteral("pet_hatched_title"));
        column->addWidget(title);
    } else {
        auto *bandContent = new QWidget;
        auto *bandColumn = new QVBoxLayout(bandContent);
        bandColumn->setContentsMargins(24, 24, 24, 28);
        bandColumn->setSpacing(6);
        bandColumn->addStretch(1);
        bandColumn->addWidget(kitten, 0, Qt::AlignHCenter);
        auto *title = new KitText(i18n::tr(QStringLiteral("pet_hatched_title")), voteSpec(32, 900, 1.1, -0.96),
                                  [] { return QColor(Qt::white); }, KitText::Mode::wrap, bandContent);
        title->setObjectName(QStringLiteral("pet_hatched_title"));
        title->setAlignment(Qt::AlignHCenter);
        bandColumn->addWidget(title);
        // Created in the wide layout alone. In a sheet m_subtitle stays null, and setServerName()
        // relies on that to do nothing.
        m_subtitle = new KitText(QString(), voteSpec(14, 700, 1.3), [] { return white(0.9); }, KitText::Mode::wrap,
                                 bandContent);
        m_subtitle->setObjectName(QStringLiteral("pet_hatched_sub"));
        m_subtitle->setAlignment(Qt::AlignHCenter);
        bandColumn->addWidget(m_subtitle);
        // Has to follow the creation of m_subtitle, since the call returns without writing
        // anything while that is null.
        setServerName(serverName);
        bandColumn->addStretch(1);
        auto *band = new PetHeroBand(bandContent, this);
        band->setFixedWidth(340);
        outer->addWidget(band);
        column->setContentsMargins(28, 28, 28, 26);
        new PetHeroClose(right, false);
    }

    // The coats.
    auto *coatSection = new QVBoxLayout;
    coatSection->setSpacing(10);
    coatSection->addWidget(voteOverline(i18n::tr(QStringLiteral("pet_coat_over")), right));
    // An empty holder that keeps the picker's place in the column, so rebuildCoats() can swap the
    // row without touching the rest. m_tallyBox does the same for the vote rows.
    m_coatBox = new QVBoxLayout;
    m_coatBox->setContentsMargins(0, 0, 0, 0);
    coatSection->addLayout(m_coatBox);
    column->addLayout(coatSection);

    // The vote: its header with the closing time, the tally, the field.
    auto *voteSection = new QVBoxLayout;
    voteSection->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(voteOverline(i18n::tr(QStringLiteral("pet_vote_over")), right), 1);
    m_closes = new KitText(QString(), voteSpec(12, 700), &AppColors::textTertiary, KitText::Mode::elide, right);
    m_closes->setObjectName(QStringLiteral("pet_vote_closes"));
    m_closes->setAlignment(Qt::AlignTrailing);
    header->addWidget(m_closes, 0);
    voteSection->addLayout(header);
    voteSection->addSpacing(2);
    m_tallyBox = new QVBoxLayout;
    m_tallyBox->setContentsMargins(0, 0, 0, 0);
    m_tallyBox->setSpacing(8);
    voteSection->addLayout(m_tallyBox);
    m_empty = new KitText(i18n::tr(QStringLiteral("pet_vote_empty")), voteSpec(13, 600, 1.4), &AppColors::textSecondary,
                          KitText::Mode::wrap, right);
    m_empty->setObjectName(QStringLiteral("pet_vote_empty"));
    voteSection->addWidget(m_empty);
    m_field = new QLineEdit(right);
    m_field->setObjectName(QStringLiteral("pet_vote_field"));
    m_field->setPlaceholderText(i18n::tr(QStringLiteral("pet_vote_suggest")));
    m_field->setFixedHeight(sheet ? 46 : 48);
    m_field->setFrame(false);
    m_field->setTextMargins(14, 0, 14, 0);
    auto *fieldFrame = new PetDashedBorder(m_field, 13, std::nullopt, right);
    fieldFrame->setFixedHeight(sheet ? 46 : 48);
    voteSection->addWidget(fieldFrame);
    // textEdited fires for the user's edits and not for setText(), so writing the limited text
    // back does not call this handler again. setText() would lose the cursor's place, so it is put
    // at the end of the kept text.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &typed) {
        const QString kept = petNameLimited(typed);
        if (kept != typed) {
            m_field->setText(kept);
            m_field->setCursorPosition(int(kept.size()));
        }
    });
    // textChanged also fires for changes made in code, so clear() refreshes the rows and the
    // button too. It stays silent when the text does not change, which is why clearing an empty
    // field redraws nothing.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        rebuildTally();
        refreshTexts();
    });
    // Enter reaches submit() even while the button is disabled, so submit() and vote() check the
    // conditions again themselves.
    connect(m_field, &QLineEdit::returnPressed, this, &PetNameVote::submit);
    column->addLayout(voteSection);

    // The button, with the member's vote above it when it is the choice.
    auto *buttonSection = new QVBoxLayout;
    buttonSection->setSpacing(10);
    m_yours = new KitText(QString(), voteSpec(13, 600, 1.4), &AppColors::textSecondary, KitText::Mode::wrap, right);
    m_yours->setObjectName(QStringLiteral("pet_vote_yours"));
    buttonSection->addWidget(m_yours);
    m_button = new QPushButton(right);
    m_button->setObjectName(QStringLiteral("pet_vote_button"));
    setButtonVariant(m_button, ButtonVariant::filled);
    QFont bf = m_button->font();
    bf.setPixelSize(16);
    bf.setWeight(QFont::DemiBold);
    m_button->setFont(bf);
    m_button->setFixedHeight(sheet ? 56 : 54);
    connect(m_button, &QPushButton::clicked, this, &PetNameVote::submit);
    buttonSection->addWidget(m_button);
    column->addLayout(buttonSection);
    auto *note = new KitText(i18n::tr(QStringLiteral("pet_vote_note")), voteSpec(12, 600, 1.45), &AppColors::textTertiary,
                             KitText::Mode::wrap, right);
    note->setObjectName(QStringLiteral("pet_vote_note"));
    column->addWidget(note);
    column->addStretch(1);
    outer->addWidget(right, 1);

    // These come last because they use widgets made above: rebuildTally() reads m_field and sets
    // m_empty, and refreshTexts() writes to m_closes, m_button and m_yours.
    rebuildCoats();
    rebuildTally();
    refreshTexts();
    armRefresh();
}

void PetNameVote::setServerName(const QString &serverName)
{
    if (!m_subtitle)
        return;
    // An unknown server name selects a sentence without the name, rather than leaving a hole in
    // the usual one.
    m_subtitle->setText(
        serverName.isEmpty()
            ? i18n::tr(QStringLiteral("pet_hatched_sub_plain"))
            : i18n::trArgs(QStringLiteral("pet_hatched_sub"), {{QStringLiteral("server"), petIsolate(serverName)}}));
}

PetNameVote::~PetNameVote()
{
    if (m_refresh)
        m_refresh->cancel();
}

void PetNameVote::setView(const PetView &view)
{
    // Compared before m_view is overwritten, or there would be no old state left to compare with.
    // The manage right counts as well, since it decides whether the tiles take taps; a missing pet
    // on either side forces a rebuild. Otherwise the tiles stay as they are.
    const bool coatMoved = !m_view.pet || !view.pet || m_view.pet->coat != view.pet->coat ||
                           m_view.can.manage != view.can.manage;
    m_view = view;
    if (auto *kitten = qobject_cast<PetSprite *>(m_kitten))
        kitten->setCoat(petCoatOr(view.pet ? view.pet->coat : QString()));
    if (coatMoved)
        rebuildCoats();
    // The picked row and any typed text survive a new view, so an update arriving while the member
    // types does not wipe the input; the choice is worked out again against the new tally.
    rebuildTally();
    refreshTexts();
}

PetNameRow *PetNameVote::rowOf(const QString &name) const
{
    // Names match without regard to case, as in rebuildTally(), so "Milo" finds a row named
    // "milo". The result is null when the tally has no such name, and a found row lives only until
    // the next rebuild.
    for (PetNameRow *row : m_rows)
        if (row->name().compare(name, Qt::CaseInsensitive) == 0)
            return row;
    return nullptr;
}

std::optional<QString> PetNameVote::choice() const
{
    // Worked out afresh on each call and stored nowhere, so there is no cached choice to go stale
    // when the field, the pick or the view changes.
    return petVoteChoice(m_field->text(), m_picked, m_view.myVote, m_view.tally);
}

void PetNameVote::rebuildCoats()
{
    if (m_coats) {
        // deleteLater() waits for the event loop, so the old row is hidden at once; otherwise it
        // would show beside the new one until then.
        m_coats->hide();
        m_coats->deleteLater();
    }
    // Left empty for a member without the manage right, which makes PetCoatRow build its tiles
    // disabled.
    std::function<void(PetCoat)> onPick;
    if (m_view.can.manage)
        onPick = [this](PetCoat coat) { pickCoat(coat); };
    m_coats = new PetCoatRow(m_app, petCoatOr(m_view.pet ? m_view.pet->coat : QString()), onPick, m_sheet);
    m_coatBox->addWidget(m_coats);
}

void PetNameVote::rebuildTally()
{
    QString focusedName;
    for (PetNameRow *row : m_rows) {
        if (row->hasFocus())
            focusedName = row->name();
        row->hide();
        // Deletion must be deferred: a row's own click handler can lead here, and deleting the
        // sender outright would destroy it in the middle of its signal.
        row->deleteLater();
    }
    m_rows.clear();
    // Shares are parts of all votes cast, not of the leader's count: 3 and 1 votes give 0.75 and
    // 0.25. With a sum of 0 the rows get a share of 0 instead of a division by zero.
    qint64 sum = 0;
    for (const NameTally &t : m_view.tally)
        sum += t.votes;
    const std::optional<QString> chosen = choice();
    // While the field holds text no row is drawn as selected, even if the typed name equals one.
    // The tick on the member's own vote does not depend on this and stays.
    const bool typing = !m_field->text().isEmpty();
    const auto same = [](const std::optional<QString> &a, const QString &b) {
        return a && a->compare(b, Qt::CaseInsensitive) == 0;
    };
    for (const NameTally &t : m_view.tally) {
        auto *row = new PetNameRow(t, sum > 0 ? qreal(t.votes) / qreal(sum) : 0, m_sheet ? 46 : 48,
                                   !typing && same(chosen, t.name), same(m_view.myVote, t.name));
        // Copied for the handler, because t belongs to m_view.tally and setView() replaces that
        // list.
        const QString name = t.name;
        connect(row, &QAbstractButton::clicked, this, [this, name] {
            // Set before the field is cleared: clear() runs the textChanged handler at once, and
            // the rebuild there already reads the new pick. With an empty field no signal would
            // come, so the other branch redraws directly.
            m_picked = name;
            if (!m_field->text().isEmpty())
                m_field->clear(); // rebuilds through textChanged
            else {
                rebuildTally();
                refreshTexts();
            }
        });
        m_tallyBox->addWidget(row);
        m_rows << row;
        if (!focusedName.isEmpty() && focusedName == name)
            row->setFocus();
    }
    m_empty->setVisible(m_view.tally.isEmpty());
}

void PetNameVote::refreshTexts()
{
    m_closes->setText(petVoteCloses(m_view.pet ? m_view.pet->nameVoteEndsAt : std::nullopt, QDateTime::fromMSecsSinceEpoch(m_app.clock().nowMs(), QTimeZone::utc())));
    const std::optional<QString> chosen = choice();
    // When the choice is the vote already cast, the button is disabled and a line above it names
    // that vote. The button is also off with no choice and while a vote is being sent. Reading
    // *m_view.myVote below counts on petVoteSame() being true only when there is a vote.
    const bool same = petVoteSame(chosen, m_view.myVote);
    m_button->setText(chosen ? i18n::trArgs(QStringLiteral("pet_vote_for"),
                                            {{QStringLiteral("name"), petIsolate(*chosen)}})
                             : i18n::tr(QStringLiteral("pet_vote_pick")));
    m_button->setEnabled(chosen && !same && !m_voting);
    m_yours->setVisible(same);
    if (same)
        m_yours->setText(
            i18n::trArgs(QStringLiteral("pet_vote_yours"), {{QStringLiteral("name"), petIsolate(*m_view.myVote)}}));
}

void PetNameVote::armRefresh()
{
    QPointer<PetNameVote> self(this);
    // Every firing arms the next wait, so the closing time keeps up with the clock. A hidden
    // widget skips the text update but goes on waiting, and so catches up at the first firing
    // after it is shown again.
    m_refresh = m_app.timers().start(this, kRefresh, [self] {
        if (!self)
            return;
        if (self->isVisible())
            self->refreshTexts();
        self->armRefresh();
    });
}

void PetNameVote::submit()
{
    const std::optional<QString> chosen = choice();
    if (!chosen || petVoteSame(chosen, m_view.myVote))
        return;
    vote(*chosen);
}

void PetNameVote::vote(const QString &name)
{
    // One vote at a time: m_voting is set in voteTask() before it first waits, so a second Enter
    // or click in the meantime is dropped.
    if (m_voting || !m_session)
        return;
    async::detach(this, voteTask(name), "pet name vote");
}

// The name is taken by value so that it lives in the coroutine. A reference would point at the
// local choice in submit(), which is gone once the task first suspends.
QCoro::Task<> PetNameVote::voteTask(QString name)
{
    async::OwnerGuard guard(this);
    m_voting = true;
    refreshTexts();
    const Caught<void> done = co_await caught(m_session->pets().vote(m_serverId, name));
    // The widget may be destroyed during the wait, so the guard has to be tested before any member
    // is touched.
    if (!guard)
        co_return;
    // Cleared on success and failure alike, and before refreshTexts() below, which would otherwise
    // leave the button disabled.
    m_voting = false;
    if (done.failed()) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] name vote: ") + async::describe(done.error);
        bool closed = false;
        // The stored exception has to be thrown again to learn its type. An ApiException with
        // status 409 is reported as a closed vote; any other error gets the general message. On
        // failure the field and the pick are kept, so the member can try again without retyping.
        try {
            std::rethrow_exception(done.error);
        } catch (const ApiException &e) {
            closed = e.status == 409;
        } catch (...) {
        }
        petToast(this, i18n::tr(closed ? QStringLiteral("pet_vote_closed") : QStringLiteral("pet_vote_failed")));
    } else {
        // Keeps the sent name as the pick, since m_view.myVote still holds the old vote until a
        // new view arrives. It is set before clear(), whose rebuild reads it.
        m_picked = name.trimmed();
        m_field->clear();
    }
    // Needed although clear() may have done it already: a vote for a tapped row leaves the field
    // empty, so no textChanged comes, and the failure path does not clear at all.
    rebuildTally();
    refreshTexts();
    // Sent after a failure too, so a listener can't take it as proof that the vote counted. It
    // comes last, when the flag and the texts are settled again.
    Q_EMIT settled();
}

void PetNameVote::pickCoat(PetCoat coat)
{
    // Has its own flag apart from m_voting, so a coat change and a vote can run side by side. The
    // tiles are not disabled meanwhile; further taps are just dropped here.
    if (m_coatBusy || !m_session)
        return;
    async::detach(this, coatTask(coat), "pet coat");
}

QCoro::Task<> PetNameVote::coatTask(PetCoat coat)
{
    async::OwnerGuard guard(this);
    m_coatBusy = true;
    const Caught<void> done = co_await caught(m_session->pets().setCoat(m_serverId, petCoatWire(coat)));
    if (!guard)
        co_return;
    m_coatBusy = false;
    // Success changes nothing here: the kitten and the selected tile keep the old coat until
    // setView() delivers the new one. After a failure there is therefore nothing to roll back.
    if (done.failed()) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] coat: ") + async::describe(done.error);
        petToast(this, i18n::tr(QStringLiteral("pet_coat_failed")));
    }
    Q_EMIT settled();
}

} // namespace pets_ui
