/*
 * Lets the user choose a song from a library or from an audio file, and hands the choice back
 * through a coroutine. The dialog loads the library while it is already open and redraws its whole
 * list from its state whenever loading or the preview changes. A click on a track, a picked file
 * and a dropped file all end in a stored choice followed by accept(); files must first pass a
 * check, and a refused one leaves the dialog open with an error. Since anything awaited can
 * outlast the dialog, each coroutine tests a guard before it touches the dialog again.
 */
#include "features/voice/activities/tivro_dash/tivro_dash_picker.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/utils/media/download_native.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dropzone/upload_drop_zone.h"

using activities::TivroDashFileChoice;
using activities::TivroDashLibraryTrack;
using activities::TivroDashStyle;

namespace tivro_dash_view {

namespace {

// Private Use Area characters, which need a font that defines them; the preview buttons set
// glyph::iconFont for the first two.
constexpr char16_t kPlay = 0xe037;
constexpr char16_t kStop = 0xe047;
constexpr char16_t kUpload = 0xe2c6;

// There is no default case, so a compiler can point out a style added later. Night leaves the
// switch and shares the final return.
QColor styleInk(TivroDashStyle style)
{
    switch (style) {
    case TivroDashStyle::miami:
        return AppColors::tivroDashMiami();
    case TivroDashStyle::euro:
        return AppColors::primaryLight();
    case TivroDashStyle::night:
        break;
    }
    return AppColors::tivroDashNight();
}

QString styleLabel(TivroDashStyle style)
{
    return i18n::tr(QStringLiteral("tivrodash_style_") + activities::tivroDashStyleName(style));
}

QColor errorInk()
{
    return AppColors::isLight() ? QColor(0xB4, 0x23, 0x18) : QColor(0xF4, 0x43, 0x36);
}

// Ten bars rising to the right; the first `level` in the row's colour.
class SongLevelMeter final : public QWidget
{
public:
    SongLevelMeter(int level, QColor ink, bool highlighted, QWidget *parent)
        : QWidget(parent), m_level(level), m_ink(ink), m_highlighted(highlighted)
    {
        // Ten bars of 4 pixels and nine gaps of 2 make a width of 58.
        setFixedSize(10 * 4 + 9 * 2, 20);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // On a highlighted row the unlit bars are translucent white, because the divider colour is
        // meant for the normal background and the row there is a gradient.
        const QColor off = m_highlighted ? QColor(255, 255, 255, 71) : AppColors::dividerLight();
        for (int i = 1; i <= 10; ++i) {
            // Heights grow from 6 for the first bar to 6 + 9 * 1.55 = 19.95 for the tenth, just
            // inside the height of 20. Each bar is measured up from the bottom edge, so they share
            // a base line.
            const qreal h = 6 + (i - 1) * 1.55;
            // A level of 3 lights bars 1 to 3. Levels below 1 light none and levels above 10 light
            // all, so no clamping is needed.
            p.fillRect(QRectF((i - 1) * 6, height() - h, 4, h), i <= m_level ? m_ink : off);
        }
    }

private:
    int m_level;
    QColor m_ink;
    bool m_highlighted;
};

// Returns nothing when the user cancels, and equally when the file cannot be opened or is empty,
// so the caller treats all of these as no choice. The size is not judged here; choose() does that
// from the number of bytes read.
QCoro::Task<std::optional<TivroDashFileChoice>> chooseAudioFile(QPointer<QWidget> parent)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setDirectory(media::pickerStartFolder());
    dialog->setNameFilter(QStringLiteral("Audio (*.mp3 *.ogg *.oga *.opus *.wav *.m4a *.aac *.flac *.webm)"));
    QPointer<QFileDialog> guard(dialog);
    const int result = co_await dialogs::openAndWait(dialog);
    // The guard comes first in the test: the file dialog can be gone together with its parent, and
    // its selection must not be read then.
    if (!guard || result != QDialog::Accepted || guard->selectedFiles().isEmpty()) {
        if (guard)
            guard->deleteLater();
        co_return std::nullopt;
    }
    // The path is copied out before the dialog is given up for deletion.
    const QString path = guard->selectedFiles().first();
    guard->deleteLater();
    TivroDashFileChoice choice;
    choice.name = QFileInfo(path).fileName();
    choice.mimeType = activities::tivroDashMimeOf(choice.name);
    // At most one byte past the limit is read: a larger file is refused by that length.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    choice.bytes = file.read(activities::kTivroDashMostBytes + 1);
    if (choice.bytes.isEmpty())
        co_return std::nullopt;
    co_return choice;
}

} // namespace

