// Bubbles laid out and drawn offscreen: what each kind of message places where, the layout cache,
// text hit-testing and selection, taps reaching the host, the hover bar, and dark and light
// pictures of every kind in the screens folder.
#include <QPainter>
#include <QtTest>

#include "await.h"
#include "core/bubbles/bubble_layout.h"
#include "core/bubbles/bubble_rules.h"
#include "core/bubbles/layout_kit.h"
#include "core/l10n/translations.h"
#include "core/models/pet_event.h"
#include "features/bubbles/bubble_view.h"
#include "kit/controls/avatar/avatar_painter.h"
#include "screens.h"
#include "test_registry.h"

using namespace bubbles;

#include "bubble_metatypes.h"
#include "metatypes.h"

namespace {

// One fixed instant serves as the creation time of the test messages and, through input(), as the
// current time. The poll times below are chosen around it, so whether a poll has ended doesn't
// depend on the day the tests run.
const QString kNow = QStringLiteral("2026-05-01T12:00:00Z");

// Builds a message from u2 in channel c1 and lets the caller change it. The fields are laid down
// as JSON and go through ChatMessage::fromJson, so the tests use the same parsing as real messages
// and need no setters.
ChatMessage viewMessage(Json extra)
{
    Json m{{"id", "m1"},
           {"channel_id", "c1"},
           {"author_id", "u2"},
           {"content", "hello"},
           {"created_at", kNow.toStdString()}};
    // A key in extra replaces the default or is added beside it: {"author_id", "u1"} turns the
    // author from u2 into u1 and leaves the other defaults. Only the top level is merged, so a
    // nested object such as persona is taken whole. An empty extra loops zero times and keeps the
    // defaults.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m[it.key()] = it.value();
    return ChatMessage::fromJson(m);
}

// The common starting point of the layout tests: a message by u2 seen by u1, so it is somebody
// else's unless a test sets the author or isOwn. The author's name is set here by hand and doesn't
// follow author_id, so a test that changes the author still shows Ada Lovelace.
BubbleInput input(Json extra)
{
    BubbleInput in;
    in.message = viewMessage(std::move(extra));
    in.authorName = QStringLiteral("Ada Lovelace");
    in.timeLabel = QStringLiteral("Today 14:05");
    in.currentUserId = QStringLiteral("u1");
    // The trailing Z makes this a UTC time, so the distance to a poll's end is the same in every
    // time zone.
    in.now = QDateTime::fromString(kNow, Qt::ISODate);
    return in;
}

// The row's width and the window's are separate inputs. Some sizes follow the window: with 1200 px
// the media width is capped at 0.45 × 1200 = 540 px however wide the row is. Tests that need
// another window set windowWidth on the returned copy.
LayoutContext context(double width = 700)
{
    LayoutContext ctx;
    ctx.width = width;
    ctx.windowWidth = 1200;
    ctx.windowHeight = 800;
    return ctx;
}

// Picks the pieces of one kind, in the order the layout made them, which is what lets tests speak
// of the first or second image. The pointers lead into layout.pieces, so the layout must outlive
// the list and must not change meanwhile; passing a temporary would leave them dangling.
QList<const Piece *> piecesOf(const BubbleLayout &layout, PieceKind kind)
{
    QList<const Piece *> out;
    for (const Piece &p : layout.pieces)
        if (p.kind == kind)
            out << &p;
    return out;
}

// Three votes for Pizza and one for Soup give shares of 3/4 and 1/4. The user's own vote is on
// Soup, the losing option, so the winner's mark and the mark of the own vote fall on different
// bars and can't be mistaken for each other.
Json pollJsonBubbleView(bool ended)
{
    // An ended poll closed at 11:00, one hour before kNow; an open one runs until 14:05, a little
    // over two hours after it.
    return Json{{"id", "p1"},
                {"message_id", "m1"},
                {"channel_id", "c1"},
                {"author_id", "u2"},
                {"question", "Lunch?"},
                {"multiple", false},
                {"created_at", kNow.toStdString()},
                {"ends_at", ended ? "2026-05-01T11:00:00Z" : "2026-05-01T14:05:00Z"},
                {"options", Json::array({Json{{"id", "o1"},
                                              {"poll_id", "p1"},
                                              {"text", "Pizza"},
                                              {"position", 0},
                                              {"count", 3},
                                              {"voters", Json::array()}},
                                         Json{{"id", "o2"},
                                              {"poll_id", "p1"},
                                              {"text", "Soup"},
                                              {"position", 1},
                                              {"count", 1},
                                              {"voters", Json::array()}}})},
                {"my_votes", Json::array({"o2"})}};
}

// One embed that fills many of the card's parts at once: linked title, marked-up description,
// colour, author, four inline fields and footer. It feeds the picture test, where the parts are
// looked at together.
Json embedJson()
{
    // The explicit Json::array matters with a single element: plain braces around one Json value
    // can be read as a copy of that value, and the embeds field would then hold an object instead
    // of a list.
    return Json::array({Json{{"title", "Build finished"},
                             {"url", "https://ci.example.org/1"},
                             {"description", "All **42** checks passed, see `main`."},
                             {"color", "16711680"},
                             {"author", Json{{"name", "CI bot"}}},
                             {"fields", Json::array({Json{{"name", "Branch"}, {"value", "main"}, {"inline", true}},
                                                     Json{{"name", "Time"}, {"value", "4m"}, {"inline", true}},
                                                     Json{{"name", "Tests"}, {"value", "812"}, {"inline", true}},
                                                     Json{{"name", "Cache"}, {"value", "warm"}, {"inline", true}}})},
                             {"footer", Json{{"text", "ci"}}}}});
}

// The first emoji was given by u1 and u3, the second by u3 alone. As input() makes u1 the current
// user, exactly the first chip counts as the user's own. Each count equals the length of its
// user_ids.
Json reactionsJson()
{
    return Json::array({Json{{"emoji", "\u2764\uFE0F"}, {"count", 2}, {"user_ids", Json::array({"u1", "u3"})}},
                        Json{{"emoji", "\U0001F602"}, {"count", 1}, {"user_ids", Json::array({"u3"})}}});
}

// A row widget shown offscreen at `width`.
struct Shown
{
    // Owns the view, so a test can pass a bare new expression and the widget goes away with this
    // object. References taken from view->currentLayout() must not be used after that.
    std::unique_ptr<BubbleView> view;
    // Takes ownership of v and brings it to the state a click test needs: laid out, sized and
    // shown.
    explicit Shown(BubbleView *v, int width = 700) : view(v)
    {
        // With this attribute the widget counts as shown and gets its events, but no window
        // appears on the desktop. It has to be set before show().
        view->setAttribute(Qt::WA_DontShowOnScreen);
        // The window size goes in before heightForWidth() because the layout depends on it; the
        // other way round, the height would belong to a layout for some other window.
        view->setWindowSizeForLayout(QSize(1200, 800));
        view->resize(width, view->heightForWidth(width));
        view->show();
    }
    // Hit regions are measured in the view's own coordinates, which are also what
    // QTest::mouseClick expects, so rounding to whole pixels is the only conversion needed.
    QPoint centreOf(const HitRegion &hit) const { return hit.rect.center().toPoint(); }
};

// Finds the first tap target of a kind in layout order, or nullptr when there is none, which tests
// use to prove that something can't be tapped. The result points into layout.hits and is valid
// only as long as that layout is.
const HitRegion *firstHit(const BubbleLayout &layout, HitKind kind)
{
    for (const HitRegion &h : layout.hits)
        if (h.kind == kind)
            return &h;
    return nullptr;
}

} // namespace

