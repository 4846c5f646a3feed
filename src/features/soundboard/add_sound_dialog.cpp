/*
 * Builds the dialog that turns a file or a clip of the call into an upload. A source enters
 * through the constructor or takeFile(), a file is then measured by a coroutine, and the timeline
 * callbacks move the chosen window inside it. State lives in the members, and sync() redraws the
 * widgets from them, so code that changes a member calls sync() afterwards. Preview and save are
 * coroutines that hold a QPointer to the dialog and test it after an await, because the dialog may
 * be closed and deleted meanwhile. The file also holds the player that previews go through when
 * the routed output is used.
 */
#include "features/soundboard/add_sound_dialog.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/l10n/translations.h"
#include "core/media/plugin/sound_output.h"
#include "core/soundboard/crop_rules.h"
#include "core/soundboard/soundboard_service.h"
#include "core/soundboard/upload_errors.h"
#include "core/soundboard/wav.h"
#include "core/theme/app_colors.h"
#include "features/soundboard/crop_window.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/dropzone/upload_drop_zone.h"

namespace soundboard_view {

namespace {

constexpr int kDialogWidth = 640;
constexpr int kFieldSide = 44;
constexpr Glyph kAddReactionGlyph{0xe7f2};
// The timeline can be zoomed above this length: 30000 ms still shows whole, 30001 ms can be
// zoomed. The crop window's zoom callback and the two zoom buttons share the limit.
constexpr qint64 kZoomableMs = 30000;

// Routed previews: one at a time, cut to its window by the output itself.
class RoutedAudio final : public AddSoundAudio
{
public:
    explicit RoutedAudio(media::SoundOutput *output) : m_output(output) {}