// Has two forms. With both genre and tempo it is those two alone; otherwise it joins whichever of
// artist, licence and length are known, and is empty if none is. A genre without a tempo, or the
// reverse, is not shown.
QString trackCaption(const TivroDashLibraryTrack &track)
{
    const QString dot = QStringLiteral(" \u00b7 ");
    if (track.genre && track.bpm) {
        const double bpm = *track.bpm;
        // A whole tempo is written without decimals, others with one: 128.0 gives "128" and 127.5
        // gives "127.5".
        const QString number = bpm == std::floor(bpm) ? QString::number(qint64(bpm)) : QString::number(bpm, 'f', 1);
        return *track.genre + dot + i18n::trArgs(QStringLiteral("tivrodash_bpm"), {{QStringLiteral("bpm"), number}});
    }
    QStringList parts;
    if (track.artist)
        parts << *track.artist;
    if (track.licence)
        parts << track.licence->toUpper();
    if (track.durationMs) {
        const qint64 ms = *track.durationMs;
        // Minutes and two-digit seconds, cut off rather than rounded: 185999 ms is 185 whole
        // seconds, so 3 and 185 % 60 = 5 give "3:05".
        parts << QStringLiteral("%1:%2").arg(ms / 60000).arg((ms / 1000) % 60, 2, 10, QLatin1Char('0'));
    }
    return parts.join(dot);
}

// `deps.timers` must not be null, as it is dereferenced here; showTivroDashPicker checks that
// before it creates the dialog. The deps are moved into m_deps first, so the body reads them only
// from there.
TivroDashPickerDialog::TivroDashPickerDialog(PickerDeps deps, std::function<void(bool on)> onPreviewing,
                                             QWidget *parent)
    : QDialog(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("tivrodash_picker"));
    setWindowTitle(i18n::tr(QStringLiteral("tivrodash_pick_song")));
    const int windowHeight = parent && parent->window() ? parent->window()->height() : 800;
    // The height follows the parent window within bounds: 800 gives 540, 600 would give 340 and is
    // raised to 440, 1000 would give 740 and is cut to 680.
    setFixedSize(420, std::clamp(windowHeight - 260, 440, 680));
    m_previews = new activities::TivroDashPreviews(*m_deps.timers, m_deps.makePlayer, std::move(onPreviewing), this);
    // A preview that starts or stops alters the look of its row, and the list has no partial
    // update, so it is built anew.
    connect(m_previews, &activities::TivroDashPreviews::changed, this, &TivroDashPickerDialog::rebuild);

    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(i18n::tr(QStringLiteral("tivrodash_pick_song")), this);
    QFont big = title->font();
    big.setPixelSize(18);
    big.setBold(true);
    title->setFont(big);
    column->addWidget(title);

    auto *inside = new QWidget;
    auto *insideColumn = new QVBoxLayout(inside);
    auto *file = new QPushButton(i18n::tr(QStringLiteral("tivrodash_pick_file")), inside);
    file->setObjectName(QStringLiteral("tivrodash_pick_file"));
    file->setIcon(QIcon());
    file->setText(QString(QChar(kUpload)) + QStringLiteral("  ") + i18n::tr(QStringLiteral("tivrodash_pick_file")));
    file->setCursor(Qt::PointingHandCursor);
    insideColumn->addWidget(file, 0, Qt::AlignHCenter);
    auto *note = new QLabel(i18n::tr(QStringLiteral("tivrodash_upload_note")), inside);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textSecondary().name()));
    insideColumn->addWidget(note);
    m_zone = new UploadDropZone(inside, this);
    m_zone->setObjectName(QStringLiteral("tivrodash_drop_zone"));
    m_zone->setLabel(i18n::tr(QStringLiteral("tivrodash_drop_song")));
    m_zone->setMultiple(false);
    // The zone gets the same limit that chooseAudioFile reads up to, so both ways in agree on the
    // largest file.
    m_zone->setMaxBytes(activities::kTivroDashMostBytes);
    m_zone->setBorderRadius(10);
    m_zone->setOnFiles([this](const DroppedFiles &files) { dropped(files); });
    column->addWidget(m_zone);
    connect(file, &QPushButton::clicked, this, [this] { async::detach(this, pickFile(), "tivro dash file"); });

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("tivrodash_error"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *listHost = new QWidget;
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(4);
    scroll->setWidget(listHost);
    column->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    column->addLayout(buttons);

    // Closing stops the preview, whichever way the dialog closes.
    connect(this, &QDialog::finished, m_previews, [this] { m_previews->stop(); });
    // The calls come last because both fill m_list, and load() also uses m_errorLabel. A QCoro
    // task starts running when it is called, so load() gets as far as its first wait before the
    // constructor returns.
    rebuild();
    async::detach(this, load(), "tivro dash library");
}