// Qt Test calls each private slot as a test of its own. A slot whose name ends in _data fills the
// rows for the slot named without that ending, which then runs once per row and reads its values
// with QFETCH; column names and types must match between the two. Most tests call layoutBubble()
// and look at the pieces, blocks and hits it returns; those about taps and hovering put a
// BubbleView in a Shown and send it events.
class TestBubbleView : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this by name once, before the first test, so what screensHost() sets up is
    // there for all of them.
    void initTestCase() { testsupport::screensHost(); }

    // The same 540 characters (27 × 20) are laid out in two widths. The narrow row must need more
    // lines, and in both the text must stay inside the content column and the row be tall enough
    // for it.
    void textWrapsWithinTheColumn()
    {
        const QString words = QStringLiteral("lorem ipsum dolor sit amet ").repeated(20);
        const BubbleLayout wide = layoutBubble(input({{"content", words.toStdString()}}), context(1000));
        const BubbleLayout narrow = layoutBubble(input({{"content", words.toStdString()}}), context(420));
        const auto wideText = piecesOf(wide, PieceKind::text);
        const auto narrowText = piecesOf(narrow, PieceKind::text);
        QCOMPARE(wideText.size(), 1);
        QCOMPARE(narrowText.size(), 1);
        // A piece holds only the index of its text block; the lines are in the QTextLayout of that
        // block.
        QVERIFY(narrow.blocks[narrowText[0]->block].layout->lineCount() >
                wide.blocks[wideText[0]->block].layout->lineCount());
        for (const BubbleLayout *l : {&wide, &narrow}) {
            // A QTextLayout measures from its own corner, so the bounding box has to be moved by
            // the block's origin before it can be compared with rectangles of the row.
            const QRectF text = l->blocks[piecesOf(*l, PieceKind::text)[0]->block].layout->boundingRect().translated(
                l->blocks[piecesOf(*l, PieceKind::text)[0]->block].origin);
            QVERIFY(l->content.contains(text.adjusted(0, 0, -1, -1).topLeft()));
            // One pixel of slack allows for fractional glyph widths and rounding at the right
            // edge.
            QVERIFY(text.right() <= l->content.right() + 1);
            QVERIFY(l->size.height() >= text.bottom());
        }
    }

    // Continued messages of one line stand one spacing apart whatever the line holds: a colour
    // emoji among the words (drawn from another font) makes no row taller.
    void continuedOneLinersShareOneHeight_data()
    {
        // Each row is a text that brings in another font, weight or format than plain words. All
        // are short enough for one line at 700 px; a text that wrapped would fail for its length
        // and prove nothing about line height.
        QTest::addColumn<QString>("content");
        QTest::newRow("a colour emoji") << QStringLiteral("yes \U0001F44D");
        QTest::newRow("a colour emoji first") << QStringLiteral("\U0001F44D then words");
        // A heart, its variation selector, a zero-width joiner and a flame: four code points that
        // a font may draw as one glyph or as two. The row's height must be the same either way.
        QTest::newRow("a joined emoji") << QStringLiteral("ok \u2764\uFE0F\u200D\U0001F525");
        QTest::newRow("a face") << QStringLiteral("hi \U0001F600 there");
        QTest::newRow("bold") << QStringLiteral("**bold** words");
        QTest::newRow("a link") << QStringLiteral("see https://example.org/x");
        QTest::newRow("a mention") << QStringLiteral("<@u1> hi");
    }
    void continuedOneLinersShareOneHeight()
    {
        QFETCH(QString, content);
        // Measures the whole row with the header off, as for a message that continues the one
        // above. With a header, the author line and avatar would be part of both heights and could
        // hide a small difference in the text line.
        const auto height = [](const QString &text) {
            BubbleInput in = input({{"content", text.toStdString()}});
            in.showHeader = false;
            return layoutBubble(in, context()).size.height();
        };
        // The reference is a plain word measured in the same run, not a number of pixels, so the
        // test holds for whatever fonts the machine has.
        QCOMPARE(height(content), height(QStringLiteral("hello")));
    }

    // The switch between the sizes is the presence of other text: a lone emoji is set at 40 px,
    // and adding "ok" brings it down to 15 px.
    void emojiOnlyDrawsLarge_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("one emoji") << QStringLiteral("\U0001F600") << 40;
        QTest::newRow("emoji and a word") << QStringLiteral("\U0001F600 ok") << 15;
    }
    void emojiOnlyDrawsLarge()
    {
        QFETCH(QString, content);
        QFETCH(int, pixelSize);
        const BubbleLayout l = layoutBubble(input({{"content", content.toStdString()}}), context());
        const TextBlock &block = l.blocks[piecesOf(l, PieceKind::text)[0]->block];
        // Both rows start with the emoji, so the first format range is the one that sets its size.
        QCOMPARE(block.formats.first().format.font().pixelSize(), pixelSize);
    }

    // The author's worn clan tag: the chip's look (0.4 × 10 px each side, 0.05 × above and
    // below) and, with a server name, "Clan tag of …" on hover; none for a deleted user.
    void clanChipAfterTheName_data()
    {
        // The second row gives no server name: the chip and its hover region must still be there,
        // only with an empty tooltip.
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("tooltip");
        // Built from the translation table, so the expected text follows the language the tests
        // run in.
        QTest::newRow("named") << QStringLiteral("Alpha")
                               << i18n::trArgs(QStringLiteral("clan_tag_from"),
                                               {{QStringLiteral("server"), QStringLiteral("Alpha")}});
        QTest::newRow("no server name") << QString() << QString();
    }
    // Lays out a message whose author wears a tag and checks the chip against the text inside it,
    // so that the padding is tested without knowing how wide the font draws ABC.
    void clanChipAfterTheName()
    {
        QFETCH(QString, server);
        QFETCH(QString, tooltip);
        BubbleInput in = input({{"content", "Hello"}});
        in.authorClan = ClanTag{QStringLiteral("ABC"), QStringLiteral("s1"), server};
        const BubbleLayout l = layoutBubble(in, context());
        const auto chips = piecesOf(l, PieceKind::clanChip);
        QCOMPARE(chips.size(), 1);
        const Piece &chip = *chips[0];
        QVERIFY(chip.flags & kClanTag);
        QCOMPARE(chip.text, QStringLiteral("ABC"));
        const TextBlock &tag = l.blocks[chip.block];
        // The left padding, 0.4 × 10 = 4 px.
        QCOMPARE(tag.origin.x() - chip.rect.left(), 4.0);
        const QRectF text = tag.layout->boundingRect();
        // Both side paddings together make 2 × 4 = 8 px, and above and below 2 × 0.05 × 10 = 1 px.
        // The text's own size can be fractional, so the sums are compared with a tiny tolerance
        // instead of exactly.
        QVERIFY(std::abs(chip.rect.width() - text.width() - 8) < 1e-6);
        QVERIFY(std::abs(chip.rect.height() - text.height() - 1) < 1e-6);
        const HitRegion *hit = firstHit(l, HitKind::clanChip);
        QVERIFY(hit);
        QCOMPARE(hit->tooltip, tooltip);
    }

    // A custom emoji is written in the text as a name and an id between angle brackets. The layout
    // must take it out of the text and reserve a box on the line, which is filled later when the
    // row is painted.
    void customEmojiIsAnInlineObject()
    {
        const BubbleLayout l = layoutBubble(input({{"content", "hi <:wave:0123456789abcdef> there"}}), context());
        const TextBlock &block = l.blocks[piecesOf(l, PieceKind::text)[0]->block];
        QCOMPARE(block.objects.size(), 1);
        const QRectF r = block.objects[0].rect;
        QCOMPARE(r.size(), QSizeF(22, 22));
        // It sits between the two words on the line, not over them.
        const QTextLine line = block.layout->lineAt(0);
        // "hi" takes positions 0 and 1, so cursorToX(2) is where that word ends. The box must
        // start at or after it and, by the next check, end where the position following the object
        // begins. Half a pixel is allowed for rounding.
        QVERIFY(r.left() > line.cursorToX(2) - 0.5);
        QVERIFY(r.right() <= line.cursorToX(block.objects[0].position + 1) + 0.5);
        // The block's plain text spells the emoji by its name between colons, so the text keeps a
        // readable word where the line has a box.
        QCOMPARE(block.plain, QStringLiteral("hi :wave: there"));
    }

    // The message's own attachment comes first and the grouped ones follow: two pictures, a file,
    // then a third picture. The file must not break up the grid: all three pictures are placed
    // first and the file's row goes under them.
    void attachmentsFormAGridThenRows()
    {
        BubbleInput in = input({{"content", "[Image]"}, {"attachment_url", "https://cdn.example.org/a.png"}});
        // Each entry is a URL and the marker text of its message; the marker tells a picture from
        // a file.
        in.groupedAttachments = {{"https://cdn.example.org/b.png", "[Image]"},
                                 {"https://cdn.example.org/report.pdf", "[File]"},
                                 {"https://cdn.example.org/c.jpg", "[Image]"}};
        in.showHeader = false;
        const BubbleLayout l = layoutBubble(in, context());
        const auto images = piecesOf(l, PieceKind::image);
        const auto files = piecesOf(l, PieceKind::fileRow);
        QCOMPARE(images.size(), 3);
        QCOMPARE(files.size(), 1);
        // Attachments may use the content column, but no more than 45 % of the window: 0.45 × 1200
        // = 540 px here.
        const double media = std::min(l.content.width(), 0.45 * 1200);
        QCOMPARE(images[0]->rect.size(), gridCellSize(media, 3));
        // The second picture stands beside the first and the third starts a new line under it,
        // each one gap away, so three pictures make two columns and two lines.
        QCOMPARE(images[1]->rect.left() - images[0]->rect.left(), gridCellSize(media, 3).width() + kGridGap);
        QCOMPARE(images[2]->rect.top() - images[0]->rect.top(), gridCellSize(media, 3).height() + kGridGap);
        QCOMPARE(files[0]->rect.top(), images[0]->rect.top() + gridSize(media, 3).height() + kGridGap);
        // A media-only message: no text and no space above the attachments.
        QVERIFY(piecesOf(l, PieceKind::text).isEmpty());
        // The marker "[Image]" is not shown as words. With the header off too, nothing stands
        // above the grid and it begins at the very top of the content.
        QCOMPARE(images[0]->rect.top(), l.content.top());
    }

    // The size comes from the preview's width and height, with no picture loaded, so the row
    // needn't change its height when the picture arrives. A 4000 × 3000 picture is 4:3; fitted to
    // a width of 0.45 × 800 = 360 px it becomes 360 × 270.
    void singleImageTakesItsFinalSize()
    {
        const BubbleLayout l = layoutBubble(
            input({{"content", "[Image]"},
                   {"attachment_url", "https://cdn.example.org/a.png"},
                   {"attachment_preview",
                    Json{{"width", 4000}, {"height", 3000}, {"thumbhash", "1QcSHQRnh493V4dIh4eXh1h4kJUI"}}}}),
            [] {
                LayoutContext narrow = context(800);
                narrow.windowWidth = 800; // a media width of 360 px
                return narrow;
            }());
        const auto images = piecesOf(l, PieceKind::image);
        QCOMPARE(images.size(), 1);
        QCOMPARE(images[0]->rect.size(), QSizeF(360, 270));
        // The thumbhash is handed on to the piece unchanged, for the painter to use.
        QCOMPARE(images[0]->thumbhash, QStringLiteral("1QcSHQRnh493V4dIh4eXh1h4kJUI"));
    }

    // The invite card: heading, the server's name (the slug until one is known), what the lookup
    // gave under it, the initial in place of a missing icon, and the join button with the link.
    void inviteCard_data()
    {
        QTest::addColumn<std::optional<QString>>("channel");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QByteArray>("preview"); // JSON; empty: none
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("color"); // of the name; empty: the default text colour
        // The layout shows this label in capitals, so the expected text is raised the same way.
        const QString server = i18n::tr(QStringLiteral("invite_preview_label")).toUpper();
        const QString unresolved = i18n::tr(QStringLiteral("invite_preview_unresolved"));
        const std::optional<QString> noChannel;
        // The initial is a capital even though the server's name starts with a small letter: "the
        // Lounge" gives T.
        QTest::newRow("found") << noChannel << false << QByteArray(R"({"name":"the Lounge","member_count":128})")
                               << "lounge" << server << "the Lounge"
                               << "T"
                               << i18n::trArgs(QStringLiteral("members_count"), {{QStringLiteral("count"), "128"}})
                               << "";
        // While the lookup runs, the slug stands in for the name and also supplies the initial, L
        // for "lounge".
        QTest::newRow("looking") << noChannel << true << QByteArray() << "lounge" << server << "lounge"
                                 << "L" << i18n::tr(QStringLiteral("loading")) << "";
        // A preview with a name but no member count keeps the name, while the line below says that
        // the invite couldn't be resolved.
        QTest::newRow("no member count") << noChannel << false << QByteArray(R"({"name":"Den"})") << "den" << server
                                         << "Den"
                                         << "D" << unresolved << "";
        // With neither preview nor slug there is nothing to name the server by: the name stays
        // empty and the initial becomes a question mark.
        QTest::newRow("not found, no slug") << noChannel << false << QByteArray() << "" << server << ""
                                            << "?" << unresolved << "";
        // An invite into a channel gets another heading, and the channel's name is set before the
        // member count, parted by a dot with two spaces on each side.
        QTest::newRow("voice") << std::optional<QString>(QStringLiteral("lobby")) << false
                               << QByteArray(R"({"name":"Den","member_count":1})") << "den"
                               << i18n::tr(QStringLiteral("invite_preview_voice_label")).toUpper() << "Den"
                               << "D"
                               << QStringLiteral("lobby  \u00B7  ") +
                                      i18n::trArgs(QStringLiteral("members_count"), {{QStringLiteral("count"), "1"}})
                               << "";
        // The colour comes back in small letters whatever the case it was sent in: #FF8800 is
        // expected as #ff8800.
        QTest::newRow("name colour") << noChannel << false
                                     << QByteArray("{\"name\":\"Den\",\"member_count\":3,\"name_color\":\"#FF8800\"}")
                                     << "den" << server << "Den"
                                     << "D"
                                     << i18n::trArgs(QStringLiteral("members_count"), {{QStringLiteral("count"), "3"}})
                                     << "#ff8800";
        // "orange" is a name QColor itself would accept, so this row proves that the form #rrggbb
        // is checked and that anything else falls back to the default text colour.
        QTest::newRow("name colour not #rrggbb")
            << noChannel << false << QByteArray(R"({"name":"Den","member_count":3,"name_color":"orange"})") << "den"
            << server << "Den"
            << "D" << i18n::trArgs(QStringLiteral("members_count"), {{QStringLiteral("count"), "3"}}) << "";
    }
    // Lays out a message with the row's invite and compares the card's texts, initial and button.
    // The invite is filled in by hand; the words of the message don't contain the link.
    void inviteCard()
    {
        QFETCH(std::optional<QString>, channel);
        QFETCH(bool, loading);
        QFETCH(QByteArray, preview);
        QFETCH(QString, slug);
        QFETCH(QString, heading);
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QFETCH(QString, subtitle);
        QFETCH(QString, color);
        BubbleInput in = input({{"content", "come over"}});
        const QString url = QStringLiteral("https://app.vebrin.chat/j/") + slug;
        // The optional preview tells "nothing known" from a preview with missing fields, so an
        // empty column must become nullopt and not an empty JSON object.
        in.invite =
            InviteCard{url, slug, channel, loading,
                       preview.isEmpty() ? std::nullopt : std::optional<Json>(Json::parse(preview.toStdString()))};
        const BubbleLayout l = layoutBubble(in, context());
        const auto headings = piecesOf(l, PieceKind::cardHeading);
        // The line above the name and the one below it are pieces of the same kind; only their
        // order tells them apart, heading first and subtitle second.
        QCOMPARE(headings.size(), 2);
        QCOMPARE(headings[0]->text, heading);
        QCOMPARE(headings[1]->text, subtitle);
        QCOMPARE(piecesOf(l, PieceKind::cardName).value(0)->text, name);
        // For a name piece, key carries the colour, and an empty key means the default one.
        QCOMPARE(piecesOf(l, PieceKind::cardName).value(0)->key, color);
        QCOMPARE(piecesOf(l, PieceKind::cardPicture).value(0)->text, initial);
        const auto card = piecesOf(l, PieceKind::inviteCard);
        QCOMPARE(card.size(), 1);
        QVERIFY(card[0]->rect.width() <= kInviteCardMax);
        const HitRegion *join = firstHit(l, HitKind::invite);
        QVERIFY(join);
        // The button hands over the full link, not the slug, so the host can open it just as it
        // was sent.
        QCOMPARE(join->key, url);
        QVERIFY(card[0]->rect.contains(join->rect));
    }

    // The link card shows what the preview holds and nothing for a preview without title, text or
    // picture; the picture keeps 1.91:1; without a site name the host names the site.
    void linkCard_data()
    {
        // The rows hold only what the site itself sent; the test adds the URL. An empty site means
        // that no card is expected.
        QTest::addColumn<QByteArray>("preview");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("site");
        QTest::addColumn<bool>("picture");
        QTest::newRow("title and picture") << QByteArray("{\"site_name\":\"Example\",\"title\":\"A post\","
                                                         "\"image\":\"https://chat.example.org/unfurl/img?s=1\"}")
                                           << true << "Example" << true;
        QTest::newRow("host names the site")
            << QByteArray(R"({"description":"Words."})") << true << "example.org" << false;
        // A site name and an icon are not worth a card by themselves; a title, a text or a picture
        // has to be there.
        QTest::newRow("only site and icon")
            << QByteArray("{\"site_name\":\"Example\",\"favicon\":\"https://e.org/f.png\"}") << false << "" << false;
    }
    void linkCard()
    {
        QFETCH(QByteArray, preview);
        QFETCH(bool, shown);
        QFETCH(QString, site);
        QFETCH(bool, picture);
        BubbleInput in = input({{"content", "read https://www.example.org/post"}});
        Json fields = Json::parse(preview.toStdString());
        fields["url"] = "https://www.example.org/post";
        in.linkPreview = fields;
        const BubbleLayout l = layoutBubble(in, context());
        const auto card = piecesOf(l, PieceKind::linkCard);
        QCOMPARE(card.size(), shown ? 1 : 0);
        // With no card, its parts must be gone too: a heading or a tap target left behind would
        // sit in the row with no card around it.
        if (!shown) {
            QVERIFY(piecesOf(l, PieceKind::cardHeading).isEmpty());
            QVERIFY(!firstHit(l, HitKind::embedLink));
            return;
        }
        QVERIFY(card[0]->rect.width() <= kLinkCardMax);
        QCOMPARE(piecesOf(l, PieceKind::cardHeading).value(0)->text, site);
        const auto pictures = piecesOf(l, PieceKind::cardPicture);
        QCOMPARE(pictures.size(), picture ? 1 : 0);
        // QCOMPARE on doubles allows a tiny relative error, so a height got by dividing the width
        // by 1.91 still passes.
        if (picture)
            QCOMPARE(pictures[0]->rect.width() / pictures[0]->rect.height(), 1.91);
        QCOMPARE(firstHit(l, HitKind::embedLink)->key, QStringLiteral("https://www.example.org/post"));
    }

    // Each site's card as it lays out with a preview, while it loads and after a lookup that found
    // nothing: width, the site's stripe along the whole height, the texts in order, the ring, the
    // picture's size, and what a tap opens (the video only from its thumbnail, the others from
    // anywhere on the card).
    void linkCardStyles_data()
    {
        // The columns describe the finished card, not how it is made. A width of 0 stands for a
        // row without a card, in which case the test skips the columns after it.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("preview"); // JSON; empty: none
        QTest::addColumn<bool>("loading");
        QTest::addColumn<double>("width"); // 0: no card
        QTest::addColumn<bool>("stripe");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("ring");
        QTest::addColumn<QSizeF>("picture"); // the thumbnail or picture; empty: none
        QTest::addColumn<QString>("opens");
        QTest::addColumn<bool>("wholeCard");
        const QString note = i18n::tr(QStringLiteral("youtube_play_note"));
        // Builds the "open on" line for a site from the translation table. QLatin1String is enough
        // here because the names passed in are plain ASCII.
        const auto openOn = [](const char *site) {
            return i18n::trArgs(QStringLiteral("link_card_open_on"), {{QStringLiteral("site"), QLatin1String(site)}});
        };
        const QString watch = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
        const QString shorts = QStringLiteral("https://www.youtube.com/shorts/abcdefghijk");
        const QString post = QStringLiteral("https://x.com/ann/status/123");
        const QString reel = QStringLiteral("https://www.instagram.com/reel/Cxyz/");
        const QString group = QStringLiteral("https://www.facebook.com/groups/hikers");
        // One JSON member without its braces, so that rows can join it to other members or wrap it
        // alone as "{" + picture + "}".
        const QByteArray picture = "\"image\":\"https://chat.example.org/unfurl/img?s=1\"";
        // The start time in the link is kept and put in one form: "&t=90" opens as "&t=90s". The
        // thumbnail is 16:9, as 272 × 9 / 16 = 153.
        QTest::newRow("video") << watch + "&t=90"
                               << QByteArray("{\"author_name\":\"Rick\",\"title\":\"Never\"," + picture + "}") << false
                               << kVideoCardMax << true << QStringList{"YouTube", "Rick", "Never", note} << false
                               << QSizeF(272, 153) << watch + "&t=90s" << false;
        // The video card needs only the link, so it is drawn even after a lookup that found
        // nothing, with the site and the note as its texts. A short is upright: 192 px wide and
        // 192 × 16 / 9, about 341 px, high. Its start time is dropped from what the tap opens.
        QTest::newRow("shorts, nothing found")
            << shorts + "?t=5" << QByteArray() << false << kShortsCardMax << true << QStringList{"YouTube", note}
            << false << QSizeF(192, 192.0 * 16 / 9) << shorts << false;
        // While loading, the card already has its final width and thumbnail size and can be
        // tapped; the ring is the only addition.
        QTest::newRow("video loading") << watch << QByteArray() << true << kVideoCardMax << true
                                       << QStringList{"YouTube", note} << true << QSizeF(272, 153) << watch << false;
        // The preview has both a text and a title; the text is shown and the title left out.
        QTest::newRow("x") << post << QByteArray(R"({"author_name":"Ann","text":"Hello world","title":"ignored"})")
                           << false << 540.0 << true << QStringList{"Ann", "Hello world", openOn("X")} << false
                           << QSizeF() << post << true;
        // Loading gives a bare box with the ring: no stripe, no texts and nothing to tap. The next
        // row shows that the box goes away again when the lookup finds nothing.
        QTest::newRow("x loading") << post << QByteArray() << true << 540.0 << false << QStringList{} << true
                                   << QSizeF() << "" << false;
        QTest::newRow("x, nothing found")
            << post << QByteArray() << false << 0.0 << false << QStringList{} << false << QSizeF() << "" << false;
        // With an author and a title this site gets the wide card, with a picture and a footer
        // that names the site and the kind of post, which is read from the link.
        QTest::newRow("instagram") << reel
                                   << QByteArray("{\"author_name\":\"cat\",\"title\":\"A cat\"," + picture + "}")
                                   << false << kSocialCardMax << true
                                   << QStringList{"cat", "A cat", "Instagram \u00B7 Reel"} << false
                                   << QSizeF(272, kCardImageHeight) << reel << true;
        // A picture without any words isn't enough for the wide card. The plain one names the site
        // and the kind of post and shows the address without scheme and query, but the tap still
        // opens the full link, "igsh" included.
        QTest::newRow("instagram, picture only")
            << "https://www.instagram.com/p/Cabc/?igsh=1" << QByteArray("{" + picture + "}") << false << kSocialPlainMax
            << true << QStringList{"Instagram Post", "www.instagram.com/p/Cabc/", openOn("Instagram")} << false
            << QSizeF() << "https://www.instagram.com/p/Cabc/?igsh=1" << true;
        // This site's card needs only the link as well: its title, address and tap are there
        // during the lookup, with the ring beside them.
        QTest::newRow("facebook loading")
            << group << QByteArray() << true << kSocialPlainMax << true
            << QStringList{"Facebook Group", "www.facebook.com/groups/hikers"} << true << QSizeF() << group << true;
        QTest::newRow("facebook") << group << QByteArray(R"({"author_name":"Hikers","text":"Trail is open"})") << false
                                  << kSocialCardMax << true
                                  << QStringList{"Hikers", "Trail is open", "Facebook \u00B7 Group"} << false
                                  << QSizeF() << group << true;
        // For an unknown site nothing is shown until a preview arrives, because the link alone
        // wouldn't fill a card.
        QTest::newRow("generic loading") << "https://example.org/post" << QByteArray() << true << 0.0 << false
                                         << QStringList{} << false << QSizeF() << "" << false;
        QTest::newRow("generic") << "https://www.example.org/post" << QByteArray(R"({"title":"A post"})") << false
                                 << kLinkCardMax << true << QStringList{"example.org", "A post"} << false << QSizeF()
                                 << "https://www.example.org/post" << true;
    }
    // Lays out the row's link in the state the columns give it and checks the card from the
    // outside in: box, stripe, texts, ring, picture and tap.
    void linkCardStyles()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, preview);
        QFETCH(bool, loading);
        QFETCH(double, width);
        QFETCH(bool, stripe);
        QFETCH(QStringList, texts);
        QFETCH(bool, ring);
        QFETCH(QSizeF, picture);
        QFETCH(QString, opens);
        QFETCH(bool, wholeCard);
        BubbleInput in = input({{"content", ("look " + url).toStdString()}});
        // Two ways of telling the layout about a link: without a preview it gets the URL and
        // whether the lookup still runs, with one it gets only the preview, which then has to
        // carry the URL itself.
        if (preview.isEmpty()) {
            in.linkUrl = url;
            in.linkLoading = loading;
        } else {
            Json fields = Json::parse(preview.toStdString());
            fields["url"] = url;
            in.linkPreview = fields;
        }
        const BubbleLayout l = layoutBubble(in, context());
        const auto card = piecesOf(l, PieceKind::linkCard);
        QCOMPARE(card.size(), width > 0 ? 1 : 0);
        // The height is compared with the same message without link fields, so a leftover gap
        // under the text would be noticed.
        if (width == 0) {
            QVERIFY(piecesOf(l, PieceKind::cardStripe).isEmpty());
            QCOMPARE(l.size.height(),
                     layoutBubble(input({{"content", ("look " + url).toStdString()}}), context()).size.height());
            return;
        }
        const QRectF box = card[0]->rect;
        QCOMPARE(box.width(), width);
        // At least 8 px separate the card from the message's text.
        QVERIFY(box.top() >= piecesOf(l, PieceKind::text).value(0)->rect.bottom() + 8);
        const auto stripes = piecesOf(l, PieceKind::cardStripe);
        QCOMPARE(stripes.size(), stripe ? 1 : 0);
        if (stripe) {
            QCOMPARE(stripes[0]->rect, QRectF(box.topLeft(), QSizeF(kCardStripe, box.height())));
            QCOMPARE(stripes[0]->count, card[0]->count);
        }
        QStringList shown;
        // The texts are gathered in the order of the pieces, so the comparison below catches a
        // wrong order and an extra line as well as a wrong word. Each must also lie inside the
        // card.
        for (const Piece &p : l.pieces) {
            if (p.kind == PieceKind::cardHeading || p.kind == PieceKind::cardName || p.kind == PieceKind::cardTitle ||
                p.kind == PieceKind::cardSiteText || p.kind == PieceKind::cardBody) {
                QVERIFY2(box.contains(p.rect), qPrintable(p.text));
                shown << p.text;
            }
        }
        QCOMPARE(shown, texts);
        QCOMPARE(piecesOf(l, PieceKind::cardSpinner).size(), ring ? 1 : 0);
        // Videos use one piece kind for their picture and the other cards another. Joining both
        // lists checks that a card has one picture at most, whichever kind it is.
        auto pictures = piecesOf(l, PieceKind::videoThumb) + piecesOf(l, PieceKind::cardPicture);
        QCOMPARE(pictures.size(), picture.isEmpty() ? 0 : 1);
        if (!picture.isEmpty()) {
            QCOMPARE(pictures[0]->rect.size(), picture);
            QVERIFY(box.contains(pictures[0]->rect));
        }
        const HitRegion *tap = firstHit(l, HitKind::embedLink);
        // A missing tap target is compared as an empty string, which is what the rows without a
        // tap expect.
        QCOMPARE(tap ? tap->key : QString(), opens);
        // For a video the region covers only the thumbnail and must differ from the card's box;
        // for the other cards the two are the same.
        if (tap)
            QCOMPARE(tap->rect == box, wholeCard);
    }

    // The site names on the cards come from the language's table: the video card's heading, the
    // X card's way out, the social cards' title and footer.
    void siteNamesFollowTheLanguage_data()
    {
        // Only the texts that carry a site name are listed; the card may hold more.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("preview"); // JSON; empty: a finished lookup that found nothing
        QTest::addColumn<QStringList>("expected");
        const auto openOn = [](const char *site) {
            // The site names here are Cyrillic, so they are read as UTF-8; QLatin1String would
            // turn each letter into two wrong ones. This sentence is made before the test switches
            // the language, and it matches later because the small Russian table has no entry of
            // its own for it.
            return i18n::trArgs(QStringLiteral("link_card_open_on"),
                                {{QStringLiteral("site"), QString::fromUtf8(site)}});
        };
        QTest::newRow("video") << "https://www.youtube.com/watch?v=dQw4w9WgXcQ" << QByteArray() << QStringList{"Ютуб"};
        QTest::newRow("x") << "https://x.com/ann/status/123" << QByteArray(R"({"author_name":"Ann","text":"Hi"})")
                           << QStringList{openOn("Икс")};
        QTest::newRow("instagram, picture only")
            << "https://www.instagram.com/p/Cabc/" << QByteArray("{\"image\":\"https://chat.example.org/i.png\"}")
            << QStringList{"Инстаграм Post", openOn("Инстаграм")};
        QTest::newRow("facebook") << "https://www.facebook.com/groups/hikers"
                                  << QByteArray(R"({"author_name":"Hikers","text":"Trail is open"})")
                                  << QStringList{"Фейсбук \u00B7 Group"};
    }
    // Swaps in a small Russian table, switches to it and checks that the cards pick up the site
    // names from there. The rest of each text, such as "Post" or "Group", stays as it was.
    void siteNamesFollowTheLanguage()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, preview);
        QFETCH(QStringList, expected);
        // Stands in for the language files: it answers for "ru" with just the four site names and
        // says for any other code that there is no table.
        i18n::setTableReaderForTesting([](const QString &code) -> std::optional<QByteArray> {
            if (code != QLatin1String("ru"))
                return std::nullopt;
            return QByteArray(R"({"link_site_youtube":"Ютуб","link_site_x":"Икс",)"
                              R"("link_site_instagram":"Инстаграм","link_site_facebook":"Фейсбук"})");
        });
        // A failed check returns from the test at once. The guard still puts the real reader and
        // the language back then; otherwise every later test that reads a translation would run in
        // Russian.
        const auto restore = qScopeGuard([] {
            i18n::setTableReaderForTesting({});
            i18n::resetForTesting();
        });
        // The switch finishes asynchronously, so the layout has to wait for it or it could still
        // see the old names.
        testsupport::await(i18n::setLanguage(QStringLiteral("ru")));
        BubbleInput in = input({{"content", ("look " + url).toStdString()}});
        if (preview.isEmpty()) {
            in.linkUrl = url;
        } else {
            Json fields = Json::parse(preview.toStdString());
            fields["url"] = url;
            in.linkPreview = fields;
        }
        const BubbleLayout l = layoutBubble(in, context());
        QStringList shown;
        for (const Piece &p : l.pieces)
            if (p.kind == PieceKind::cardHeading || p.kind == PieceKind::cardSiteText)
                shown << p.text;
        // A failure prints all the texts that were found, which tells a missing translation from a
        // missing line.
        for (const QString &text : expected)
            QVERIFY2(shown.contains(text), qPrintable(shown.join(QStringLiteral(" | "))));
    }

    // A blocked author's message is one row with the notice and a button that shows it; a bubble
    // whose attachment an earlier bubble draws takes no height.
    void collapsedAndHiddenRows()
    {
        // The message has an attachment and reactions on purpose, to show that a blocked one gives
        // neither away.
        BubbleInput in = input({{"content", "something rude"}, {"attachment_url", "https://cdn.example.org/a.png"}});
        in.blocked = true;
        in.reactions = reactionsJson();
        const BubbleLayout blocked = layoutBubble(in, context());
        QList<PieceKind> kinds;
        for (const Piece &p : blocked.pieces)
            kinds << p.kind;
        // The whole list is compared, in order: no avatar, author name, text, picture or reaction
        // chip may appear beside the notice and its button.
        QCOMPARE(kinds, (QList<PieceKind>{PieceKind::blockedRow, PieceKind::deletedLabel, PieceKind::revealButton}));
        QCOMPARE(blocked.pieces[1].text, i18n::tr(QStringLiteral("blocked_message")));
        QCOMPARE(blocked.hits.size(), 1);
        QCOMPARE(blocked.hits[0].kind, HitKind::reveal);
        // The button carries the message's id, so the host knows which message to show.
        QCOMPARE(blocked.hits[0].key, QStringLiteral("m1"));
        // The notice isn't message text, so it can't be hit for selection.
        QVERIFY(!blocked.textPositionAt(blocked.pieces[1].rect.center()));

        // Blocking is lifted first, so that the empty row can only come from hidden.
        in.blocked = false;
        in.hidden = true;
        const BubbleLayout hidden = layoutBubble(in, context());
        QVERIFY(hidden.pieces.isEmpty());
        // The row keeps its width and has height 0, so a list can hold it like any other row.
        QCOMPARE(hidden.size, QSizeF(700, 0));
    }

    // The message is also forwarded and has an attachment and reactions; once deleted, all of that
    // must disappear and leave the avatar and one line.
    void deletedShowsOnlyTheDeletedLine()
    {
        BubbleInput in = input({{"deleted_at", kNow.toStdString()},
                                {"attachment_url", "https://cdn.example.org/a.png"},
                                {"forwarded", true}});
        in.reactions = reactionsJson();
        const BubbleLayout l = layoutBubble(in, context());
        QStringList kinds;
        for (const Piece &p : l.pieces)
            kinds << QString::number(int(p.kind));
        QCOMPARE(kinds,
                 (QStringList{QString::number(int(PieceKind::avatar)), QString::number(int(PieceKind::deletedLabel))}));
        // The view offers no actions for a deleted message: the bar isn't just invisible, it
        // doesn't exist.
        Shown shown(new BubbleView(in, {}));
        QVERIFY(!shown.view->actionBar());
    }

    // Counts how often a layout is really made, which shows when the cache answers by itself and
    // when it has to ask for a new layout.
    void layoutCache()
    {
        // Room for two messages, so that the third one pushes out the oldest.
        BubbleLayoutCache cache(2);
        int made = 0;
        const auto make = [&made] {
            ++made;
            return layoutBubble(input({}), context());
        };
        const LayoutKey key{"m1", 1, "hello|0", 700, 3};
        const auto first = cache.obtain(key, make);
        QCOMPARE(cache.obtain(key, make), first);
        QCOMPARE(made, 1);
        // Each key differs from the one before it in one field, and every step must cause a new
        // layout. Skipping any field in the comparison would leave an outdated layout on screen
        // after an edit, a resize or another such change.
        for (const LayoutKey &changed :
             {LayoutKey{"m1", 2, "hello|0", 700, 3}, LayoutKey{"m1", 2, "hello|1", 700, 3},
              LayoutKey{"m1", 2, "hello|1", 640, 3}, LayoutKey{"m1", 2, "hello|1", 640, 4}}) {
            const int before = made;
            cache.obtain(changed, make);
            QCOMPARE(made, before + 1);
        }
        QCOMPARE(cache.size(), 1); // one layout per message
        // The cache goes from m1 to m1 and m2, then to m2 and m3: m1 was used longest ago and
        // makes room.
        cache.obtain({"m2", 1, "", 700, 4}, make);
        cache.obtain({"m3", 1, "", 700, 4}, make);
        QCOMPARE(cache.size(), 2);
        const int before = made;
        cache.obtain({"m1", 2, "hello|1", 640, 4}, make); // dropped as least recently used
        QCOMPARE(made, before + 1);

        // The parse key follows what changes the parse.
        BubbleInput in = input({});
        // Each change below is taken back before the next, so every comparison with base tests one
        // cause alone. The last check shows that equal inputs give an equal key again, with no
        // counter or address of an old object left in it.
        const QString base = parseKeyFor(in, 15, 1);
        in.spoilersRevealed = true;
        QVERIFY(parseKeyFor(in, 15, 1) != base);
        in.spoilersRevealed = false;
        // An empty colour table is already different from having none.
        in.mentionColors = std::make_shared<QHash<QString, QColor>>();
        QVERIFY(parseKeyFor(in, 15, 1) != base);
        in.mentionColors.reset();
        QVERIFY(parseKeyFor(in, 15, 2) != base);
        QCOMPARE(parseKeyFor(in, 15, 1), base);
    }

    // Follows a selection from a point to characters and back: the point gives a block and a
    // position, the positions give the text and the rectangles to highlight.
    void textHitTestingAndSelection()
    {
        const BubbleLayout l = layoutBubble(input({{"content", "alpha beta gamma"}}), context());
        const int blockIndex = piecesOf(l, PieceKind::text)[0]->block;
        const TextBlock &block = l.blocks[blockIndex];
        const QTextLine line = block.layout->lineAt(0);
        // "alpha " takes positions 0 to 5, so beta starts at 6. The point is 1 px to the right of
        // that edge, nearer to position 6 than to 7, and halfway down the line. The origin turns
        // the line's coordinates into those of the row.
        const QPointF atBeta = block.origin + QPointF(line.cursorToX(6) + 1, line.y() + line.height() / 2);
        const auto pos = l.textPositionAt(atBeta);
        QVERIFY(pos);
        QCOMPARE(pos->block, blockIndex);
        QCOMPARE(pos->position, 6);
        // The end is exclusive: 6 to 10 covers the four letters of beta and not the space after
        // them.
        QCOMPARE(l.selectedText(blockIndex, 6, 10), QStringLiteral("beta"));
        const auto rects = l.selectionRects(blockIndex, 6, 10);
        // One rectangle per line touched, and the word lies on a single line.
        QCOMPARE(rects.size(), 1);
        QVERIFY(rects[0].contains(atBeta));
        QVERIFY(!l.textPositionAt(QPointF(2, 2))); // the avatar column holds no text
    }

    // Sends real clicks to the middle of the layout's hit regions and checks what arrives in the
    // callbacks. The strings that the callbacks write to are declared before the views, so they
    // outlive them.
    void tapsReachTheHost()
    {
        QString opened;
        QString toggled;
        QString voted;
        BubbleInput in = input({{"content", "see https://example.org/page now"}});
        in.reactions = reactionsJson();
        // Links inside the text are reported through the input, while the other taps go through
        // BubbleCallbacks.
        in.onUrlTap = [&opened](const QString &url) { opened = url; };
        BubbleCallbacks callbacks;
        callbacks.toggleReaction = [&toggled](const QString &emoji) { toggled = emoji; };
        Shown shown(new BubbleView(in, callbacks));
        const BubbleLayout &l = shown.view->currentLayout();
        QTest::mouseClick(shown.view.get(), Qt::LeftButton, {}, shown.centreOf(*firstHit(l, HitKind::link)));
        QCOMPARE(opened, QStringLiteral("https://example.org/page"));
        QTest::mouseClick(shown.view.get(), Qt::LeftButton, {}, shown.centreOf(*firstHit(l, HitKind::reaction)));
        // The emoji comes back exactly as the reaction was stored, variation selector included, so
        // the host can find it again by comparing strings.
        QCOMPARE(toggled, QStringLiteral("\u2764\uFE0F"));

        BubbleInput poll = input({{"content", "[Poll]"}});
        poll.poll = Poll::fromJson(pollJsonBubbleView(false));
        BubbleCallbacks pollCallbacks;
        pollCallbacks.vote = [&voted](const QString &id) { voted = id; };
        Shown card(new BubbleView(poll, pollCallbacks));
        QTest::mouseClick(card.view.get(), Qt::LeftButton, {},
                          card.centreOf(*firstHit(card.view->currentLayout(), HitKind::pollOption)));
        // The tap reports the option's id. The user had already voted for o2, and the other option
        // can still be tapped.
        QCOMPARE(voted, QStringLiteral("o1"));
        // An ended poll takes no votes and marks its winner.
        poll.poll = Poll::fromJson(pollJsonBubbleView(true));
        const BubbleLayout ended = layoutBubble(poll, context());
        QVERIFY(!firstHit(ended, HitKind::pollOption));
        const auto bars = piecesOf(ended, PieceKind::pollBar);
        QCOMPARE(bars.size(), 2);
        QVERIFY(bars[0]->flags & kWinner);
        QVERIFY(!(bars[1]->flags & kWinner));
        // The own vote is known from the poll's my_votes; the input's myVotes isn't set here.
        QVERIFY(bars[1]->flags & kSelected);
        // A bar's value is its share of all votes: 3 of 3 + 1 is 0.75.
        QCOMPARE(bars[0]->value, 0.75);

        QString thread;
        BubbleCallbacks systemCallbacks;
        systemCallbacks.threadTap = [&thread](const QString &id) { thread = id; };
        // The second constructor makes a system row from a text and a time. A thread reference in
        // it is written as [thread:id:title], and the tap must hand over the id alone, with its
        // capitals and hyphen kept.
        Shown system(new BubbleView(QStringLiteral("Ada started [thread:0a1b-FF:General] here"),
                                    QStringLiteral("14:05"), systemCallbacks));
        QTest::mouseClick(system.view.get(), Qt::LeftButton, {},
                          system.centreOf(*firstHit(system.view->currentLayout(), HitKind::threadLink)));
        QCOMPARE(thread, QStringLiteral("0a1b-FF"));
    }

    // Attachments on a host other than the server's wait for the user; asking loads that one only.
    void otherHostsLoadOnRequest()
    {
        // The message's own picture is on another host and the grouped one on the server's, so a
        // single row shows both cases. With trustedBases left unset, as in the attachment tests
        // above, nothing waits.
        BubbleInput in = input({{"content", "[Image]"}, {"attachment_url", "https://tracker.example.net/a.png"}});
        in.groupedAttachments = {{"https://chat.example.org/uploads/b.png", "[Image]"}};
        in.trustedBases = {QStringLiteral("https://chat.example.org")};
        QString asked;
        BubbleCallbacks callbacks;
        callbacks.loadAttachment = [&asked](const QString &url) { asked = url; };
        Shown shown(new BubbleView(in, callbacks));
        const BubbleLayout &l = shown.view->currentLayout();
        const auto waiting = piecesOf(l, PieceKind::askToLoad);
        QCOMPARE(waiting.size(), 1);
        // The box names just the host, so the user sees where the picture would come from before
        // asking for it.
        QCOMPARE(waiting[0]->text, QStringLiteral("tracker.example.net"));
        QCOMPARE(piecesOf(l, PieceKind::image).size(), 1);
        QTest::mouseClick(shown.view.get(), Qt::LeftButton, {}, shown.centreOf(*firstHit(l, HitKind::loadRequest)));
        QCOMPARE(asked, QStringLiteral("https://tracker.example.net/a.png"));
        // The view only reports the tap. The picture appears after the host has put that URL into
        // loadRequested and the row is laid out again.
        in.loadRequested = {asked};
        const BubbleLayout loaded = layoutBubble(in, context());
        QVERIFY(piecesOf(loaded, PieceKind::askToLoad).isEmpty());
        QCOMPARE(piecesOf(loaded, PieceKind::image).size(), 2);
    }

    void embedLinksOpenOnlyOverTheWeb_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << QStringLiteral("https://ci.example.org/1") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("custom scheme") << QStringLiteral("steam://run/1") << false;
    }
    // The title is a tap target whatever its link looks like; the address is judged when it is
    // tapped, and a refused one never reaches openLink.
    void embedLinksOpenOnlyOverTheWeb()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        QString launched;
        BubbleCallbacks callbacks;
        callbacks.openLink = [&launched](const QString &u) { launched = u; };
        Shown shown(new BubbleView(
            input({{"content", "x"}, {"embeds", Json::array({Json{{"title", "Open me"}, {"url", url}}})}}), callbacks));
        const HitRegion *hit = firstHit(shown.view->currentLayout(), HitKind::embedLink);
        QVERIFY(hit);
        QTest::mouseClick(shown.view.get(), Qt::LeftButton, {}, shown.centreOf(*hit));
        QCOMPARE(!launched.isEmpty(), opened);
    }

    // An embed's thumbnail ends at the card's inner right edge.
    void embedThumbnailKeepsTheRightEdge()
    {
        // The embed has just a title and a thumbnail, so no longer text or field can influence
        // where the picture ends.
        const BubbleLayout l = layoutBubble(
            input({{"content", "x"},
                   {"embeds", Json::array({Json{{"title", "Build finished"},
                                                {"thumbnail", Json{{"url", "https://ci.example.org/t.png"}}}}})}}),
            context());
        const auto thumb = piecesOf(l, PieceKind::embedThumb);
        const auto panel = piecesOf(l, PieceKind::embedPanel);
        QCOMPARE(thumb.size(), 1);
        QCOMPARE(panel.size(), 1);
        QCOMPARE(thumb.first()->rect.right(), panel.first()->rect.right() - layout_kit::kEmbedPadX);
    }

    // The chips of the reactions the user gave are marked, the others not.
    void ownReactionsAreMarked()
    {
        BubbleInput in = input({{"content", "x"}});
        in.reactions = reactionsJson(); // the user (u1) gave the first
        const BubbleLayout l = layoutBubble(in, context());
        const auto chips = piecesOf(l, PieceKind::reactionChip);
        QCOMPARE(chips.size(), 2);
        // The mark comes from looking for currentUserId in each reaction's user_ids.
        QVERIFY(chips[0]->flags & kReactedByMe);
        QVERIFY(!(chips[1]->flags & kReactedByMe));
    }

    // A welcome row's reactions are centred as one line: as much room on the left of the first chip
    // as on the right of the last.
    void welcomeReactionsCentreAsOneLine()
    {
        // The row's own text comes from WelcomeRow; the input supplies the reactions and the rest.
        BubbleInput in = input({{"content", "x"}});
        in.reactions = reactionsJson();
        WelcomeRow row;
        row.text = QStringLiteral("Welcome, Ada!");
        const BubbleLayout l = layoutWelcomeRow(row, in, context());
        const auto chips = piecesOf(l, PieceKind::reactionChip);
        QCOMPARE(chips.size(), 2);
        // Both chips must be on one line first, or the room left and right of them would say
        // nothing about centring.
        QCOMPARE(chips[0]->rect.top(), chips[1]->rect.top());
        const double leftRoom = chips[0]->rect.left() - l.content.left();
        const double rightRoom = l.content.right() - chips[1]->rect.right();
        // Up to 1 px of difference is accepted, which is what remains when an odd width is halved
        // to whole pixels.
        QVERIFY2(qAbs(leftRoom - rightRoom) <= 1.0, qPrintable(QStringLiteral("%1 against %2").arg(leftRoom).arg(rightRoom)));
    }

    // A pet's diary card keeps its own width from a 992 px window up; below, it takes the column's.
    void petDiaryWidensBelowTheWindowBound()
    {
        // Gives the card's width for a window width while the row stays at 700 px, so any
        // difference comes from the window alone. It returns -1 when there isn't exactly one card.
        const auto cardWidth = [](double window) {
            LayoutContext ctx = context();
            ctx.windowWidth = window;
            const BubbleLayout l =
                layoutBubble(input({{"author_id", QString::fromUtf16(kPetAuthorId).toStdString()},
                                    {"content", "raw"},
                                    {"pet_event", Json{{"kind", "diary"}, {"pet", "Miso"}}},
                                    {"persona", Json{{"name", "Miso"}, {"source", "pet"}}}}),
                             ctx);
            const auto card = piecesOf(l, PieceKind::petCard);
            return card.size() == 1 ? card.first()->rect.width() : -1.0;
        };
        // This check has to come first: with no card in either window, the next comparison would
        // be -1 against -1 and pass.
        QVERIFY(cardWidth(1200) > 0);
        // The bound belongs to the wide side: 992 still keeps the card's own width, 991 no longer
        // does.
        QCOMPARE(cardWidth(992), cardWidth(1200));
        QVERIFY(cardWidth(991) > cardWidth(992));
    }

    void hoverBar_data()
    {
        // The tips are translation keys in the order the buttons stand. Editing is offered only on
        // the user's own message, though every row allows it, and offgrid takes away the report
        // button. A manager gets delete after report.
        QTest::addColumn<bool>("isOwn");
        QTest::addColumn<bool>("canManage");
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<QStringList>("tips");
        QTest::newRow("own") << true << false << false << QStringList{"react", "reply", "forward", "edit", "delete"};
        QTest::newRow("other") << false << false << false << QStringList{"react", "reply", "forward", "report"};
        QTest::newRow("other, manager") << false << true << false
                                        << QStringList{"react", "reply", "forward", "report", "delete"};
        QTest::newRow("other, offgrid") << false << false << true << QStringList{"react", "reply", "forward"};
    }
    // Follows the bar through one visit of the pointer: hidden, shown on enter, one button
    // clicked, hidden again on leave.
    void hoverBar()
    {
        QFETCH(bool, isOwn);
        QFETCH(bool, canManage);
        QFETCH(bool, offgrid);
        QFETCH(QStringList, tips);
        ActionInputs actions;
        actions.isOwn = isOwn;
        actions.canManageMessages = canManage;
        actions.offgrid = offgrid;
        // Replying and editing are allowed in every row, so what is missing from a bar is missing
        // because of the three columns.
        actions.canReply = true;
        actions.canEdit = true;
        std::optional<Action> chosen;
        BubbleCallbacks callbacks;
        callbacks.action = [&chosen](Action a) { chosen = a; };
        Shown shown(new BubbleView(input({}), callbacks, actions));
        BubbleActionBar *bar = shown.view->actionBar();
        QVERIFY(bar);
        QVERIFY(!bar->isVisible());
        // There is no real pointer over an offscreen widget, so the enter event is made by hand
        // and sent straight to the view.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QApplication::sendEvent(shown.view.get(), &enter);
        QVERIFY(bar->isVisible());
        // QRect::right() is the last pixel inside, one less than left plus width, hence the extra
        // 1: in a view of 700 px the bar's last column is 645, leaving 54 px free beside it.
        QCOMPARE(bar->geometry().right(), shown.view->width() - 54 - 1);
        QStringList got;
        // The buttons are read through their tooltips in the bar's order, so the comparison covers
        // which actions there are, their order and their labels.
        for (const Action a : bar->actions())
            got << bar->button(a)->toolTip();
        QStringList expected;
        for (const QString &key : tips)
            expected << i18n::tr(key);
        QCOMPARE(got, expected);
        QTest::mouseClick(bar->button(Action::react), Qt::LeftButton);
        QCOMPARE(chosen, std::optional<Action>(Action::react));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(shown.view.get(), &leave);
        QVERIFY(!bar->isVisible());
    }

    // The author line and the avatar look the same for everyone: your own name is as large as
    // another's, and a person's circle has one colour whatever name a view shows for them.
    void authorLooksTheSameEverywhere()
    {
        // Both messages are by u1. In the first the viewer is the author, in the second the viewer
        // is u9, so the only difference is who is looking.
        BubbleInput mine = input({{"author_id", "u1"}});
        mine.isOwn = true;
        BubbleInput theirs = input({{"author_id", "u1"}});
        theirs.currentUserId = QStringLiteral("u9");
        const BubbleLayout own = layoutBubble(mine, context());
        const BubbleLayout other = layoutBubble(theirs, context());
        QVERIFY(!piecesOf(own, PieceKind::authorName).isEmpty() && !piecesOf(other, PieceKind::authorName).isEmpty());
        QCOMPARE(piecesOf(own, PieceKind::authorName).first()->rect.height(),
                 piecesOf(other, PieceKind::authorName).first()->rect.height());

        // The chat's circle, the card's and the lists' (a widget avatar named differently).
        QVERIFY(!piecesOf(other, PieceKind::avatar).isEmpty());
        const QRectF circle = piecesOf(other, PieceKind::avatar).first()->rect;
        Shown shown(new BubbleView(theirs, {}));
        const QImage chat = shown.view->grab().toImage();
        // A point 15 % in from the left edge at half height lies inside the circle but beside the
        // letters in its middle, so it shows the plain fill.
        const QPoint edge = QPointF(circle.left() + circle.width() * 0.15, circle.center().y()).toPoint();
        // The same user id with another name: the colour may depend on the id only.
        UserAvatarSpec spec;
        spec.name = QStringLiteral("ada");
        spec.userId = QStringLiteral("u1");
        spec.radius = 20;
        QImage card(40, 40, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, so it is cleared before anything is drawn on it.
        card.fill(Qt::transparent);
        {
            // The inner braces end the painter before the pixels are read, so the drawing is
            // complete by then.
            QPainter p(&card);
            avatar::paint(&p, QRectF(0, 0, 40, 40), spec, avatar::Frame{});
        }
        const QColor expected = avatar::colorForUser(QStringLiteral("u1"));
        // The same spot as in the chat: 15 % of 40 px is 6, at half height.
        QCOMPARE(card.pixelColor(6, 20), expected);
        QCOMPARE(chat.pixelColor(edge), expected);
        // Another person's circle is told apart by their id, not their name.
        spec.userId = QStringLiteral("u2");
        QVERIFY(avatar::circleColorOf(spec) != expected);
    }

    // Draws each kind of row in both themes, saves the pictures under the kind's name and checks
    // them only roughly. Details are meant to be judged by looking at the pictures; the exact
    // places of things are covered by the tests above.
    void screens()
    {
        struct Kind
        {
            const char *name;
            // Makes a new view on every call, so one picture can't carry state over into another.
            std::function<BubbleView *()> make;
        };
        const auto view = [](BubbleInput in) { return new BubbleView(std::move(in), {}); };
        // A link card for `url` from `preview` (JSON; empty: the lookup found nothing; "loading":
        // still looking), with a made-up picture when `picture`.
        const auto card = [&view](const char *url, const char *preview, bool picture) {
            BubbleInput in = input({{"content", std::string("Have a look: ") + url}});
            const QByteArray text(preview);
            // The one string stands for three states: empty means looked up and nothing found,
            // "loading" means still looking, anything else is the preview itself.
            if (text.isEmpty() || text == "loading") {
                in.linkUrl = QString::fromLatin1(url);
                in.linkLoading = !text.isEmpty();
            } else {
                Json fields = Json::parse(text.toStdString());
                fields["url"] = url;
                if (picture)
                    fields["image"] = "https://chat.example.org/unfurl/img?s=1";
                in.linkPreview = fields;
            }
            BubbleView *v = view(in);
            PaintSources sources;
            sources.picture = [](const QString &) {
                QImage image(320, 180, QImage::Format_ARGB32);
                QPainter p(&image);
                QLinearGradient sky(0, 0, 320, 180);
                sky.setColorAt(0, QColor(0xFF2E86AB));
                sky.setColorAt(1, QColor(0xFFF6AE2D));
                p.fillRect(image.rect(), sky);
                return image;
            };
            v->setPictures(sources);
            return v;
        };
        const auto sky = [] {
            QImage image(320, 180, QImage::Format_ARGB32);
            QPainter p(&image);
            QLinearGradient fill(0, 0, 320, 180);
            fill.setColorAt(0, QColor(0xFF2E86AB));
            fill.setColorAt(1, QColor(0xFFF6AE2D));
            p.fillRect(image.rect(), fill);
            return image;
        };
        // A view whose pictures, opened sealed pictures and custom emoji are all made-up art.
        const auto pictured = [&view, sky](BubbleInput in) {
            // Sources are captured by value, so the view carries its own copy of the art and
            // doesn't depend on variables of this test.
            BubbleView *v = view(std::move(in));
            PaintSources sources;
            sources.picture = [sky](const QString &) { return sky(); };
            sources.sealedPicture = [sky](const QString &) { return SealedPicture{sky(), false}; };
            sources.customEmoji = [](QPainter &p, const QRectF &box, const markup::CustomEmojiRun &e) {
                // The painter is the row's own. Without save and restore, the brush and the
                // missing pen would carry over into whatever is drawn after the emoji.
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                // Two colours, chosen by the first character of the id, so that the two emoji of
                // the custom emoji picture can be told apart: one id starts with 0, the other with
                // 1.
                p.setBrush(e.emojiId.startsWith(QLatin1Char('0')) ? QColor(0xFFFFC107) : QColor(0xFFE91E63));
                p.setPen(Qt::NoPen);
                p.drawEllipse(box.adjusted(1, 1, -1, -1));
                p.restore();
            };
            v->setPictures(sources);
            return v;
        };
        const Json sticker{{"id", "s1"}, {"name", "Wave"}, {"url", "https://cdn.example.org/s1.png"}};
        const QList<Kind> kinds = {
            {"bubble-text",
             [&] {
                 return view(input({{"content", "Morning all! The build is green again."}}));
             }},
            {"bubble-markup",
             [&] {
                 return view(
                     input({{"content", "**Bold**, *italic*, __underline__, ~~gone~~, `code`, ||secret|| "
                                        "and https://example.org\n> a quote\n- a bullet\n```\nlet x = 1;\n```"}}));
             }},
            {"bubble-reply",
             [&] {
                 BubbleInput in = input({{"content", "Agreed, ship it."}, {"edited_at", kNow.toStdString()}});
                 // The quoted message gets an id of its own, since both would otherwise be m1, and
                 // a text long enough to show how a quote is fitted into the row.
                 in.replyTo = viewMessage({{"id", "m0"},
                                       {"content", "Shall we release on Friday? It has been a long "
                                                   "week and everything passed twice."}});
                 in.replyToAuthorName = QStringLiteral("Grace");
                 return view(in);
             }},
            {"bubble-reactions",
             [&] {
                 BubbleInput in = input({{"content", "\U0001F389"}});
                 in.reactions = reactionsJson();
                 return view(in);
             }},
            {"bubble-embed",
             [&] {
                 return view(input({{"content", "Report:"}, {"embeds", embedJson()}}));
             }},
            {"bubble-cards",
             [&] {
                 // An invite card and a link card in one bubble. Both are filled in by hand below;
                 // the links in the text only make the message look right.
                 BubbleInput in = input({{"content", "Join us https://vebrin.example/j/lounge and read "
                                                     "https://example.org/post"}});
                 in.invite = InviteCard{QStringLiteral("https://vebrin.example/j/lounge"), QStringLiteral("lounge"),
                                        std::nullopt, false, Json{{"name", "The Lounge"}, {"member_count", 128}}};
                 in.linkPreview = Json{{"site_name", "Example"},
                                       {"title", "A post worth reading"},
                                       {"description", "What we learnt from a year of small releases."},
                                       {"url", "https://example.org/post"}};
                 return view(in);
             }},
            {"bubble-card-video",
             [&] {
                 return card("https://www.youtube.com/watch?v=dQw4w9WgXcQ",
                             R"({"author_name":"Rick","title":"A song about never giving up, recorded live"})", true);
             }},
            {"bubble-card-shorts", [&] { return card("https://www.youtube.com/shorts/abcdefghijk", "", false); }},
            {"bubble-card-video-loading",
             [&] { return card("https://www.youtube.com/watch?v=dQw4w9WgXcQ", "loading", false); }},
            {"bubble-card-x",
             [&] {
                 return card(
                     "https://x.com/ann/status/123",
                     R"({"author_name":"Ann Example","text":"Shipped the new release today. Thanks to everyone who tested the betas and sent reports!"})",
                     false);
             }},
            {"bubble-card-x-loading", [&] { return card("https://x.com/ann/status/123", "loading", false); }},
            {"bubble-card-instagram",
             [&] {
                 return card("https://www.instagram.com/reel/Cxyz/",
                             R"({"author_name":"catsofthecity","title":"Morning stretch on the balcony"})", true);
             }},
            {"bubble-card-instagram-plain",
             [&] { return card("https://www.instagram.com/p/Cabc/?igsh=1", "", false); }},
            {"bubble-card-facebook",
             [&] {
                 return card(
                     "https://www.facebook.com/groups/hikers",
                     R"({"author_name":"Hikers of the North","text":"The ridge trail is open again after the storm."})",
                     false);
             }},
            {"bubble-card-facebook-loading",
             [&] { return card("https://www.facebook.com/groups/hikers", "loading", false); }},
            {"bubble-card-generic",
             [&] {
                 return card(
                     "https://example.org/post",
                     R"({"site_name":"Example","title":"A post worth reading","description":"What we learnt from a year of small releases."})",
                     true);
             }},
            {"bubble-invite-colour",
             [&] {
                 BubbleInput in = input({{"content", "Join us https://vebrin.example/j/lounge"}});
                 in.invite = InviteCard{QStringLiteral("https://vebrin.example/j/lounge"), QStringLiteral("lounge"),
                                        std::nullopt, false,
                                        Json{{"name", "The Lounge"}, {"member_count", 128}, {"name_color", "#E67E22"}}};
                 return view(in);
             }},
            {"bubble-poll",
             [&] {
                 BubbleInput in = input({{"content", "[Poll]"}});
                 in.poll = Poll::fromJson(pollJsonBubbleView(false));
                 // The open poll is drawn with the own vote given in the input too, while the
                 // ended one below relies on what the poll says.
                 in.myVotes = {QStringLiteral("o2")};
                 return view(in);
             }},
            {"bubble-poll-ended",
             [&] {
                 BubbleInput in = input({{"content", "[Poll]"}});
                 in.poll = Poll::fromJson(pollJsonBubbleView(true));
                 return view(in);
             }},
            {"bubble-attachments",
             [&] {
                 BubbleInput in = input({{"content", "Photos from the trip"},
                                         {"attachment_url", "https://cdn.example.org/a.png"},
                                         {"attachment_preview", Json{{"thumbhash", "1QcSHQRnh493V4dIh4eXh1h4kJUI"}}}});
                 // A mixture on purpose: pictures with and without a thumbhash, one whose address
                 // doesn't end like a picture's but is marked as one, and a sound file that
                 // belongs outside the grid.
                 in.groupedAttachments = {{"https://cdn.example.org/b.png", "[Image]"},
                                          {"https://cdn.example.org/c.enc", "[Image]"},
                                          {"https://cdn.example.org/talk.ogg", "[Audio]"}};
                 return view(in);
             }},
            {"bubble-invite-loading",
             [&] {
                 BubbleInput in =
                     input({{"content", "Voice at eight: https://app.vebrin.chat/j/lounge?channel_name=lobby"}});
                 in.invite = InviteCard{QStringLiteral("https://app.vebrin.chat/j/lounge?channel_name=lobby"),
                                        QStringLiteral("lounge"), QStringLiteral("lobby"), true, std::nullopt};
                 return view(in);
             }},
            {"bubble-blocked",
             [&] {
                 BubbleInput in = input({{"content", "something rude"}});
                 in.blocked = true;
                 return view(in);
             }},
            {"bubble-deleted",
             [&] {
                 return view(input({{"deleted_at", kNow.toStdString()}}));
             }},
            {"bubble-failed",
             [&] {
                 return view(input({{"content", "did this go?"}, {"_failed", true}}));
             }},
            {"bubble-system",
             [&] {
                 return new BubbleView(QStringLiteral("Ada started a thread: [thread:0a1b-FF:Release plans]"),
                                       QStringLiteral("Today 14:05"), {});
             }},
            {"bubble-sticker",
             [&] {
                 return pictured(input({{"content", ""}, {"sticker", sticker}}));
             }},
            {"bubble-reply-sticker",
             [&] {
                 BubbleInput in = input({{"content", "That one is my favourite."}});
                 // The quoted message has no words at all, only a sticker, so the quote must find
                 // something else to show.
                 in.replyTo = viewMessage({{"id", "m0"}, {"content", ""}, {"sticker", sticker}});
                 in.replyToAuthorName = QStringLiteral("Grace");
                 return pictured(in);
             }},
            {"bubble-gif",
             [&] {
                 return pictured(input({{"content", "[GIF]"},
                                        {"attachment_url", "https://cdn.example.org/party.gif"},
                                        {"attachment_preview", Json{{"width", 320}, {"height", 180}}}}));
             }},
            {"bubble-bridged",
             [&] {
                 // The uploading part describes a picture that isn't there yet; its width, height
                 // and thumbhash are enough to lay out a place for it. The next kind does the same
                 // with a file, which has only a name.
                 return view(
                     input({{"content", "From the old server"},
                            {"persona", Json{{"name", "Ada"},
                                             {"source", "discord"},
                                             {"uploading", Json{{"kind", "image"},
                                                                {"width", 640},
                                                                {"height", 360},
                                                                {"thumbhash", "1QcSHQRnh493V4dIh4eXh1h4kJUI"}}}}}}));
             }},
            {"bubble-bridged-row",
             [&] {
                 return view(input({{"content", ""},
                                    {"persona", Json{{"name", "Ada"},
                                                     {"source", "discord"},
                                                     {"uploading", Json{{"kind", "file"}, {"name", "notes.pdf"}}}}}}));
             }},
            {"bubble-forwarded",
             [&] {
                 return view(input({{"content", "The venue moved to hall B."}, {"forwarded", true}}));
             }},
            {"bubble-invoked",
             [&] {
                 BubbleInput in = input({{"content", "You rolled 4 and 6."},
                                         {"invoked_by", "u3"},
                                         {"invoked_command", "roll"},
                                         {"profiles", Json{{"display_name", "Dice"}, {"is_bot", true}}}});
                 in.invokerName = QStringLiteral("Grace");
                 return view(in);
             }},
            {"bubble-ask-to-load",
             [&] {
                 BubbleInput in =
                     input({{"content", "[Image]"}, {"attachment_url", "https://tracker.example.net/a.png"}});
                 in.trustedBases = {QStringLiteral("https://chat.example.org")};
                 return view(in);
             }},
            {"bubble-sealed-opened",
             [&] {
                 // The message has no attachment address: the picture is described by sealedFile
                 // and drawn from the sealedPicture source. The size of 320 × 180 is the made-up
                 // picture's own.
                 BubbleInput in =
                     input({{"content", "[Image]"}, {"attachment_preview", Json{{"width", 320}, {"height", 180}}}});
                 AttachmentRef::Parts parts;
                 parts.k = QStringLiteral("att/1");
                 parts.n = QStringLiteral("trip.png");
                 parts.m = QStringLiteral("image/png");
                 parts.fk = QStringLiteral("a2V5");
                 parts.w = 320;
                 parts.h = 180;
                 in.sealedFile = AttachmentRef(parts);
                 return pictured(in);
             }},
            {"bubble-custom-emoji",
             [&] {
                 return pictured(
                     input({{"content", "Nice work <:wave:0123456789abcdef> see you <:party:1111111111111111>"}}));
             }},
            {"bubble-spoiler-revealed",
             [&] {
                 BubbleInput in = input({{"content", "The ending: ||the butler did it||"}});
                 in.spoilersRevealed = true;
                 return view(in);
             }},
            {"bubble-hover-bar",
             [&] {
                 ActionInputs actions;
                 actions.canReply = true;
                 actions.canManageMessages = true;
                 auto *v = new BubbleView(input({{"content", "Hover me for the actions."}}), {}, actions);
                 QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
                 // Sent before the view is returned, so that the bar is already open when the
                 // picture is taken.
                 QApplication::sendEvent(v, &enter);
                 return v;
             }},
            {"bubble-clan-cap",
             [&] {
                 BubbleInput in = input({{"content", "Snow day!"}});
                 in.authorClan = ClanTag{QStringLiteral("ABC"), QString(), QStringLiteral("Alpha")};
                 in.winterCap = true;
                 return view(in);
             }},
            {"bubble-hat-tint",
             [&] {
                 BubbleInput in = input({{"content", "New hat."}});
                 in.authorHat = QStringLiteral("top_hat");
                 in.authorHatTint = HatTint{QColor(0xFF2E7D32), QColor(0xFFFFC107)};
                 return view(in);
             }},
            {"bubble-pet-diary",
             [&] {
                 BubbleInput in =
                     input({{"author_id", "00000000-0000-0000-0000-000000000000"},
                            {"content", "Monday I slept on the keyboard. Tuesday somebody fed me a feast."},
                            {"persona", Json{{"name", "Miso"}, {"source", "pet"}}},
                            {"pet_event", Json{{"kind", "diary"}, {"pet", "Miso"}}}});
                 in.authorName = QStringLiteral("Miso");
                 return view(in);
             }},
        };
        // A failed check leaves the whole test, so the kinds after a broken one are not drawn in
        // that run; the kind's name is printed with the failure.
        for (const Kind &kind : kinds) {
            const auto shots = testsupport::saveScreens(
                QString::fromLatin1(kind.name),
                [&kind] {
                    BubbleView *v = kind.make();
                    // As in Shown, the window size must be known before the height is asked for.
                    v->setWindowSizeForLayout(QSize(1200, 800));
                    // The row's background is then filled from the palette, and the picture shows
                    // the row on its theme's colour instead of on nothing.
                    v->setAutoFillBackground(true);
                    v->resize(700, v->heightForWidth(700));
                    return v;
                },
                QSize());
            QVERIFY2(!shots.dark.isNull() && !shots.light.isNull(), kind.name);
            // Something was drawn: the picture is not one flat colour.
            const QImage img = shots.light.convertToFormat(QImage::Format_ARGB32);
            bool varied = false;
            // Every second pixel in both directions is compared with the top left one, and the
            // search stops at the first difference. A row of 700 × 100 needs at most 350 × 50
            // looks.
            for (int y = 0; y < img.height() && !varied; y += 2)
                for (int x = 0; x < img.width() && !varied; x += 2)
                    varied = img.pixel(x, y) != img.pixel(0, 0);
            QVERIFY2(varied, kind.name);
            // Equal pictures would mean that the row ignores the theme.
            QVERIFY2(shots.dark != shots.light, kind.name);
        }
    }
};

// Registers the class with the test runner. The generated moc code for Q_OBJECT has to be included
// after the class, because the class is defined in this source file and not in a header.
VEBRIN_TEST(TestBubbleView)
#include "bubble_view_test.moc"