    // Ends when the sound is done, when stop() completes it, or when it could not start. A failed
    // start is logged and not thrown, so the caller sees an ordinary end. The type is not needed
    // here, so its parameter has no name.
    QCoro::Task<> play(QByteArray bytes, QString, qint64 startMs, qint64 endMs) override
    {
        // Ends an earlier preview first; its play() is then released from its wait.
        stop();
        if (!m_output)
            co_return;
        std::shared_ptr<media::NativeSound> sound = m_output->createRoutedSound();
        if (!sound)
            co_return;
        // Stored before the first await, so stop() can reach a sound that is still starting. The
        // member is weak: the local `sound` keeps the object alive for as long as this coroutine
        // runs.
        m_sound = sound;
        media::NativeSound::Source source;
        source.bytes = std::move(bytes);
        auto starting = caught(sound->start(startMs, endMs, 1.0, std::move(source)));
        const Caught<void> started = co_await std::move(starting);
        if (started.error) {
            qDebug().noquote() << QStringLiteral("soundboard: could not play the preview: ") +
                                      async::describe(started.error);
            sound->stop();
            co_return;
        }
        // The coroutine stays here while the sound plays; this is what makes `play` complete at
        // the end of the preview and not at its start.
        co_await sound->done().wait();
    }
    void stop() override
    {
        // The member is emptied before the sound is stopped, so a second stop() finds nothing and
        // does nothing. An expired reference is skipped in the same way.
        if (const std::shared_ptr<media::NativeSound> sound =
                std::exchange(m_sound, std::weak_ptr<media::NativeSound>()).lock()) {
            sound->stop();
            // Completing `done` lets the waiting play() return, and through it the dialog's
            // preview() puts the play button back.
            sound->done().complete();
        }
    }
    QCoro::Task<std::optional<qint64>> duration(QByteArray bytes, QString) override
    {
        if (!m_output)
            co_return std::nullopt;
        co_return co_await m_output->duration(std::move(bytes));
    }
    QCoro::Task<std::optional<DecodedFile>> decode(QByteArray bytes, QString, qint64 startMs, qint64 endMs) override
    {
        if (!m_output)
            co_return std::nullopt;
        const std::optional<media::DecodedSound> decoded = co_await m_output->decode(std::move(bytes), startMs, endMs);
        if (!decoded)
            co_return std::nullopt;
        co_return DecodedFile{decoded->lengthMs, decoded->peaks, decoded->samples};
    }

private:
    // Becomes null when the output is destroyed, which is why each method that uses it tests it
    // first and answers with nothing.
    QPointer<media::SoundOutput> m_output;
    std::weak_ptr<media::NativeSound> m_sound;
};

// The platform picker for one mp3, wav, ogg or m4a file; none when nothing was picked.
std::optional<QString> pickWithDialog(QWidget *parent)
{
    // Blocks in a nested event loop until the picker closes, so the caller must expect its own
    // widget to be gone afterwards.
    const QString path = QFileDialog::getOpenFileName(parent, i18n::tr(QStringLiteral("soundboard_add_choose")), {},
                                                      QStringLiteral("Audio (*.mp3 *.wav *.ogg *.m4a)"));
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

QString secondsAgo(qint64 ms)
{
    return i18n::trArgs(QStringLiteral("soundboard_seconds_ago"),
                        {{QStringLiteral("s"), QString::number(soundboard::roundAway(qreal(ms) / 1000.0))}});
}

} // namespace

// The fallback for a player that cannot decode: with none, measure() asks duration() instead and
// cut() falls back to upload().
QCoro::Task<std::optional<DecodedFile>> AddSoundAudio::decode(QByteArray, QString, qint64, qint64)
{
    co_return std::nullopt;
}

// A null output is allowed: the player then plays nothing and answers none, so callers need no
// null check of their own.
std::shared_ptr<AddSoundAudio> routedAddSoundAudio(media::SoundOutput *output)
{
    return std::make_shared<RoutedAudio>(output);
}

// Returns at once, since open() does not wait for the dialog to close. The dialog deletes itself
// on close, so a caller that keeps the pointer needs a QPointer.
AddSoundDialog *showAddSoundDialog(QWidget *anchor, AddSoundDialog::Context context, std::optional<QVector<float>> clip,
                                   std::optional<DroppedFile> file)
{
    auto *dialog =
        new AddSoundDialog(std::move(context), std::move(clip), std::move(file), anchor ? anchor->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

AddSoundDialog::AddSoundDialog(Context context, std::optional<QVector<float>> clip, std::optional<DroppedFile> file,
                               QWidget *parent)
    : QDialog(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("add_sound_dialog"));
    setWindowTitle(i18n::tr(QStringLiteral("soundboard_add_title")));
    setModal(true);
    // From here on `audio` and `pickFile` are set, and the rest of the class calls them without a
    // test. `pickEmoji` has no such default.
    if (!m_context.audio)
        m_context.audio = routedAddSoundAudio(nullptr);
    if (!m_context.pickFile)
        m_context.pickFile = pickWithDialog;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto *title = new QLabel(i18n::tr(QStringLiteral("soundboard_add_title")), content);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    title->setFont(bold);
    column->addWidget(title);
    m_subtitle = new QLabel(content);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);

    // With no source: the empty box.
    m_empty = new QWidget(content);
    m_empty->setObjectName(QStringLiteral("add_sound_empty"));
    m_empty->setFixedHeight(120);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    auto *hint = new QLabel(i18n::tr(QStringLiteral("soundboard_add_drop_hint")), m_empty);
    hint->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(hint);
    m_pick = new QPushButton(QStringLiteral("⤒  ") + i18n::tr(QStringLiteral("soundboard_add_choose")), m_empty);
    m_pick->setObjectName(QStringLiteral("add_sound_pick"));
    connect(m_pick, &QPushButton::clicked, this, [this] { pick(); });
    emptyColumn->addWidget(m_pick, 0, Qt::AlignHCenter);
    column->addWidget(m_empty);

    // With one: the timeline.
    m_timeline = new QWidget(content);
    auto *timeline = new QVBoxLayout(m_timeline);
    timeline->setContentsMargins(0, 0, 0, 0);
    CropWindow::Callbacks callbacks;
    // The crop window reports a new selection here. The view follows it first, then sync() hands
    // both back to the crop window, so the members stay the one source of the times.
    callbacks.changed = [this](qint64 start, qint64 end) {
        m_startMs = start;
        m_endMs = end;
        m_view = soundboard::followWindow(m_view, m_totalMs, m_startMs, m_endMs);
        sync();
    };
    callbacks.pan = [this](qint64 delta) {
        m_view = soundboard::panView(m_view, m_totalMs, delta);
        sync();
    };
    callbacks.zoom = [this](qreal factor, qint64 anchor) {
        if (m_totalMs > kZoomableMs)
            zoom(factor, anchor);
    };
    m_crop = new CropWindow(std::move(callbacks), m_timeline);
    m_crop->setObjectName(QStringLiteral("add_sound_wave"));
    m_crop->setFixedHeight(92);
    timeline->addWidget(m_crop);
    auto *under = new QHBoxLayout;
    m_left = new QLabel(m_timeline);
    m_selected = new QLabel(m_timeline);
    m_right = new QLabel(m_timeline);
    m_zoomOut = new QToolButton(m_timeline);
    m_zoomOut->setObjectName(QStringLiteral("add_sound_zoom_out"));
    m_zoomOut->setText(QStringLiteral("−"));
    m_zoomOut->setToolTip(i18n::tr(QStringLiteral("soundboard_zoom_out")));
    // A factor above 1 widens the visible span and one below 1 narrows it; the buttons pass no
    // anchor, unlike the crop window's own zoom.
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { zoom(2.0, std::nullopt); });
    m_zoomIn = new QToolButton(m_timeline);
    m_zoomIn->setObjectName(QStringLiteral("add_sound_zoom_in"));
    m_zoomIn->setText(QStringLiteral("+"));
    m_zoomIn->setToolTip(i18n::tr(QStringLiteral("soundboard_zoom_in")));
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { zoom(0.5, std::nullopt); });
    under->addWidget(m_left);
    under->addStretch(1);
    under->addWidget(m_selected);
    under->addWidget(m_zoomOut);
    under->addWidget(m_zoomIn);
    under->addStretch(1);
    under->addWidget(m_right);
    timeline->addLayout(under);
    column->addWidget(m_timeline);

