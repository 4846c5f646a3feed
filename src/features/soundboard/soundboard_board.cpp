/*
 * Builds the soundboard panel and opens it in a bottom sheet or in a popup above the anchor. The
 * board takes its state from the service: the constructor uses the cached state or starts a load,
 * and the service's announcements lead to rebuild, which replaces the whole tile area. A change in
 * what is playing only restyles the present tiles through refreshPlaying. A click on a tile goes
 * through play to the service, and the highlight follows from the service's report, not from the
 * click. Volume and mute are read from the device settings by a coroutine that checks after each
 * wait whether the board still exists.
 */
#include "features/soundboard/soundboard_board.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/soundboard/add_sound_rules.h"
#include "core/soundboard/board_rules.h"
#include "core/soundboard/soundboard_player.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/above_popup.h"

namespace {

constexpr int kEmojiPx = 20;
constexpr int kTileRadius = 10;
constexpr int kSliderWidth = 110;
constexpr qreal kDisabledOpacity = 0.45;
constexpr qreal kPlayingFillAlpha = 0.16;
const Glyph kVolumeUp{0xe050};
const Glyph kVolumeOff{0xe04f};
const QString kSpeaker = QStringLiteral("\U0001F50A");

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text.toUpper(), parent);
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 0.8);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    QPalette pal = title->palette();
    pal.setColor(QPalette::WindowText, AppColors::textTertiary());
    title->setPalette(pal);
    return title;
}

} // namespace

// ---- a tile --------------------------------------------------------------------------------------

SoundTile::SoundTile(const SoundboardSound &sound, QWidget *parent) : QAbstractButton(parent), m_sound(sound)
{
    setObjectName(QStringLiteral("soundboard_tile_") + sound.id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(sound.name);
    setAccessibleName(sound.name);
    setFixedHeight(kHeight);
}

// Repaints only on a change, because refreshPlaying calls this for every tile whenever the set of
// playing sounds changes.
void SoundTile::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    update();
}

// Lets Return and Enter click a focused tile. Both keys are swallowed on a disabled tile too;
// other keys keep the base class's handling.
void SoundTile::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (isEnabled())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SoundTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(kDisabledOpacity);
    // Moved in by half a pixel so the 1 px border falls on whole pixels instead of being smeared
    // over two.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = AppColors::cardBackground();
    QColor border = AppColors::divider();
    // The playing fill takes precedence over the hover fill, and the hover fill is left out on a
    // disabled tile. The focus border comes last and replaces the playing one, so keyboard focus
    // stays visible on a sound that is playing.
    if (m_playing) {
        fill = AppColors::soundboard();
        fill.setAlphaF(kPlayingFillAlpha);
        border = AppColors::soundboard();
    } else if (underMouse() && isEnabled()) {
        fill = AppColors::hover();
    }
    if (hasFocus())
        border = AppColors::primary();
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, kTileRadius, kTileRadius);
    QFont emojiFont = font();
    emojiFont.setPixelSize(kEmojiPx);
    p.setFont(emojiFont);
    p.setPen(AppColors::onSurface());
    const QRectF top(box.left(), box.top() + 6, box.width(), kEmojiPx + 6);
    p.drawText(top, Qt::AlignCenter, m_sound.emoji.isEmpty() ? kSpeaker : m_sound.emoji);
    // Back to the widget's own font before the name is drawn: fontMetrics() below measures with
    // that font, and the elided text would not fit if the painter still used the emoji size.
    p.setFont(font());
    // The name gets the height left under the emoji row: it starts 2 px below that row and ends 4
    // px above the border.
    const QRectF bottom(box.left() + 6, top.bottom() + 2, box.width() - 12, box.bottom() - top.bottom() - 6);
    p.drawText(bottom, Qt::AlignHCenter | Qt::AlignVCenter,
               fontMetrics().elidedText(m_sound.name, Qt::ElideRight, int(bottom.width())));
}

// ---- the grid ------------------------------------------------------------------------------------

