// The marks of the pet's rows drawn from the pet's own art: the vector glyphs, a trick row's
// still of that trick in the event's coat, and the news card's egg or hatched kitten; without
// the sprite cells, the paw.
#include <QPainter>
#include <QtTest>

#include "core/base/json.h"
#include "core/bubbles/bubble_layout.h"
#include "core/bubbles/pet_rows.h"
#include "core/models/chat_message.h"
#include "core/models/pet_event.h"
#include "features/bubbles/bubble_painter.h"
#include "kit/pets/pet_avatar.h"
#include "kit/pets/pet_sheet_cache.h"
#include "kit/pets/pet_sprite.h"
#include "screens.h"
#include "test_registry.h"

using namespace bubbles;

namespace {

// Turns an event's JSON into its row. Both results are dereferenced unchecked, so the literal must
// be valid JSON that tryParse accepts. The `{}` passes no lookup of names, so the tests built on
// this read the mark, the trick and the coat rather than the sentence.
PetRow petMarkRow(const char *event)
{
    return petRowFor(*PetEvent::tryParse(*json::parse(QByteArray(event))), QStringLiteral("raw"),
                     QStringLiteral("12:00"), {}, QStringLiteral("Lounge"), QDateTime::currentDateTimeUtc());
}

// Paints one piece through the real bubble painter. The image grows with the piece: a 30 by 30
// mark at (2, 2) ends at 32 and gets a 36 by 36 image, which leaves room around its edge. With
// `pets` null the source stays unset, which is how the tests ask for the drawing without sprite
// cells.
QImage paintMark(const Piece &piece, PetPictures *pets)
{
    QImage image(int(piece.rect.right()) + 4, int(piece.rect.bottom()) + 4, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without this fill two drawings of the same piece
    // could differ outside the mark.
    image.fill(Qt::transparent);
    BubbleLayout layout;
    layout.size = image.size();
    layout.pieces = {piece};
    PaintSources sources;
    if (pets)
        sources.pets = [pets] { return pets; };
    QPainter p(&image);
    paintBubble(&p, layout, {}, sources);
    return image;
}

// The same picture, give or take a rounding step of the blending.
bool nearlySame(const QImage &a, const QImage &b)
{
    // Also keeps the loops inside `b`, since they run over the size of `a` alone.
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            // Each channel may be off by 2: red 100 against 102 passes, 100 against 103 fails. A
            // single pixel beyond that makes the images different, however alike the rest is.
            if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 ||
                std::abs(qBlue(p) - qBlue(q)) > 2 || std::abs(qAlpha(p) - qAlpha(q)) > 2)
                return false;
        }
    return true;
}

} // namespace

// The painting tests share one sheet cache and follow one pattern: make a piece, paint it with
// paintMark, then hold the result against a direct drawing or against the same piece painted
// without the cells.
class TestPetMarks : public QObject
{
    Q_OBJECT

    PetSheetCache m_cache;

private Q_SLOTS:
    // QtTest runs this once before the first test function, so screensHost() has been called
    // before anything is painted.
    void initTestCase() { testsupport::screensHost(); }

    void trickRowsCarryTheirTrickAndCoat()
    {
        const PetRow row = petMarkRow(R"({"kind":"trick","trick":"spin","pet":"Miso","coat":"grey"})");
        QCOMPARE(row.mark, PetMark::trick);
        QCOMPARE(row.trick, QStringLiteral("spin"));
        QCOMPARE(row.coat, QStringLiteral("grey"));
        LayoutContext ctx;
        ctx.width = 600;
        const BubbleLayout layout = layoutPetRow(row, ctx);
        const auto mark = std::find_if(layout.pieces.begin(), layout.pieces.end(),
                                       [](const Piece &p) { return p.kind == PieceKind::petMark; });
        QVERIFY(mark != layout.pieces.end());
        // The mark travels in three fields: its name in `text`, the trick in `key`, the coat in
        // `petArt`. The next test fills the same fields by hand, so a change to the layout here
        // has to be followed there.
        QCOMPARE(mark->text, QStringLiteral("trick"));
        QCOMPARE(mark->key, QStringLiteral("spin"));
        QCOMPARE(mark->petArt, QStringLiteral("grey"));
        // A row of another mark names no trick.
        QVERIFY(petMarkRow(R"({"kind":"petted","actor":"u1","pet":"Miso"})").trick.isEmpty());
    }