    // Play, emoji, name.
    auto *fields = new QHBoxLayout;
    m_play = new QToolButton(content);
    m_play->setObjectName(QStringLiteral("add_sound_play"));
    m_play->setFixedSize(kFieldSide, kFieldSide);
    // One button both starts and stops. Stopping does not touch m_playing: the pending play()
    // completes, and preview() then clears the flag and redraws.
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_playing)
            m_context.audio->stop();
        else
            async::detach(this, preview(), "add-sound preview");
    });
    fields->addWidget(m_play);
    // The chosen emoji, or the add-reaction icon before one is chosen; it opens the picker.
    m_emoji = new GlyphButton(QString(), kAddReactionGlyph, 22, ButtonVariant::outlined, content);
    m_emoji->setObjectName(QStringLiteral("add_sound_emoji"));
    m_emoji->setToolTip(i18n::tr(QStringLiteral("emoji")));
    m_emoji->setFixedSize(kFieldSide, kFieldSide);
    // Set once, as the context does not change later. It also protects pickEmoji(), which calls
    // the function without testing it, and calling an empty std::function throws.
    m_emoji->setEnabled(bool(m_context.pickEmoji));
    connect(m_emoji, &QPushButton::clicked, this, [this] { async::detach(this, pickEmoji(), "add-sound emoji"); });
    fields->addWidget(m_emoji);
    m_name = new QLineEdit(content);
    m_name->setObjectName(QStringLiteral("add_sound_name"));
    m_name->setPlaceholderText(i18n::tr(QStringLiteral("soundboard_name_hint")));
    m_name->setMaxLength(32);
    m_name->setMinimumHeight(kFieldSide);
    // The name is one of the conditions of canSave(), so each edit has to refresh the save button.
    connect(m_name, &QLineEdit::textChanged, this, [this] { sync(); });
    // Enter gets here even while the save button is off; save() therefore checks canSave() itself.
    connect(m_name, &QLineEdit::returnPressed, this, [this] { async::detach(this, save(), "sound upload"); });
    fields->addWidget(m_name, 1);
    column->addLayout(fields);

    m_error = new QLabel(content);
    m_error->setObjectName(QStringLiteral("add_sound_error"));
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::danger().name()));
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_otherFile = new QPushButton(i18n::tr(QStringLiteral("soundboard_add_other_file")), content);
    m_otherFile->setObjectName(QStringLiteral("add_sound_other_file"));
    connect(m_otherFile, &QPushButton::clicked, this, [this] { pick(); });
    buttons->addWidget(m_otherFile);
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")), content);
    cancel->setObjectName(QStringLiteral("add_sound_cancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_save = new QPushButton(content);
    m_save->setObjectName(QStringLiteral("add_sound_save"));
    m_save->setText(m_context.serverName.isEmpty() ? i18n::tr(QStringLiteral("save"))
                                                   : i18n::trArgs(QStringLiteral("soundboard_save_to"),
                                                                  {{QStringLiteral("server"), m_context.serverName}}));
    connect(m_save, &QPushButton::clicked, this, [this] { async::detach(this, save(), "sound upload"); });
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    column->addStretch(1);

    // The whole dialog takes a dropped or pasted file.
    m_drop = new UploadDropZone(content, this);
    m_drop->setObjectName(QStringLiteral("add_sound_drop"));
    m_drop->setLabel(i18n::tr(QStringLiteral("soundboard_drop_label")));
    m_drop->setMultiple(false);
    m_drop->setMaxBytes(soundboard::kMostFileBytes);
    m_drop->setOnFiles([this](const DroppedFiles &files) {
        if (!files.isEmpty())
            takeFile(files.first());
    });
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_drop);
    resize(kDialogWidth, sizeHint().height());
    setMaximumWidth(kDialogWidth);

    // Covers accept and reject alike, so a preview does not play on after the dialog has closed.
    connect(this, &QDialog::finished, this, [this] { m_context.audio->stop(); });
    // A clip belongs to its call: leaving or switching calls takes the dialog with it.
    if (m_context.service) {
        m_call = m_context.service->call();
        // The value passed is ignored; the current call is compared with the one remembered at
        // opening. A file does not depend on a call, so without a clip the dialog stays open.
        m_callWatch = m_context.service->callChanged().listen(this, [this](const bool &) {
            if (m_clip && m_context.service && m_context.service->call() != m_call) {
                // Cleared before reject(), so a further call change while the dialog closes fails
                // the test above and does not reject twice.
                m_clip.reset();
                m_context.audio->stop();
                reject();
            }
        });
    }

    if (clip) {
        // The length is read before the clip is moved away in the next line.
        const soundboard::ClipOpening o = soundboard::clipOpening(clip->size());
        m_clip = std::move(clip);
        m_totalMs = o.totalMs;
        m_startMs = o.startMs;
        m_endMs = o.endMs;
    }
    // Draws the state before the file is tried: if takeFile() refuses it, the clip or the empty
    // box remains as the source. An accepted file replaces a clip given along with it.
    sync();
    if (file)
        takeFile(std::move(*file));
    m_name->setFocus();
}