SoundTileGrid::SoundTileGrid(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SoundTileGrid::addTile(SoundTile *tile)
{
    tile->setParent(this);
    m_tiles.push_back(tile);
    // Placed at once, because a new tile does not by itself cause a resize event; updateGeometry
    // then tells the enclosing layout that the needed height may have grown.
    place();
    updateGeometry();
}

int SoundTileGrid::columns() const
{
    return soundboard::boardColumns(width());
}

// Works from the width it is asked about, not the current one, as a layout tries widths before it
// sets them. place has to use the same columns and gaps, or tiles would be cut off or leave empty
// space.
int SoundTileGrid::heightForWidth(int width) const
{
    if (m_tiles.isEmpty())
        return 0;
    const int columns = soundboard::boardColumns(width);
    // Rounds up to whole rows: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows, hence three tile
    // heights and two gaps. boardColumns must return at least 1 here.
    const int rows = int((m_tiles.size() + columns - 1) / columns);
    return rows * SoundTile::kHeight + (rows - 1) * soundboard::kTileGap;
}

QSize SoundTileGrid::sizeHint() const
{
    // Assumes at least 320 px, so a grid that has not been laid out yet does not ask for the
    // height of a very narrow one.
    const int w = std::max(width(), 320);
    return {w, heightForWidth(w)};
}

void SoundTileGrid::resizeEvent(QResizeEvent *)
{
    place();
}

void SoundTileGrid::place()
{
    const int columns = soundboard::boardColumns(width());
    const qreal w = soundboard::tileWidth(width());
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const qreal x = column * (w + soundboard::kTileGap);
        m_tiles[i]->setGeometry(int(std::round(x)), row * (SoundTile::kHeight + soundboard::kTileGap),
                                int(std::round(x + w) - std::round(x)), SoundTile::kHeight);
    }
}

// ---- the board -----------------------------------------------------------------------------------

SoundboardBoard::SoundboardBoard(Context context, QWidget *parent) : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("soundboard-board"));
    auto *outer = new QVBoxLayout(this);
    if (m_context.sheet)
        outer->setContentsMargins(14, 0, 14, 16);
    else
        outer->setContentsMargins(14, 14, 14, 14);
    outer->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(i18n::tr(QStringLiteral("soundboard")), this);
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    header->addWidget(title);
    header->addStretch(1);
    m_mute = new QToolButton(this);
    m_mute->setObjectName(QStringLiteral("soundboard-mute"));
    m_mute->setAutoRaise(true);
    connect(m_mute, &QToolButton::clicked, this, [this] { setMuted(!m_muted); });
    header->addWidget(m_mute);
    m_volume = new QSlider(Qt::Horizontal, this);
    m_volume->setObjectName(QStringLiteral("soundboard-volume"));
    m_volume->setRange(0, 100);
    m_volume->setFixedWidth(kSliderWidth);
    m_volume->setValue(int(std::round(soundboard::kDefaultVolume * 100)));
    // Saved when the handle is released, not at each step of a drag, which would write to the
    // settings over and over.
    connect(m_volume, &QSlider::sliderReleased, this, [this] { storeVolume(); });
    connect(m_volume, &QSlider::valueChanged, this, [this](int value) {
        m_volume->setAccessibleName(i18n::tr(QStringLiteral("soundboard_volume")) + QStringLiteral(" %1%").arg(value));
    });
    header->addWidget(m_volume);
    if (!m_context.sheet) {
        header->addSpacing(8);
        auto *label = new QLabel(i18n::tr(QStringLiteral("soundboard_volume")), this);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, AppColors::textSecondary());
        label->setPalette(pal);
        header->addWidget(label);
    }
    outer->addLayout(header);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("soundboard-notice"));
    m_notice->setWordWrap(true);
    // The rule is tied to the object name set above; if the two differ, the label loses its
    // border, padding and colour.
    m_notice->setStyleSheet(QStringLiteral("QLabel#soundboard-notice { border: 1px solid %1; border-radius: 10px;"
                                           " padding: 8px; color: %2; }")
                                .arg(AppColors::divider().name(), AppColors::textSecondary().name()));
    m_notice->hide();
    outer->addWidget(m_notice);

    m_loader = new CustomLoader(24, std::nullopt, this);
    outer->addWidget(m_loader, 0, Qt::AlignHCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);
    // The ways to add a sound: a clip of the call first, then a file.
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_clip = new QPushButton(QStringLiteral("✂  ") + i18n::tr(QStringLiteral("soundboard_clip")), this);
    m_clip->setObjectName(QStringLiteral("soundboard-clip"));
    connect(m_clip, &QPushButton::clicked, this, [this] {
        if (m_context.clip)
            m_context.clip();
    });
    m_upload = new QPushButton(QStringLiteral("⤒  ") + i18n::tr(QStringLiteral("soundboard_upload")), this);
    m_upload->setObjectName(QStringLiteral("soundboard-upload"));
    m_upload->setProperty("secondary", true);
    connect(m_upload, &QPushButton::clicked, this, [this] {
        if (m_context.upload)
            m_context.upload();
    });
    actions->addWidget(m_clip, 1);
    actions->addWidget(m_upload, 1);
    outer->addLayout(actions);
    // Hidden here because rebuild returns early while there is no state and would not touch them;
    // they show up once the state allows adding.
    m_clip->hide();
    m_upload->hide();
    setMuted(false);

    if (m_context.service) {
        m_state = m_context.service->cached(m_context.serverId);
        // The subscriptions are made before the load starts, since loadState drops the result and
        // the board learns of it only through `loaded`.
        m_playingWatch = m_context.service->nowPlaying().listen(
            this, [this](const QHash<QString, SoundboardPlaying> &) { refreshPlaying(); });
        m_loadedWatch = m_context.service->loaded().listen(this, [this](const QString &serverId) {
            // The service reports for every server, so other servers' ids are filtered out.
            if (serverId != m_context.serverId || !m_context.service)
                return;
            m_state = m_context.service->cached(serverId);
            rebuild();
        });
        m_timeoutWatch = m_context.service->timeoutChanged().listen(this, [this](const QString &serverId) {
            if (serverId == m_context.serverId)
                rebuild();
        });
        if (!m_state)
            async::detach(this, loadState(), "soundboard board load");
    }
    // Shows the tiles at once from a cached state, or the loader while there is none.
    rebuild();
    async::detach(this, loadSettings(), "soundboard board settings");
}