    void trickMarkIsTheStill()
    {
        Piece piece{PieceKind::petMark, QRectF(2, 2, 30, 30), QStringLiteral("trick")};
        piece.count = int(PetMark::trick);
        piece.key = QStringLiteral("dance");
        piece.petArt = QStringLiteral("void");
        const QImage drawn = paintMark(piece, &m_cache);
        QImage still(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        still.fill(Qt::transparent);
        {
            // The inner block ends this painter before the image it draws on is compared.
            QPainter p(&still);
            p.setRenderHint(QPainter::Antialiasing); // as the bubble painter draws
            // The piece names its coat as the string "void", which has to arrive at
            // PetCoat::void_; the enumerator ends in an underscore because `void` is a keyword.
            paintPetCell(&p, piece.rect, m_cache, PetCoat::void_, PetCell::trick(QStringLiteral("dance"), 3));
        }
        QVERIFY(nearlySame(drawn, still));
        // Without the cells, or for a trick without a still, the paw glyph.
        const QImage paw = paintMark(piece, nullptr);
        // Gives the last check its weight: if the cells were ignored, every drawing here would be
        // the paw and the comparison with "joke" would pass for the wrong reason.
        QVERIFY(!nearlySame(paw, drawn));
        piece.key = QStringLiteral("joke");
        QVERIFY(nearlySame(paintMark(piece, &m_cache), paw));
    }

    void newsPictureIsTheEggOrTheKitten()
    {
        Piece egg{PieceKind::petMark, QRectF(2, 2, 42, 42), QStringLiteral("egg_found")};
        // Both news pieces carry the paw in `count`, so a difference between egg and kitten can
        // only come from `text` and `petArt`.
        egg.count = int(PetMark::paw);
        Piece hatched = egg;
        hatched.text = QStringLiteral("hatched");
        hatched.petArt = QStringLiteral("snow");
        const QImage eggShot = paintMark(egg, &m_cache);
        const QImage kittenShot = paintMark(hatched, &m_cache);
        const QImage tile = paintMark(egg, nullptr);
        // The three pieces have equal rects and so equal image sizes; an inequality here means
        // differing pixels, with no tolerance applied.
        QVERIFY(eggShot != kittenShot);
        QVERIFY(eggShot != tile);
        QVERIFY(kittenShot != tile);
    }

    void petMessageAvatarIsDrawnFromTheSprites()
    {
        BubbleInput in;
        in.message = ChatMessage::fromJson(
            Json{{"id", "m1"},
                 {"channel_id", "c1"},
                 {"author_id", QString::fromUtf16(kPetAuthorId)},
                 {"content", "Meow"},
                 {"created_at", "2026-03-10T12:00:00Z"},
                 {"persona", Json{{"name", "Miso"}, {"source", "pet"}, {"avatar_url", "pet://snow/happy/a/b"}}}});
        in.authorName = QStringLiteral("Miso");
        const BubbleLayout layout = layoutBubble(in, LayoutContext{});
        const auto avatar = std::find_if(layout.pieces.begin(), layout.pieces.end(),
                                         [](const Piece &p) { return p.kind == PieceKind::avatar; });
        QVERIFY(avatar != layout.pieces.end());
        // The layout hands the avatar URL on whole; picking the coat and the cell out of it is
        // left to the painting side.
        QCOMPARE(avatar->petArt, QStringLiteral("pet://snow/happy/a/b"));
        Piece piece = *avatar;
        // In the bubble the avatar sits where the layout put it. Moving it keeps its size and lets
        // paintMark use an image just large enough for it.
        piece.rect.moveTopLeft(QPointF(2, 2));
        const QImage drawn = paintMark(piece, &m_cache);
        QImage expected(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            // Coat and cell are the "snow" and "happy" of the URL above.
            paintPetAvatar(&p, piece.rect, m_cache, std::nullopt, PetCoat::snow, *PetCell::named("happy"), false);
        }
        QVERIFY(nearlySame(drawn, expected));
        // Without the cells: the initial on its colour, as before.
        QVERIFY(!nearlySame(paintMark(piece, nullptr), drawn));
        // A member's avatar has no pet art.
        in.message = ChatMessage::fromJson(Json{{"id", "m2"},
                                                {"channel_id", "c1"},
                                                {"author_id", "u1"},
                                                {"content", "hi"},
                                                {"created_at", "2026-03-10T12:00:00Z"}});
        // Only the message was replaced and `authorName` is still "Miso", so art chosen by the
        // name alone would show up here.
        const BubbleLayout member = layoutBubble(in, LayoutContext{});
        for (const Piece &p : member.pieces)
            QVERIFY(p.petArt.isEmpty());
    }

    void screens()
    {
        PetSheetCache *cache = &m_cache;
        testsupport::saveScreens(
            QStringLiteral("pet-row-marks"),
            [cache] {
                // A local struct cannot use the function's `cache` variable, hence the member of
                // its own. It needs no Q_OBJECT, as it only overrides paintEvent.
                struct Marks : QWidget
                {
                    PetSheetCache *cache;
                    void paintEvent(QPaintEvent *) override
                    {
                        QPainter p(this);
                        p.fillRect(rect(), palette().window());
                        qreal x = 8;
                        // Six marks from 8 in steps of 26 leave x at 164; the news pictures then
                        // span 164 to 206 and 214 to 256, inside the width of 270. One more mark
                        // would push the last picture to 282, so the size below would have to grow
                        // too.
                        for (PetMark mark : {PetMark::heart, PetMark::bowl, PetMark::moon, PetMark::shield,
                                             PetMark::paw, PetMark::trick}) {
                            Piece piece{PieceKind::petMark, QRectF(x, 14, 15, 15), QStringLiteral("trick")};
                            // Every piece in this loop has the same text and key; besides the
                            // place, `count` alone tells the marks apart.
                            piece.count = int(mark);
                            piece.key = QStringLiteral("five");
                            BubbleLayout layout;
                            layout.size = size();
                            layout.pieces = {piece};
                            PaintSources sources;
                            sources.pets = [this] { return cache; };
                            paintBubble(&p, layout, {}, sources);
                            x += 26;
                        }
                        for (const char *kind : {"egg_found", "hatched"}) {
                            Piece piece{PieceKind::petMark, QRectF(x, 2, 42, 42), QString::fromLatin1(kind)};
                            piece.count = int(PetMark::paw);
                            piece.petArt = QStringLiteral("ginger");
                            BubbleLayout layout;
                            layout.size = size();
                            layout.pieces = {piece};
                            PaintSources sources;
                            sources.pets = [this] { return cache; };
                            paintBubble(&p, layout, {}, sources);
                            x += 50;
                        }
                    }
                };
                auto *w = new Marks;
                // Set before the widget is handed over, because paintEvent reads it through the
                // callback.
                w->cache = cache;
                return w;
            },
            QSize(270, 46));
    }
};

VEBRIN_TEST(TestPetMarks)
#include "pet_marks_test.moc"