AddSoundDialog::~AddSoundDialog()
{
    // Also covers a dialog destroyed without being closed. A running preview() holds its own
    // reference to the player, so the player outlives the dialog until that coroutine ends.
    m_context.audio->stop();
}

void AddSoundDialog::keyPressEvent(QKeyEvent *event)
{
    // Enter belongs to the name field (it saves from there); the dialog does not close on it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    // Other keys keep QDialog's handling, so Escape still rejects the dialog.
    QDialog::keyPressEvent(event);
}

void AddSoundDialog::pick()
{
    // The source must stay as it is while save() is cutting and sending it.
    if (m_saving)
        return;
    // The picker may run its own event loop, in which the dialog can be deleted; `self` tells that
    // before a member is touched.
    QPointer<AddSoundDialog> self(this);
    const std::optional<QString> path = m_context.pickFile(this);
    if (!self || !path)
        return;
    QFile f(*path);
    DroppedFile file;
    // mimeType keeps its default, so the name with its extension is what takenMime() has to go by.
    file.name = QFileInfo(*path).fileName();
    // The size first: a file too large to take is never read.
    if (f.size() > soundboard::kMostFileBytes) {
        showError(QStringLiteral("soundboard_error_file_too_big"));
        return;
    }
    if (f.open(QIODevice::ReadOnly))
        file.bytes = f.readAll();
    takeFile(std::move(file));
}