SoundboardBoard::~SoundboardBoard()
{
    m_playingWatch.cancel();
    m_loadedWatch.cancel();
    m_timeoutWatch.cancel();
}

bool SoundboardBoard::loading() const
{
    return !m_state.has_value();
}

SoundTile *SoundboardBoard::tile(const QString &soundId) const
{
    for (SoundTile *t : tiles())
        if (t->sound().id == soundId)
            return t;
    return nullptr;
}

// Searches the current sections at every depth, as the tiles sit inside the grids. The list is
// empty before the first rebuild with a state.
QList<SoundTile *> SoundboardBoard::tiles() const
{
    return m_sections ? m_sections->findChildren<SoundTile *>() : QList<SoundTile *>();
}

// Only triggers the load. The server id is copied into the coroutine, so the call does not depend
// on the board's members once it is suspended.
QCoro::Task<> SoundboardBoard::loadState()
{
    QPointer<SoundboardBoard> self(this);
    QPointer<soundboard::SoundboardService> service = m_context.service;
    const QString serverId = m_context.serverId;
    try {
        co_await service->load(serverId); // `loaded` rebuilds the board
    } catch (...) {
        // The spinner stays; the next announced change loads again.
    }
    co_return;
}

// Reads both settings before it touches a control. The board can be closed during either wait,
// hence the check of self after each one, before any member is used.
QCoro::Task<> SoundboardBoard::loadSettings()
{
    if (!m_context.deviceSettings) {
        m_settingsLoaded = true;
        co_return;
    }
    QPointer<SoundboardBoard> self(this);
    DeviceSettingsStore *store = m_context.deviceSettings;
    const double volume = co_await soundboard::SoundboardPlayer::loadVolume(*store);
    if (!self)
        co_return;
    const bool muted = co_await soundboard::SoundboardPlayer::loadMuted(*store);
    if (!self)
        co_return;
    m_volume->setValue(int(std::round(volume * 100)));
    // Set ahead of the call so that setMuted sees no change and does not write the value just read
    // back to the settings.
    m_muted = muted;
    setMuted(muted);
    m_settingsLoaded = true;
}

