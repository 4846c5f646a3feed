// The card before sealed audio and video: which attachments get one, its title and the line under
// it; its stages against a scripted attachment cache (nothing before a tap, one load for quick
// taps, every failure to the lock, a retry, the throw-away file's life); and its look in the dark
// and light palettes.
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>
#include <qcoro/qcorosignal.h>

#include "core/bubbles/attachment_cache.h"
#include "core/bubbles/bubble_layout.h"
#include "core/bubbles/media_gate.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/utils/format/responsive.h"
#include "core/utils/media/private_files.h"
#include "features/bubbles/media_gate_card.h"
#include "features/bubbles/sealed_media.h"
#include "screens.h"
#include "test_registry.h"

using namespace bubbles;

namespace {

const QString kGateAddress = QStringLiteral("https://files.example.org/dm/clip.enc");

// The defaults describe a file that opens: "good" is the one key GateOpener accepts, and size 0
// stands for a size that is not shown.
AttachmentRef gateRef(const QString &mime, const QString &name = QStringLiteral("clip"), qint64 size = 0,
                      const QString &fileKey = QStringLiteral("good"))
{
    AttachmentRef::Parts parts;
    // Fixed for every reference, because whichSealedFilesGetACard expects the same text back as
    // the key of the card and of its hit region.
    parts.k = QStringLiteral("dm/clip.enc");
    parts.n = name;
    parts.m = mime;
    parts.s = size;
    parts.fk = fileKey;
    return AttachmentRef(parts);
}

// Builds a message by u2 as seen by u1, with no text, so that the attachment is all there is to
// lay out.
BubbleInput gateInput(const AttachmentRef &ref)
{
    BubbleInput in;
    in.message = ChatMessage::fromJson(Json{{"id", "m1"},
                                            {"channel_id", "c1"},
                                            {"author_id", "u2"},
                                            {"content", ""},
                                            {"attachment_url", kGateAddress.toStdString()},
                                            {"created_at", "2026-05-01T12:00:00Z"}});
    in.authorName = QStringLiteral("Ada");
    in.currentUserId = QStringLiteral("u1");
    // Equal to the message's created_at, so the input does not depend on the clock of the machine
    // that runs the test.
    in.now = QDateTime::fromString(QStringLiteral("2026-05-01T12:00:00Z"), Qt::ISODate);
    in.sealedFile = ref;
    return in;
}

// The window width is read back by the width check in whichSealedFilesGetACard, so the limit is
// computed from the same number as the layout.
LayoutContext gateContext()
{
    LayoutContext ctx;
    ctx.width = 700;
    ctx.windowWidth = 1200;
    ctx.windowHeight = 800;
    return ctx;
}

// Returns the first piece of the kind, or null if there is none. The pointer leads into
// layout.pieces, so the layout must outlive it; callers keep theirs in a named local.
const Piece *gatePiece(const BubbleLayout &layout, PieceKind kind)
{
    for (const Piece &p : layout.pieces)
        if (p.kind == kind)
            return &p;
    return nullptr;
}

// Puts together the expected line on its own instead of asking gateSubtitle, so the two can be
// compared. With "1.5 KB" it gives the wording, a middle dot and "1.5 KB"; with an empty size, the
// wording alone.
QString tapToPlay(const QString &size)
{
    const QString tap = i18n::tr(QStringLiteral("e2ee_media_tap_to_play"));
    return size.isEmpty() ? tap : tap + QStringLiteral(" \u00B7 ") + size;
}

// Opens an "envelope" that is the plain bytes reversed, with the key "good" only.
class GateOpener final : public FileKeyOpener
{
public:
    std::optional<QByteArray> open(const QByteArray &envelope, const QString &fileKey) override
    {
        // Any other key counts as a failed decryption. The "key" row of
        // failuresShowTheLockAndRetry gets here with "bad".
        if (fileKey != QLatin1String("good"))
            return std::nullopt;
        // The envelope is const, so a copy is reversed. Reversing twice gives the start again,
        // which is why this undoes what GateServer::answer does to the plain bytes.
        QByteArray out(envelope);
        std::reverse(out.begin(), out.end());
        return out;
    }
};

// The sealed file's server: counts fetches, answers at once or when released, or fails.
class GateServer : public QObject
{
    Q_OBJECT

public:
    // Counts fetches begun, not finished: a fetch that is still held is already in the number.
    int fetches = 0;
    // Looked at once in each fetch, so it must be set before the load. A held fetch ends only when
    // the test emits released().
    bool hold = false;
    // Read after any hold, and it stays set until a test changes it, so a retry fails as well.
    bool fails = false;
    QByteArray plain = QByteArrayLiteral("sound of the sea");