// All checks come before the first change of state, so a refused file leaves source, window and
// preview untouched and just shows its error.
void AddSoundDialog::takeFile(DroppedFile file)
{
    const std::optional<QString> mime = soundboard::takenMime(file.name, file.mimeType);
    // The type goes in as an optional: `*mime` below relies on a missing type being refused here.
    if (const std::optional<QString> refusal = soundboard::takeRefusal(mime, file.bytes.size())) {
        showError(*refusal);
        return;
    }
    m_context.audio->stop();
    // Numbers the takes so that a late measurement can be told apart. If file 1 is still decoding
    // when file 2 arrives, m_takes is 2, and the coroutine of take 1 drops its result.
    const int take = ++m_takes;
    m_file = FileSource{std::move(file.bytes), file.name, *mime};
    // There is one source at a time, and upload(), preview() and sync() look at the clip before
    // the file, so an old clip would hide the new file.
    m_clip.reset();
    m_envelope.reset();
    m_errorKey.clear();
    // Until measure() ends, the times still belong to the former source; the flag keeps play and
    // save off and the waveform hidden for that long.
    m_loading = true;
    m_view = {};
    sync();
    async::detach(this, measure(*m_file, take), "add-sound measure");
}

// Finds the length of a new file and resets the window. It works on its own copy of the source, so
// a later take may replace m_file while it waits. A file that can be neither decoded nor measured
// is still accepted, with an assumed length.
QCoro::Task<> AddSoundDialog::measure(FileSource file, int take)
{
    QPointer<AddSoundDialog> self(this);
    // A reference of its own keeps the player alive across the awaits, even if the dialog goes.
    std::shared_ptr<AddSoundAudio> audio = m_context.audio;
    // Decoded, the file has its waveform; else only its length is measured.
    auto decoding = caught(audio->decode(file.bytes, file.mime, 0, 0));
    const Caught<std::optional<DecodedFile>> decoded = co_await std::move(decoding);
    // `self` is tested first, because m_takes is a member of the dialog that may be gone.
    if (!self || take != m_takes)
        co_return;
    std::optional<qint64> ms;
    m_envelope.reset();
    if (!decoded.error && *decoded.value) {
        ms = (*decoded.value)->lengthMs;
        m_envelope = (*decoded.value)->peaks;
    } else {
        auto asking = caught(audio->duration(file.bytes, file.mime));
        const Caught<std::optional<qint64>> length = co_await std::move(asking);
        // Tested again, as the second await gives the dialog another chance to close or take a
        // newer file.
        if (!self || take != m_takes)
            co_return;
        ms = length.error ? std::nullopt : *length.value;
    }
    m_loading = false;
    // An unknown length, and one of zero or less, is replaced by a fixed length, so the timeline
    // has a span to draw.
    m_totalMs = ms && *ms > 0 ? *ms : soundboard::kUnknownLengthMs;
    m_startMs = 0;
    // The window opens at the start, as long as allowed: with the limit of 5 seconds, a 3000 ms
    // file gets 0 to 3000 and a 12000 ms file 0 to 5000.
    m_endMs = std::min(m_totalMs, soundboard::kMaxWindowMs);
    // The file stays as the source, but its window is as short as the file, so canSave() refuses
    // it too.
    if (m_totalMs < soundboard::kMinWindowMs)
        m_errorKey = QStringLiteral("soundboard_error_window");
    sync();
}