// Brings the button and the slider in line with the mute state, and saves it only when it differs
// from the one held before. The controls are refreshed even without a change, which the
// constructor and loadSettings rely on.
void SoundboardBoard::setMuted(bool muted)
{
    const bool changed = muted != m_muted;
    m_muted = muted;
    m_mute->setText(QString(QChar((muted ? kVolumeOff : kVolumeUp).code)));
    m_mute->setFont(glyph::iconFont(20));
    m_mute->setToolTip(i18n::tr(muted ? QStringLiteral("soundboard_unmute") : QStringLiteral("soundboard_mute")));
    m_mute->setAccessibleName(m_mute->toolTip());
    m_volume->setEnabled(!muted);
    if (changed && m_context.deviceSettings)
        async::detach(this, soundboard::SoundboardPlayer::saveMuted(*m_context.deviceSettings, muted),
                      "soundboard mute");
}

void SoundboardBoard::storeVolume()
{
    if (m_context.deviceSettings)
        async::detach(this,
                      soundboard::SoundboardPlayer::saveVolume(*m_context.deviceSettings, m_volume->value() / 100.0),
                      "soundboard volume");
}

// Brings the whole board in line with m_state; it can be called again at any time. Without a state
// only the loader shows. With one, the notice, the add buttons and a new set of tiles all follow
// from the same reason, so they cannot contradict each other.
void SoundboardBoard::rebuild()
{
    m_loader->setVisible(!m_state);
    m_scroll->setVisible(m_state.has_value());
    if (!m_state) {
        m_notice->hide();
        return;
    }
    const bool serverMuted = m_context.service && m_context.service->serverMuted();
    const bool timedOut = m_context.service && m_context.service->timedOut(m_context.serverId);
    const std::optional<QString> reason = soundboard::disabledReasonKey(*m_state, serverMuted, timedOut);
    // Adding needs both a usable board and the member's permission. A reason such as a timeout
    // thus hides both buttons and refuses dropped files, even where canAdd is true.
    const bool adds = !reason && m_state->canAdd;
    m_upload->setVisible(adds && bool(m_context.upload));
    // clipAvailable is asked again on each rebuild, and only if there is a clip callback and
    // adding is allowed.
    m_clip->setVisible(adds && m_context.clip && m_context.clipAvailable && m_context.clipAvailable());
    // Read through takesFiles by the drop zone at the moment of a drop, so a zone made earlier
    // follows later changes.
    m_takesFiles = adds;
    m_notice->setVisible(reason.has_value());
    if (reason)
        m_notice->setText(i18n::tr(*reason));

    auto *sections = new QWidget;
    sections->setObjectName(QStringLiteral("soundboard-sections"));
    auto *column = new QVBoxLayout(sections);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const soundboard::BoardSections parts = soundboard::boardSections(*m_state);
    const QString ownTitle =
        m_context.serverName.isEmpty() ? i18n::tr(QStringLiteral("soundboard")) : m_context.serverName;
    // Adds a title and either a grid or a line saying that the section is empty. It captures
    // locals by reference, which works because it is only called within this method.
    const auto addSection = [&](const QString &title, const QList<SoundboardSound> &sounds) {
        column->addWidget(sectionTitle(title, sections));
        if (sounds.isEmpty()) {
            auto *empty = new QLabel(i18n::tr(QStringLiteral("soundboard_empty")), sections);
            QPalette pal = empty->palette();
            pal.setColor(QPalette::WindowText, AppColors::textSecondary());
            empty->setPalette(pal);
            column->addWidget(empty);
            return;
        }
        auto *grid = new SoundTileGrid(sections);
        for (const SoundboardSound &sound : sounds) {
            // Made without a parent; addTile hands it to the grid, which goes away with the
            // sections.
            auto *t = new SoundTile(sound);
            t->setEnabled(!reason);
            // The id is captured by value, because `sound` refers to an entry of a list that is
            // gone when the click comes.
            connect(t, &QAbstractButton::clicked, this, [this, id = sound.id] { play(id); });
            grid->addTile(t);
        }
        column->addWidget(grid);
    };
    addSection(ownTitle, parts.own);
    column->addSpacing(6);
    addSection(i18n::tr(QStringLiteral("soundboard_defaults_section")), parts.builtIns);
    column->addStretch(1);
    sections->setAutoFillBackground(false);
    m_scroll->setWidget(sections); // deletes the sections before
    // Must point to the new sections before refreshPlaying, which finds the tiles through it.
    m_sections = sections;
    // New tiles do not know what is playing, so a sound that runs during a rebuild would lose its
    // highlight without this.
    refreshPlaying();
}