    AttachmentCache::Fetch fetch()
    {
        // The lambda only passes the pointer on and is no coroutine itself. The coroutine takes it
        // as a by-value parameter, which lives in its own frame; a capture would live in the
        // lambda object, which may be gone when the coroutine resumes.
        return [self = QPointer<GateServer>(this)](QUrl) { return answer(self); };
    }
    // Answers that there is no presigned address, so these tests are left with the plain fetch and
    // its counter.
    static QCoro::Task<std::optional<PresignedUrl>> noPresign(QString) { co_return std::nullopt; }

signals:
    void released();

private:
    static QCoro::Task<std::optional<QByteArray>> answer(QPointer<GateServer> self)
    {
        if (!self)
            co_return std::nullopt;
        // Counted before the wait, with no suspension between the two. Once a test sees the number
        // rise, the coroutine is already listening for released(), and the signal cannot be
        // missed.
        ++self->fetches;
        if (self->hold)
            co_await qCoro(self.data(), &GateServer::released);
        // The pointer is checked again because the server may have been destroyed while the
        // coroutine was suspended.
        if (!self || self->fails)
            co_return std::nullopt;
        // Reverses a copy, so that plain keeps its order for later fetches and for the comparison
        // with the written file.
        QByteArray envelope = self->plain;
        std::reverse(envelope.begin(), envelope.end());
        co_return envelope;
    }
};

// Every card of a palette: audio and video at rest, loading, failed.
class GateSheet : public QWidget
{
public:
    // Six cards with a gap of 8 under each, plus 8 above the first. The 6 must follow the number
    // of entries in the cards array in paintEvent.
    QSize sizeHint() const override { return QSize(380, 8 + 6 * (int(kGateHeight) + 8)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppColors::background());
        struct Card
        {
            QString title;
            bool audio;
            qint64 size;
            GateStage stage;
        };
        // The sizes reach different units: 2516582 is about 2.4 MB, 1536 is 1.5 KB, 1023 stays in
        // bytes, and 0 shows none. The 3 is a long long because 3 << 30 does not fit in a 32-bit
        // int.
        const Card cards[] = {
            {QStringLiteral("voice-note.ogg"), true, 2516582, GateStage::idle},
            {gateTitle(gateRef(QStringLiteral("video/mp4"), QString()), false), false, 0, GateStage::idle},
            {QStringLiteral("holiday.mp4"), false, 3LL << 30, GateStage::ready},
            {QStringLiteral("voice-note.ogg"), true, 2516582, GateStage::loading},
            {QStringLiteral("a rather long file name that does not fit on the card.mp4"), false, 1023,
             GateStage::failed},
            {QStringLiteral("song.mp3"), true, 1536, GateStage::failed},
        };
        double y = 8;
        for (const Card &card : cards) {
            Piece piece{PieceKind::mediaGate, QRectF(8, y, width() - 16, kGateHeight), card.title};
            // The piece has no flag of its own for the kind: a count of 1 means audio, 0 video.
            // The layout test checks the same convention.
            piece.count = card.audio ? 1 : 0;
            // The byte count travels as a double, which holds whole numbers exactly up to 2^53,
            // far above the sizes used here.
            piece.value = double(card.size);
            paintMediaGate(&p, piece, card.stage);
            y += kGateHeight + 8;
        }
    }
};

} // namespace

// Each test function, and each row of a data table, runs between its own init and cleanup, so no
// decrypted file carries over from one to the next.
class TestMediaGate : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Only a path: init does not create the folder. Writing a private file makes it, and the
    // "write" row relies on that by putting a plain file in its place.
    QString m_folder;

    // Hidden files are listed too, so a leftover with a leading dot would be noticed. A folder
    // that does not exist gives an empty list.
    QStringList filesInFolder() const { return QDir(m_folder).entryList(QDir::Files | QDir::Hidden); }