void AddSoundDialog::zoom(qreal factor, std::optional<qint64> anchor)
{
    m_view = soundboard::zoomView(m_view, m_totalMs, m_startMs, m_endMs, factor, anchor);
    sync();
}

QCoro::Task<> AddSoundDialog::pickEmoji()
{
    QPointer<AddSoundDialog> self(this);
    auto picking = m_context.pickEmoji(this);
    const std::optional<QString> picked = co_await std::move(picking);
    // Closing the picker without a choice keeps the emoji chosen before.
    if (self && picked)
        self->setEmoji(*picked);
}

void AddSoundDialog::setEmoji(const QString &emoji)
{
    // One emoji: of a longer text, its last grapheme.
    const QString text = emoji.trimmed();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype last = 0;
    // Finds where the last grapheme starts; the boundary at the very end is not counted. For two
    // letters and an emoji of two UTF-16 units the boundaries are 1, 2 and 4, so `last` is 2 and
    // the emoji remains. A single grapheme leaves `last` at 0 and is kept whole.
    for (qsizetype at = graphemes.toNextBoundary(); at != -1; at = graphemes.toNextBoundary())
        if (at < text.size())
            last = at;
    m_emojiText = text.mid(last);
    // The button shows either the icon or the text; an empty emoji brings the add-reaction icon
    // back.
    m_emoji->setGlyph(m_emojiText.isEmpty() ? kAddReactionGlyph : Glyph{});
    m_emoji->setText(m_emojiText);
}

void AddSoundDialog::showError(const QString &key)
{
    m_errorKey = key;
    sync();
}

// The one rule for saving, used for the button's state and again inside save(). A window of
// exactly the minimum length passes.
bool AddSoundDialog::canSave() const
{
    return (m_file || m_clip) && !m_loading && !m_saving && m_endMs - m_startMs >= soundboard::kMinWindowMs &&
           !m_name->text().trimmed().isEmpty();
}

// Picks the form without decoding: the clip's window, else the cut file, else the whole file. None
// means there is no source.
std::optional<soundboard::SoundWindow> AddSoundDialog::upload() const
{
    if (m_clip)
        return soundboard::clipUpload(*m_clip, m_startMs, m_endMs);
    if (!m_file)
        return std::nullopt;
    if (std::optional<soundboard::SoundWindow> cut =
            soundboard::cutSoundWindow(m_file->bytes, m_file->mime, m_startMs, m_endMs))
        return cut;
    // The uncut file carries its window as offsets: for 2000 to 5000 ms, startMs is 2000 and endMs
    // 5000.
    return soundboard::SoundWindow{m_file->bytes, m_endMs, m_file->mime, m_file->name, m_startMs};
}

QCoro::Task<std::optional<soundboard::SoundWindow>> AddSoundDialog::cut()
{
    // An envelope is there only if the player decoded this file before; clips and other files go
    // the way of upload().
    if (!m_file || !m_envelope)
        co_return upload();
    // The window held to the file before it is decoded.
    const qint64 start = std::clamp<qint64>(m_startMs, 0, m_totalMs);
    // `start` is clamped first and serves as the lower bound here, so the bounds cannot cross and
    // the window cannot end before it begins.
    const qint64 end = std::clamp<qint64>(m_endMs, start, m_totalMs);
    QPointer<AddSoundDialog> self(this);
    std::shared_ptr<AddSoundAudio> audio = m_context.audio;
    auto decoding = caught(audio->decode(m_file->bytes, m_file->mime, start, end));
    const Caught<std::optional<DecodedFile>> decoded = co_await std::move(decoding);
    if (!self || !m_file)
        co_return std::nullopt;
    // A failed or empty decode does not end the save; the file then goes up as upload() makes it.
    if (decoded.error || !*decoded.value || (*decoded.value)->samples.isEmpty())
        co_return upload();
    const QVector<float> &samples = (*decoded.value)->samples;
    // The WAV holds just the window, so its offsets start anew: 2000 to 5000 ms of the file
    // becomes 0 to 3000.
    co_return soundboard::SoundWindow{
        soundboard::encodeWavMono16(samples.constData(), std::size_t(samples.size()), media::DecodedSound::kRate),
        end - start, QStringLiteral("audio/wav"), QStringLiteral("sound.wav"), 0};
}