TivroDashPickerDialog::~TivroDashPickerDialog() = default;

// Clears the old error, shows the loading state, fetches the tracks and shows the outcome.
// `loaded` is emitted after success and after a TivroDashError alike, once the list is up to date.
QCoro::Task<> TivroDashPickerDialog::load()
{
    async::OwnerGuard guard(this);
    m_loading = true;
    m_error.reset();
    showError();
    rebuild();
    std::optional<QList<TivroDashLibraryTrack>> tracks;
    // The error code is kept in a local until the guard has been tested, because members may not
    // be written if the dialog went away during the request.
    std::optional<QString> code;
    try {
        tracks = co_await m_deps.api.featured();
    } catch (const activities::TivroDashError &e) {
        code = e.code;
    }
    if (!guard)
        co_return;
    m_loading = false;
    // On failure m_tracks keeps its earlier value, so a list that was already there stays visible
    // under the error.
    if (tracks)
        m_tracks = std::move(tracks);
    if (code) {
        m_error = code;
        showError();
    }
    rebuild();
    Q_EMIT loaded();
}

QCoro::Task<> TivroDashPickerDialog::pickFile()
{
    async::OwnerGuard guard(this);
    // A picker supplied in the deps replaces the built-in file dialog; both give the same kind of
    // task.
    auto picking = m_deps.pickFile ? m_deps.pickFile(this) : chooseAudioFile(this);
    std::optional<TivroDashFileChoice> picked = co_await std::move(picking);
    // The second half covers a cancelled choice, which leaves the dialog and any error shown as
    // they were.
    if (!guard || !picked)
        co_return;
    choose(std::move(*picked));
}

void TivroDashPickerDialog::dropped(const DroppedFiles &files)
{
    if (files.isEmpty())
        return;
    // Only the first file counts, even if more are delivered.
    const DroppedFile &first = files.first();
    TivroDashFileChoice choice;
    choice.bytes = first.bytes;
    choice.name = first.name;
    choice.mimeType = activities::tivroDashMimeOf(first.name);
    // The type derived from the file name wins; the one that came with the drop is used only if
    // the name gives none.
    if (!choice.mimeType)
        choice.mimeType = first.mimeType;
    choose(std::move(choice));
}

// The common end of picked and dropped files. A problem is a code that showError turns into text;
// the dialog then stays open and a running preview goes on.
void TivroDashPickerDialog::choose(TivroDashFileChoice choice)
{
    if (const auto problem = activities::tivroDashFileProblem(choice.name, choice.bytes.size(), choice.mimeType)) {
        m_error = problem;
        showError();
        return;
    }
    m_previews->stop();
    // Stored before accept(), because accepting completes the wait in showTivroDashPicker, which
    // then reads the choice.
    m_choice = std::move(choice);
    accept();
}

// `track` refers to the copy inside the click handler of a row button. It stays valid even if
// stopping the preview rebuilds the list, since rebuild() deletes old rows only later.
void TivroDashPickerDialog::pickTrack(const TivroDashLibraryTrack &track)
{
    m_previews->stop();
    m_choice = track;
    accept();
}