private slots:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_folder = m_dir->filePath(QStringLiteral("media"));
        media::setPrivateMediaDirectoryForTesting(m_folder);
    }
    void cleanup()
    {
        // Changed before the temporary directory is deleted, so that the setting does not go on
        // naming a folder that is gone.
        media::setPrivateMediaDirectoryForTesting(QString());
        m_dir.reset();
    }

    // Sealed audio and video get the card; sealed pictures open in place; other sealed files and
    // media whose key this device lacks stay locked.
    void whichSealedFilesGetACard_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("fileKey");
        QTest::addColumn<int>("expected"); // PieceKind
        QTest::addColumn<bool>("audio");
        QTest::newRow("audio") << "audio/ogg"
                               << "good" << int(PieceKind::mediaGate) << true;
        QTest::newRow("video") << "video/mp4"
                               << "good" << int(PieceKind::mediaGate) << false;
        // The media type has to be matched without regard to case.
        QTest::newRow("audio, upper-case type") << "AUDIO/MPEG"
                                                << "good" << int(PieceKind::mediaGate) << true;
        QTest::newRow("picture") << "image/png"
                                 << "good" << int(PieceKind::image) << false;
        QTest::newRow("document") << "application/pdf"
                                  << "good" << int(PieceKind::lockedBox) << false;
        // An empty file key stands for a key this device does not have; the type alone would have
        // earned a card.
        QTest::newRow("video without its key") << "video/mp4"
                                               << "" << int(PieceKind::lockedBox) << false;
    }
    void whichSealedFilesGetACard()
    {
        QFETCH(QString, mime);
        QFETCH(QString, fileKey);
        QFETCH(int, expected);
        QFETCH(bool, audio);
        const BubbleLayout layout =
            layoutBubble(gateInput(gateRef(mime, QStringLiteral("clip"), 10, fileKey)), gateContext());
        const Piece *piece = gatePiece(layout, PieceKind(expected));
        QVERIFY(piece);
        // Also checks the rows without a card: a picture or a locked box must not come with a gate
        // beside it.
        QCOMPARE(gatePiece(layout, PieceKind::mediaGate) != nullptr, expected == int(PieceKind::mediaGate));
        if (expected != int(PieceKind::mediaGate))
            return;
        QCOMPARE(piece->count == 1, audio);
        QCOMPARE(piece->key, QStringLiteral("dm/clip.enc"));
        QCOMPARE(piece->rect.height(), kGateHeight);
        // The half pixel leaves room for rounding in the layout.
        QVERIFY(piece->rect.width() <= display::messageMediaMaxWidth(gateContext().windowWidth) + 0.5);
        QVERIFY(piece->rect.width() > kGateHeight);
        const auto hit = std::find_if(layout.hits.begin(), layout.hits.end(),
                                      [](const HitRegion &h) { return h.kind == HitKind::sealedMedia; });
        QVERIFY(hit != layout.hits.end());
        QCOMPARE(hit->key, piece->key);
        // The tap area must be exactly the drawn card, and it carries the same key, so a tap leads
        // to the file that is shown.
        QCOMPARE(hit->rect, piece->rect);
    }

    // The title is the file's name, else its kind's wording; the line under it follows the stage,
    // and at rest shows the size in its unit (three steps of 1024 at most).
    void titleAndSubtitle_data()
    {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("name");
        // The column is 64 bits wide because of the GB and TiB rows. Rows must stream a qint64, as
        // QTest checks the type of each value against its column when it runs.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sizeText"); // empty: no size shown
        const QString audioWord = i18n::tr(QStringLiteral("e2ee_media_audio"));
        const QString videoWord = i18n::tr(QStringLiteral("e2ee_media_video"));
        QTest::newRow("no size") << "audio/ogg"
                                 << "song.ogg" << qint64(0) << "song.ogg"
                                 << "";
        // Treated like an unknown size: no number and no dot.
        QTest::newRow("negative size") << "audio/ogg"
                                       << "song.ogg" << qint64(-5) << "song.ogg"
                                       << "";
        QTest::newRow("one byte") << "audio/ogg"
                                  << "song.ogg" << qint64(1) << "song.ogg"
                                  << "1 B";
        QTest::newRow("1023 bytes") << "video/mp4"
                                    << "clip.mp4" << qint64(1023) << "clip.mp4"
                                    << "1023 B";
        // The first value that leaves bytes: 1024 / 1024 = 1.0, while 1023 in the row above is
        // still written whole.
        QTest::newRow("1024 bytes") << "video/mp4"
                                    << "clip.mp4" << qint64(1024) << "clip.mp4"
                                    << "1.0 KB";
        QTest::newRow("1536 bytes") << "video/mp4"
                                    << "clip.mp4" << qint64(1536) << "clip.mp4"
                                    << "1.5 KB";
        // 2516582 / 1024 is about 2457.6, and that / 1024 is just under 2.4, which one decimal
        // rounds to 2.4.
        QTest::newRow("2.4 MB") << "audio/mpeg"
                                << "talk.mp3" << qint64(2516582) << "talk.mp3"
                                << "2.4 MB";
        QTest::newRow("3 GiB") << "video/mp4"
                               << "film.mp4" << (qint64(3) << 30) << "film.mp4"
                               << "3.0 GB";
        // 5 << 40 divided by 1024 three times is 5 * 1024 = 5120. There is no fourth step, so the
        // number grows instead of the unit.
        QTest::newRow("5 TiB stays in GB") << "video/mp4"
                                           << "all.mp4" << (qint64(5) << 40) << "all.mp4"
                                           << "5120.0 GB";
        QTest::newRow("unnamed audio") << "audio/ogg"
                                       << "" << qint64(512) << audioWord << "512 B";
        QTest::newRow("unnamed video") << "video/webm"
                                       << "" << qint64(0) << videoWord << "";
    }
    void titleAndSubtitle()
    {
        QFETCH(QString, mime);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, title);
        QFETCH(QString, sizeText);
        // The wordings come from the tables, not from their keys.
        QVERIFY(!title.startsWith(QLatin1String("e2ee_")));
        QVERIFY(!tapToPlay({}).startsWith(QLatin1String("e2ee_")));
        const BubbleLayout layout = layoutBubble(gateInput(gateRef(mime, name, size)), gateContext());
        const Piece *piece = gatePiece(layout, PieceKind::mediaGate);
        QVERIFY(piece);
        QCOMPARE(piece->text, title);
        // Takes the size from the piece, as the painter gets it, so the comparison below also
        // covers its way through a double.
        const qint64 laidSize = qint64(piece->value);
        QCOMPARE(laidSize, size);
        QCOMPARE(gateSubtitle(GateStage::idle, laidSize), tapToPlay(sizeText));
        QCOMPARE(gateSubtitle(GateStage::ready, laidSize), tapToPlay(sizeText));
        // Loading and failed replace the whole line: the size is left out even when it is known.
        QCOMPARE(gateSubtitle(GateStage::loading, laidSize), i18n::tr(QStringLiteral("e2ee_file_decrypting")));
        QCOMPARE(gateSubtitle(GateStage::failed, laidSize), i18n::tr(QStringLiteral("e2ee_file_failed")));
    }

    // Nothing is fetched before the tap; quick taps load once; the bytes land in a private file
    // named after the type, which goes with the gate.
    void loadsOnTapIntoAPrivateFile()
    {
        GateServer server;
        // Keeps the first load unfinished, so that the second call arrives while the gate is still
        // loading.
        server.hold = true;
        // Declared before the gate, which holds a pointer to it, and therefore destroyed after it.
        AttachmentCache cache(server.fetch(), GateServer::noPresign, std::make_unique<GateOpener>());
        auto gate = std::make_unique<EncryptedMediaGate>(gateRef(QStringLiteral("audio/ogg")), kGateAddress, &cache);
        QList<GateStage> stages;
        connect(gate.get(), &EncryptedMediaGate::stageChanged, this, [&](GateStage s) { stages << s; });
        QCOMPARE(gate->stage(), GateStage::idle);
        QVERIFY(gate->isAudio());
        QCOMPARE(server.fetches, 0);

        gate->load();
        gate->load();
        // Checked without running the event loop: load() must change the stage before it returns,
        // or a second quick tap would find the gate idle.
        QCOMPARE(gate->stage(), GateStage::loading);
        QTRY_COMPARE(server.fetches, 1);
        emit server.released();
        QTRY_COMPARE(gate->stage(), GateStage::ready);
        // One "loading" for two calls shows that the second one was ignored and not merely served
        // from the cache.
        QCOMPARE(stages, (QList<GateStage>{GateStage::loading, GateStage::ready}));
        QCOMPARE(server.fetches, 1);

        QVERIFY(gate->media());
        const QString path = gate->media()->path;
        // The reference is named just "clip", so the ending can only come from the type audio/ogg.
        QVERIFY(path.endsWith(QLatin1String(".ogg")));
        QCOMPARE(QFileInfo(path).absolutePath(), QDir::cleanPath(m_folder));
        QVERIFY(media::isPrivateMediaFile(QUrl::fromLocalFile(path)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Closes the circle: the server reversed the bytes, the opener turned them back, and the
        // gate wrote them out.
        QCOMPARE(file.readAll(), server.plain);
        // Masks out the read bits of group and others; nothing may remain, so only the owner can
        // read the decrypted bytes.
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        // Closed before the gate goes, since some platforms refuse to delete a file that is open.
        file.close();

        gate->load(); // ready is final
        QCOMPARE(gate->stage(), GateStage::ready);
        QCOMPARE(stages.size(), 2);
        gate.reset();
        QVERIFY(!QFile::exists(path));
        QVERIFY(filesInFolder().isEmpty());
    }

    // Every failure shows the lock; a tap tries again. A file that does not decrypt is remembered
    // by the cache and fails at once, without a fetch; a failed write succeeds once the folder is
    // usable, from the bytes the cache kept.
    void failuresShowTheLockAndRetry_data()
    {
        QTest::addColumn<QString>("failure");
        // Added to the one fetch of the first load: the "fetch" row ends at 2, the other two at 1.
        QTest::addColumn<int>("fetchesOnRetry");
        QTest::addColumn<bool>("retryOpens");
        QTest::newRow("does not decrypt") << "key" << 0 << false;
        QTest::newRow("fetch fails") << "fetch" << 1 << false;
        QTest::newRow("write fails") << "write" << 0 << true;
    }
    void failuresShowTheLockAndRetry()
    {
        QFETCH(QString, failure);
        QFETCH(int, fetchesOnRetry);
        QFETCH(bool, retryOpens);
        GateServer server;
        server.fails = failure == QLatin1String("fetch");
        if (failure == QLatin1String("write")) {
            // Where the folder should be lies a plain file: it cannot be made.
            QFile blocker(m_folder);
            // Opening for writing creates the file. It is closed at the end of this block, so it
            // can be removed before the retry.
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // Both loads go through this one cache; what it remembers from the first decides whether
        // the second has to fetch.
        AttachmentCache cache(server.fetch(), GateServer::noPresign, std::make_unique<GateOpener>());
        const AttachmentRef ref =
            gateRef(QStringLiteral("video/mp4"), QStringLiteral("clip.mp4"), 10,
                    failure == QLatin1String("key") ? QStringLiteral("bad") : QStringLiteral("good"));
        EncryptedMediaGate gate(ref, kGateAddress, &cache);
        QList<GateStage> stages;
        connect(&gate, &EncryptedMediaGate::stageChanged, this, [&](GateStage s) { stages << s; });
        gate.load();
        QTRY_COMPARE(gate.stage(), GateStage::failed);
        QCOMPARE(stages, (QList<GateStage>{GateStage::loading, GateStage::failed}));
        QVERIFY(!gate.media());
        QCOMPARE(server.fetches, 1);
        // Only a failed decryption is remembered. A failed fetch or write must not mark the file,
        // or a later tap could never open it.
        QCOMPARE(cache.hasFailed(AttachmentCache::keyFor(ref, kGateAddress)), failure == QLatin1String("key"));

        if (failure == QLatin1String("write"))
            QVERIFY(QFile::remove(m_folder));
        gate.load();
        const GateStage outcome = retryOpens ? GateStage::ready : GateStage::failed;
        QTRY_COMPARE(gate.stage(), outcome);
        // The retry passes through loading again even where the cache already knows the answer, so
        // each tap gives two changes.
        QCOMPARE(stages, (QList<GateStage>{GateStage::loading, GateStage::failed, GateStage::loading, outcome}));
        QCOMPARE(server.fetches, 1 + fetchesOnRetry);
        QCOMPARE(gate.media().has_value(), retryOpens);
        // Failed attempts leave nothing in the folder. The one file of the "write" row is still
        // there because its gate is alive.
        QCOMPARE(filesInFolder().size(), retryOpens ? 1 : 0);
    }

    // A gate that goes while its file loads changes nothing and leaves no file behind; another
    // gate on the same file shares the fetch and keeps its own file until it goes.
    void goneWhileLoadingLeavesNoFile()
    {
        GateServer server;
        server.hold = true;
        AttachmentCache cache(server.fetch(), GateServer::noPresign, std::make_unique<GateOpener>());
        const AttachmentRef ref = gateRef(QStringLiteral("video/mp4"));
        auto gone = std::make_unique<EncryptedMediaGate>(ref, kGateAddress, &cache);
        int goneChanges = 0;
        connect(gone.get(), &EncryptedMediaGate::stageChanged, this, [&] { ++goneChanges; });
        gone->load();
        // Waits until the fetch is under way and held, so that the gate below is destroyed in the
        // middle of its load.
        QTRY_COMPARE(server.fetches, 1);
        QCOMPARE(goneChanges, 1);
        gone.reset();
        EncryptedMediaGate kept(ref, kGateAddress, &cache);
        // Joins the fetch the first gate started, which is still held. One release then serves it,
        // and the counter stays at 1.
        kept.load();
        emit server.released();
        QTRY_COMPARE(kept.stage(), GateStage::ready);
        QCOMPARE(server.fetches, 1);
        // Still only the change to loading from before the gate went; the end of the load reports
        // nothing to it.
        QCOMPARE(goneChanges, 1);
        // Compares the whole listing with the name of the kept gate's file, so a file written for
        // the gate that went would show up as a second entry.
        QCOMPARE(filesInFolder(), QStringList{QFileInfo(kept.media()->path).fileName()});
    }

    // Only plain files directly inside the private folder pass as decrypted media.
    void privateMediaFiles()
    {
        // Creates the folder along with the file. The checks below need both to exist, so that
        // each refusal has its own cause and not a missing path.
        const QString inside = media::writePrivateFile(QStringLiteral("abc"), QStringLiteral("mp4"), "x");
        QVERIFY(media::isPrivateMediaFile(QUrl::fromLocalFile(inside)));
        QUrl withQuery = QUrl::fromLocalFile(inside);
        withQuery.setQuery(QStringLiteral("a=1"));
        // The path is the accepted one; the query alone makes the difference.
        QVERIFY(!media::isPrivateMediaFile(withQuery));
        QVERIFY(!media::isPrivateMediaFile(QUrl::fromLocalFile(m_folder + QStringLiteral("/missing.mp4"))));
        QVERIFY(!media::isPrivateMediaFile(QUrl::fromLocalFile(m_folder)));
        const QString outside = m_dir->filePath(QStringLiteral("outside.mp4"));
        QFile out(outside);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.close();
        QVERIFY(!media::isPrivateMediaFile(QUrl::fromLocalFile(outside)));
        // The text begins with the private folder but leads out of it, so comparing the beginning
        // of the path would not be enough.
        QVERIFY(!media::isPrivateMediaFile(QUrl::fromLocalFile(m_folder + QStringLiteral("/../outside.mp4"))));
        const QString link = m_folder + QStringLiteral("/link.mp4");
        QVERIFY(QFile::link(outside, link));
        // The link lies inside the folder while its target lies outside: being in the right place
        // does not make it a plain file.
        QVERIFY(!media::isPrivateMediaFile(QUrl::fromLocalFile(link)));
        // The same path again under https: only local file addresses count.
        QVERIFY(!media::isPrivateMediaFile(QUrl(QStringLiteral("https://example.org") + inside)));
    }

    void cardPictures()
    {
        const auto shots = testsupport::saveScreens(QStringLiteral("media-gate"), [] { return new GateSheet; });
        QVERIFY(!shots.dark.isNull() && !shots.light.isNull());
        // Equal pictures would mean that the cards ignore the palette.
        QVERIFY(shots.dark != shots.light);
    }
};

VEBRIN_TEST(TestMediaGate)
#include "media_gate_test.moc"