QCoro::Task<> AddSoundDialog::save()
{
    if (!canSave() || !m_context.service)
        co_return;
    m_context.audio->stop();
    // Set before the first await, so a second Enter or click is stopped by canSave() and the sound
    // is not sent twice.
    m_saving = true;
    m_errorKey.clear();
    sync();
    QPointer<AddSoundDialog> self(this);
    auto cutting = cut();
    const std::optional<soundboard::SoundWindow> sound = co_await std::move(cutting);
    if (!self)
        co_return;
    // The limit applies to what would be sent, not to the source: a large file passes if its cut
    // is small enough.
    if (!sound || sound->bytes.size() > soundboard::kMostUploadBytes) {
        // Cleared before showError(), whose sync() then enables the save button for another try.
        m_saving = false;
        showError(QStringLiteral("soundboard_error_too_big"));
        co_return;
    }
    sync();
    auto sending = caught(m_context.service->upload(m_context.serverId, sound->bytes, sound->name, sound->mime,
                                                    m_name->text().trimmed(), m_emojiText, sound->startMs, sound->endMs,
                                                    m_context.channelId));
    const Caught<void> sent = co_await std::move(sending);
    if (!self)
        co_return;
    m_saving = false;
    if (sent.error) {
        showError(soundboard::uploadErrorKey(sent.error));
        co_return;
    }
    // Emitted before accept(), so listeners run while the dialog is still open.
    Q_EMIT uploaded();
    accept();
}

QCoro::Task<> AddSoundDialog::preview()
{
    if ((!m_file && !m_clip) || m_loading)
        co_return;
    QByteArray bytes;
    QString mime;
    qint64 start = 0, end = 0;
    if (m_clip) {
        // These bytes hold just the window, so playing starts at 0: a selection of 4000 to 6500 ms
        // plays 0 to 2500. A file is passed whole and played between its real offsets.
        bytes = soundboard::clipPreview(*m_clip, m_startMs, m_endMs);
        mime = QStringLiteral("audio/wav");
        end = m_endMs - m_startMs;
    } else {
        bytes = m_file->bytes;
        mime = m_file->mime;
        start = m_startMs;
        end = m_endMs;
    }
    QPointer<AddSoundDialog> self(this);
    std::shared_ptr<AddSoundAudio> audio = m_context.audio;
    m_playing = true;
    sync();
    auto playing = caught(audio->play(std::move(bytes), std::move(mime), start, end));
    // The outcome is not looked at: after an error, too, the button must return to its play state.
    co_await std::move(playing);
    if (!self)
        co_return;
    m_playing = false;
    sync();
}