// Sets every tile from the full set of sounds playing on this server, so tiles whose sound has
// ended are cleared by the same pass.
void SoundboardBoard::refreshPlaying()
{
    if (!m_context.service)
        return;
    const QSet<QString> playing = soundboard::playingIn(m_context.service->nowPlaying().value(), m_context.serverId);
    for (SoundTile *t : tiles())
        t->setPlaying(playing.contains(t->sound().id));
}

void SoundboardBoard::play(const QString &soundId)
{
    if (!m_context.service)
        return;
    try {
        m_context.service->play(m_context.serverId, m_context.channelId, soundId);
    } catch (const soundboard::SoundboardNotConnected &) {
        if (m_context.notice)
            m_context.notice(i18n::tr(QString::fromLatin1(soundboard::SoundboardNotConnected::kTextKey)));
    }
}

namespace soundboard_view {

namespace {

// The board inside a drop zone that takes one file while the board lets the member add sounds.
QWidget *withDropZone(SoundboardBoard *board, std::function<void(const DroppedFile &)> drop, QWidget *parent)
{
    // Without a drop callback the board is returned bare, so callers have to use the returned
    // widget and not assume a zone.
    if (!drop)
        return board;
    auto *zone = new UploadDropZone(board, parent);
    zone->setObjectName(QStringLiteral("soundboard-drop"));
    zone->setLabel(i18n::tr(QStringLiteral("soundboard_drop_label")));
    zone->setMultiple(false);
    zone->setBorderRadius(14);
    zone->setMaxBytes(soundboard::kMostFileBytes);
    // Disabling the zone would disable the board in it: a drop is refused here instead.
    QPointer<SoundboardBoard> guard(board);
    // The callback holds the board through a guarded pointer and does nothing once the board is
    // gone.
    zone->setOnFiles([drop, guard](const DroppedFiles &files) {
        if (!files.isEmpty() && guard && guard->takesFiles())
            drop(files.first());
    });
    return zone;
}

} // namespace

// Chooses the form by the width of the anchor's window and then waits for the sheet or popup that
// it opened. Without an anchor it returns at once and shows nothing. The caller's value of
// context.sheet is overwritten in both branches.
QCoro::Task<> showSoundboard(QWidget *anchor, SoundboardBoard::Context context, int width)
{
    if (!anchor || !anchor->window())
        co_return;
    if (soundboard::opensAsSheet(anchor->window()->width())) {
        QPointer<BottomSheet> sheet = new BottomSheet(anchor);
        sheet->setObjectName(QStringLiteral("soundboard-sheet"));
        context.sheet = true;
        // Copied out before the context is moved into the board. Reading context.drop in the call
        // below could find it already moved from, as the order in which arguments are evaluated is
        // not fixed.
        std::function<void(const DroppedFile &)> drop = context.drop;
        sheet->setContent(withDropZone(new SoundboardBoard(std::move(context)), std::move(drop), nullptr));
        sheet->setBounds(BottomSheet::kMinFraction, 0.8, BottomSheet::kInitialFraction);
        co_await BottomSheet::run(sheet);
        co_return;
    }
    context.sheet = false;
    // The builder and the wait are named: GCC 12 destroyed a lambda made inside the co_await
    // expression a second time when the popup closed.
    std::function<QWidget *(AbovePopup *)> build = [context = std::move(context)](AbovePopup *popup) -> QWidget * {
        // The board gets a copy of the context, so context.drop in the closure is still intact for
        // the drop zone on the way out.
        auto *board = new SoundboardBoard(context, popup);
        board->setMinimumHeight(320);
        return withDropZone(board, context.drop, popup);
    };
    auto showing = showAbovePopup(anchor, std::move(build), width);
    co_await std::move(showing);
}

} // namespace soundboard_view