// Makes the label match m_error and must be called after each change to it. The code becomes the
// end of a translation key.
void TivroDashPickerDialog::showError()
{
    m_errorLabel->setVisible(m_error.has_value());
    if (!m_error)
        return;
    m_errorLabel->setText(i18n::tr(QStringLiteral("tivrodash_error_") + *m_error));
    m_errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(errorInk().name()));
}

// Throws away every row and builds the list from m_loading, m_tracks and the preview's state, so
// it can be called at any time once m_list exists. It ends early with a single label while the
// first load runs or when there are no tracks.
void TivroDashPickerDialog::rebuild()
{
    // takeAt passes ownership of the layout item but not of its widget, so the two are freed
    // separately. Gaps and stretches are items without a widget.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Out of sight at once; deleted once the click that rebuilt the list has returned.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QWidget *host = m_list->parentWidget();
    // The loading text appears only while there is nothing else to show; a reload with tracks
    // present keeps them on screen.
    if (m_loading && !m_tracks) {
        auto *spinner = new QLabel(i18n::tr(QStringLiteral("loading")), host);
        spinner->setObjectName(QStringLiteral("tivrodash_loading"));
        spinner->setAlignment(Qt::AlignCenter);
        m_list->addWidget(spinner, 1);
        return;
    }
    if (!m_tracks || m_tracks->isEmpty()) {
        auto *empty = new QLabel(i18n::tr(QStringLiteral("tivrodash_library_empty")), host);
        empty->setObjectName(QStringLiteral("tivrodash_library_empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textSecondary().name()));
        m_list->addWidget(empty, 1);
        return;
    }
    const std::optional<QString> &playing = m_previews->previewing();
    for (const activities::TivroDashGroup &group : activities::tivroDashGroups(*m_tracks)) {
        // A group without a style gets its rows but no header.
        if (group.style) {
            auto *header = new QWidget(host);
            auto *line = new QHBoxLayout(header);
            line->setContentsMargins(4, 6, 4, 2);
            auto *name = new QLabel(styleLabel(*group.style).toUpper(), header);
            name->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textSecondary().name()));
            const auto range = activities::tivroDashStyleRange(*group.style);
            auto *levels = new QLabel(i18n::trArgs(QStringLiteral("tivrodash_level_range"),
                                                   {{QStringLiteral("from"), QString::number(range.from)},
                                                    {QStringLiteral("to"), QString::number(range.to)}})
                                          .toUpper(),
                                      header);
            levels->setStyleSheet(QStringLiteral("color: %1;").arg(styleInk(*group.style).name()));
            line->addWidget(name);
            line->addStretch(1);
            line->addWidget(levels);
            m_list->addWidget(header);
        }
        for (const TivroDashLibraryTrack &track : group.tracks) {
            // An empty optional equals no id, so no row is lit while nothing is previewed. At most
            // the rows with the previewed id are lit.
            const bool lit = playing == track.id;
            const bool starting = lit && m_previews->starting();
            auto *row = new QWidget(host);
            row->setObjectName(QStringLiteral("tivrodash_track_row_") + track.id);
            row->setFixedHeight(56);
            // Needed for a plain QWidget to paint the gradient set below. The '#' selector limits
            // the gradient to the row itself, while its labels and buttons only turn white.
            row->setAttribute(Qt::WA_StyledBackground);
            if (lit)
                row->setStyleSheet(
                    QStringLiteral("#%1 { border-radius: 8px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0, "
                                   "stop:0 %2, stop:0.5 %3, stop:1 %4); } QLabel, QPushButton { color: white; }")
                        .arg(row->objectName(), AppColors::palette().primaryDark.name(),
                             AppColors::palette().primary.name(), AppColors::palette().secondary.name()));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(4, 4, 8, 4);
            auto *cover = new QToolButton(row);
            cover->setObjectName(QStringLiteral("tivrodash_preview_") + track.id);
            cover->setFixedSize(48, 48);
            cover->setFont(glyph::iconFont(22));
            // Three states: play when idle, stop when lit, and no character while the preview is
            // starting, because the label added below then shows an ellipsis over the button.
            cover->setText(starting ? QString() : QString(QChar(lit ? kStop : kPlay)));
            const QString tip =
                i18n::tr(lit ? QStringLiteral("tivrodash_preview_stop") : QStringLiteral("tivrodash_preview"));
            cover->setToolTip(tip);
            cover->setAccessibleName(tip + QStringLiteral(": ") + track.title);
            // The play mark sits on a small dark round in the cover box.
            cover->setStyleSheet(
                QStringLiteral("QToolButton { background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, "
                               "stop:0 rgba(0,0,0,160), stop:0.52 rgba(0,0,0,160), stop:0.56 %1, stop:1 %1); "
                               "color: white; border-radius: 8px; %2 }")
                    .arg(AppColors::inputFill().name(),
                         lit ? QStringLiteral("border: 2px solid white;") : QStringLiteral("border: 0;")));
            if (starting) {
                auto *spin = new QLabel(QStringLiteral("\u2026"), cover);
                spin->setObjectName(QStringLiteral("tivrodash_preview_loading_") + track.id);
                spin->setAlignment(Qt::AlignCenter);
                spin->setGeometry(0, 0, 48, 48);
            }
            // The track is captured by value, as the handler runs after the loop and its groups
            // are gone. The same holds for the pick button further down.
            connect(cover, &QToolButton::clicked, this, [this, track] { m_previews->toggle(track); });
            line->addWidget(cover);
            auto *pick = new QPushButton(row);
            pick->setObjectName(QStringLiteral("tivrodash_track_") + track.id);
            pick->setFlat(true);
            pick->setCursor(Qt::PointingHandCursor);
            pick->setStyleSheet(QStringLiteral("text-align: left; border: 0; padding: 0 6px;"));
            const QString caption = trackCaption(track);
            // The title stands on the first line and the caption on a second, which is left out
            // when there is no caption so that no blank line remains.
            pick->setText(caption.isEmpty() ? track.title : track.title + QLatin1Char('\n') + caption);
            pick->setAccessibleName(track.level
                                        ? i18n::trArgs(QStringLiteral("tivrodash_ride_level"),
                                                       {{QStringLiteral("title"), track.title},
                                                        {QStringLiteral("level"), QString::number(*track.level)}})
                                        : track.title);
            connect(pick, &QPushButton::clicked, this, [this, track] { pickTrack(track); });
            line->addWidget(pick, 1);
            // Tracks without a level get neither meter nor number. On a lit row both are white
            // instead of the style's colour, to stand out from the gradient.
            if (track.level) {
                const QColor ink = lit ? QColor(Qt::white) : styleInk(*activities::tivroDashStyleOf(track.level));
                line->addWidget(new SongLevelMeter(int(*track.level), ink, lit, row));
                auto *level = new QLabel(i18n::tr(QStringLiteral("tivrodash_level_short")) + QLatin1Char('\n') +
                                             QString::number(*track.level),
                                         row);
                level->setObjectName(QStringLiteral("tivrodash_level_") + track.id);
                level->setAlignment(Qt::AlignCenter);
                level->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name()));
                line->addWidget(level);
            }
            m_list->addWidget(row);
        }
        m_list->addSpacing(10);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    m_list->addStretch(1);
}

// Returns nothing if the anchor is gone, the timers are missing, the user cancels, or the dialog
// is destroyed while it is open.
QCoro::Task<std::optional<activities::TivroDashChoice>> showTivroDashPicker(QPointer<QWidget> anchor, PickerDeps deps,
                                                                            std::function<void(bool on)> onPreviewing)
{
    if (!anchor || !deps.timers)
        co_return std::nullopt;
    auto *dialog = new TivroDashPickerDialog(std::move(deps), std::move(onPreviewing), anchor->window());
    QPointer<TivroDashPickerDialog> guard(dialog);
    const int result = co_await dialogs::openAndWait(dialog);
    std::optional<activities::TivroDashChoice> choice;
    if (guard) {
        // The choice is read only after an accept and while the dialog still exists. It is copied
        // out before deleteLater, so the result does not depend on the dialog.
        if (result == QDialog::Accepted)
            choice = guard->choice();
        guard->deleteLater();
    }
    co_return choice;
}

} // namespace tivro_dash_view