// Redraws everything from the members and changes none of them. It never sets the text of the name
// field, as that would call it again through textChanged.
void AddSoundDialog::sync()
{
    const bool source = m_file || m_clip;
    if (m_clip)
        m_subtitle->setText(
            i18n::trArgs(QStringLiteral("soundboard_add_sub_clip"),
                         {{QStringLiteral("s"), QString::number(soundboard::roundAway(qreal(m_totalMs) / 1000.0))}}));
    else if (m_file)
        m_subtitle->setText(
            i18n::trArgs(QStringLiteral("soundboard_add_sub_file"), {{QStringLiteral("file"), m_file->name}}));
    else
        m_subtitle->setText(i18n::tr(QStringLiteral("soundboard_add_formats")));
    m_empty->setVisible(!source);
    m_pick->setEnabled(!m_saving);
    m_timeline->setVisible(source);
    m_otherFile->setVisible(bool(m_file));
    m_otherFile->setEnabled(!m_saving);

    // A view that is not zoomed stands for the whole length, whatever its own start and end say.
    const qint64 viewStart = m_view.zoomed() ? m_view.start : 0;
    const qint64 viewEnd = m_view.zoomed() ? m_view.end : m_totalMs;
    m_crop->setVisible(!m_loading);
    m_crop->setTimes(m_totalMs, m_startMs, m_endMs, viewStart, viewEnd);
    if (m_clip) {
        const qsizetype n = m_clip->size();
        // Turns the visible times into sample positions: at 48 kHz, 1000 to 3000 ms is 48000 to
        // 144000. Both ends are held to the clip's size, and `hi` is at least one past `lo` unless
        // the clip ends there.
        const qsizetype lo = std::min<qsizetype>(n, qsizetype(soundboard::kClipPcmRate * viewStart / 1000));
        const qsizetype hi =
            std::min<qsizetype>(n, std::max<qsizetype>(lo + 1, qsizetype(soundboard::kClipPcmRate * viewEnd / 1000)));
        m_crop->setBars(soundboard::peaks(m_clip->constData() + lo, std::size_t(hi - lo)));
    } else if (m_file && m_envelope && !m_loading) {
        // One peak per 10 ms of the file.
        const qsizetype n = m_envelope->size();
        // The same mapping at one peak per 10 ms: 2000 to 5000 ms reads the peaks 200 to 500.
        const qsizetype lo = std::min<qsizetype>(n, qsizetype(viewStart / media::DecodedSound::kPeakMs));
        const qsizetype hi =
            std::min<qsizetype>(n, std::max<qsizetype>(lo + 1, qsizetype(viewEnd / media::DecodedSound::kPeakMs)));
        m_crop->setBars(soundboard::peaks(m_envelope->constData() + lo, std::size_t(hi - lo)));
    } else {
        // While loading, or for a file that was not decoded, there is no waveform to show, though
        // the window can still be chosen once the length is set.
        m_crop->setBars(std::nullopt);
    }
    // A clip is labelled backwards from its end: of 60000 ms with 45000 to 60000 in view, the left
    // label says 15 seconds ago and the right one "now". A file shows plain positions.
    m_left->setText(m_clip ? secondsAgo(m_totalMs - viewStart) : soundboard::clockText(viewStart));
    m_right->setText(
        m_clip ? (viewEnd >= m_totalMs ? i18n::tr(QStringLiteral("soundboard_now")) : secondsAgo(m_totalMs - viewEnd))
               : soundboard::clockText(viewEnd));
    m_selected->setText(i18n::trArgs(
        QStringLiteral("soundboard_selected"),
        {{QStringLiteral("s"), soundboard::soundboardSeconds(m_endMs - m_startMs, i18n::currentLanguage())}}));
    m_selected->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::primary().name()));
    const bool zoomable = m_totalMs > kZoomableMs && !m_loading;
    m_zoomOut->setVisible(zoomable);
    m_zoomIn->setVisible(zoomable);
    m_zoomOut->setEnabled(m_view.zoomed());
    // Zooming in ends when the view is down to the smallest one allowed for the present window, so
    // this depends on the selection as well as the view.
    m_zoomIn->setEnabled(soundboard::minimumView(m_totalMs, m_startMs, m_endMs) < viewEnd - viewStart);

    m_play->setEnabled(source && !m_loading);
    m_play->setText(m_playing ? QStringLiteral("■") : QStringLiteral("▶"));
    m_play->setToolTip(
        i18n::tr(m_playing ? QStringLiteral("soundboard_stop_window") : QStringLiteral("soundboard_play_window")));
    m_error->setVisible(!m_errorKey.isEmpty());
    m_error->setText(m_errorKey.isEmpty() ? QString() : i18n::tr(m_errorKey));
    m_save->setEnabled(canSave());
}

} // namespace soundboard_view
