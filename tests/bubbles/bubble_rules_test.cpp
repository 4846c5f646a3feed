// The bubble's sizing and decision rules on a fixed clock: media boxes, the grid, large emoji,
// actions, the report excerpt and context, embed field rows, poll figures and system rows; the GIF
// stall watch and the auto-hiding controls on a manual clock and manual timers.
#include <QtTest>

#include "core/base/clock.h"
#include "core/bubbles/bubble_rules.h"
#include "core/bubbles/media_watch.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "manual_timers.h"
#include "test_context.h"
#include "test_registry.h"

using namespace bubbles;

// The w and h columns of placeholder need this type known to QMetaType, because a missing
// dimension is passed there as an empty optional and not as a zero.
Q_DECLARE_METATYPE(std::optional<double>)
#include "metatypes.h"

namespace {

// Runs one fixed record through Poll::fromJson, so a test varies just the options and the end
// time. An empty endsAt leaves the ends_at key out altogether, which differs from a key whose text
// is no time; pollWithoutEnd checks both cases.
Poll pollJsonBubbleRules(const Json &options, const QString &endsAt = {})
{
    Json p{{"id", "p1"},
           {"message_id", "m1"},
           {"channel_id", "c1"},
           {"author_id", "u1"},
           {"question", "Q"},
           {"multiple", false},
           {"created_at", "2026-01-01T00:00:00Z"},
           {"options", options},
           {"my_votes", Json::array()}};
    if (!endsAt.isEmpty())
        p["ends_at"] = endsAt.toStdString();
    return Poll::fromJson(p);
}

// The id doubles as the option's text. The voters list stays empty whatever the count is, so the
// percentages and winners expected in pollFigures have to come from the counts.
Json option(const char *id, int count)
{
    return Json{{"id", id},      {"poll_id", "p1"}, {"text", id},
                {"position", 0}, {"count", count},  {"voters", Json::array()}};
}

} // namespace

// Qt Test runs each private slot as a test; a slot named like another plus _data fills the rows
// for it, and the test then runs once per row. QFETCH looks columns up by name and type, so a
// column and its fetch must be changed together. As the class with Q_OBJECT sits in a .cpp file,
// the moc file has to be included after it.
class TestBubbleRules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each row as well as after each plain test. It takes back the fixed
    // clock that pollCountdown installs in the app, which would otherwise still be in force for
    // whatever runs next.
    void cleanup() { testsupport::app().setClock({}); }

    // The box keeps the picture's ratio, fits the given width and half the window's height, and is
    // not enlarged. For 4000x3000 in 360 by 400 the scale is the smaller of 360/4000 = 0.09 and
    // 400/3000 = 0.133, which gives 360x270.
    void placeholder_data()
    {
        QTest::addColumn<std::optional<double>>("w");
        QTest::addColumn<std::optional<double>>("h");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<double>("windowHeight");
        QTest::addColumn<QSizeF>("expected"); // empty: no placeholder size
        QTest::newRow("4000x3000 at 360 on 800")
            << std::optional<double>(4000) << std::optional<double>(3000) << 360.0 << 800.0 << QSizeF(360, 270);
        QTest::newRow("small image never grows")
            << std::optional<double>(100) << std::optional<double>(100) << 360.0 << 800.0 << QSizeF(100, 100);
        // Here the height decides: half of 800 is 400, so the scale is 400/4000 = 0.1 and the
        // width becomes 100, well below the limit of 360.
        QTest::newRow("tall image bound by half the window")
            << std::optional<double>(1000) << std::optional<double>(4000) << 360.0 << 800.0 << QSizeF(100, 400);
        // Without both dimensions there is no ratio to work with, so no box is expected; the zero
        // width in the next row counts as unknown too.
        QTest::newRow("unknown height") << std::optional<double>(100) << std::optional<double>() << 360.0 << 800.0
                                        << QSizeF();
        QTest::newRow("zero width") << std::optional<double>(0) << std::optional<double>(10) << 360.0 << 800.0
                                    << QSizeF();
    }
    void placeholder()
    {
        QFETCH(std::optional<double>, w);
        QFETCH(std::optional<double>, h);
        QFETCH(double, maxWidth);
        QFETCH(double, windowHeight);
        QFETCH(QSizeF, expected);
        const auto box = placeholderBox(w, h, maxWidth, mediaMaxHeight(windowHeight));
        // A default QSizeF is -1 by -1 and therefore empty, which lets it stand for no result in
        // the table. Presence is compared first, and the size is read only when there is a box.
        QCOMPARE(box.has_value(), !expected.isEmpty());
        if (box)
            QCOMPARE(*box, expected);
    }

    // Uploads from a bridge follow other limits than placeholder: the height stops at 300 whatever
    // the window, each side is raised to at least 48, and a size that cannot be used gives
    // 240x160. The media flag follows the kind alone, so a bad size does not change it.
    void bridgedBox_data()
    {
        QTest::addColumn<QByteArray>("upload");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<QSizeF>("expected");
        QTest::addColumn<bool>("media");
        QTest::newRow("4000x3000") << QByteArray(R"({"kind":"image","width":4000,"height":3000})") << 360.0
                                   << QSizeF(360, 270) << true;
        // The scale is 300/4000 = 0.075, hence 75x300. The height is written as 4000.0 to show
        // that a fractional JSON number is accepted like a whole one.
        QTest::newRow("1000x4000") << QByteArray(R"({"kind":"video","width":1000,"height":4000.0})") << 360.0
                                   << QSizeF(75, 300) << true;
        QTest::newRow("10x10 raised to 48")
            << QByteArray(R"({"kind":"image","width":10,"height":10})") << 360.0 << QSizeF(48, 48) << true;
        // The maximum width is applied after the minimum of 48, so the width drops to 30 while the
        // height stays at 48. The ratio is given up in this case.
        QTest::newRow("narrow limit wins over 48")
            << QByteArray(R"({"kind":"image","width":10,"height":10})") << 30.0 << QSizeF(30, 48) << true;
        QTest::newRow("negative size") << QByteArray(R"({"kind":"image","width":-5,"height":10})") << 360.0
                                       << QSizeF(240, 160) << true;
        // Numbers given as text are not converted, so the fallback 240x160 applies, and its width
        // is then cut to the limit of 200 with the height left alone. With no kind in the object
        // it is not media either.
        QTest::newRow("size as text, narrow")
            << QByteArray(R"({"width":"100","height":"100"})") << 200.0 << QSizeF(200, 160) << false;
        QTest::newRow("audio") << QByteArray(R"({"kind":"audio"})") << 360.0 << QSizeF(240, 160) << false;
    }
    void bridgedBox()
    {
        QFETCH(QByteArray, upload);
        QFETCH(double, maxWidth);
        QFETCH(QSizeF, expected);
        QFETCH(bool, media);
        const Json json = Json::parse(upload.toStdString());
        QCOMPARE(bridgedUploadBox(json, maxWidth), expected);
        QCOMPARE(bridgedUploadIsMedia(json), media);
    }

    // Which links of a text get cards: the app's join link (never a message link), else a server's
    // own host; and the first link for its preview.
    void cardLinks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("invite");
        QTest::addColumn<bool>("subdomain");
        QTest::addColumn<std::optional<QString>>("preview");
        // A row has to stream exactly the type of its column. A bare literal would be stored as a
        // QString and not match the optional column, so the value is wrapped here.
        const auto some = [](const char *s) { return std::optional<QString>(QString::fromLatin1(s)); };
        QTest::newRow("plain link") << "read https://example.org/post today" << std::optional<QString>() << false
                                    << some("https://example.org/post");
        QTest::newRow("join link") << "come https://app.vebrin.chat/j/lounge"
                                   << some("https://app.vebrin.chat/j/lounge") << false
                                   << some("https://app.vebrin.chat/j/lounge");
        QTest::newRow("message link") << "see https://app.vebrin.chat/j/lounge?channel=c1&message=m9"
                                      << std::optional<QString>() << false
                                      << std::optional<QString>(); // a jump to the message, not previewed
        // An invite on a server's own host sets the subdomain flag, which tells it apart from a
        // join link on the app's host.
        QTest::newRow("server host") << "we moved to https://myguild.vebrin.chat/abc123"
                                     << some("https://myguild.vebrin.chat/abc123") << true
                                     << some("https://myguild.vebrin.chat/abc123");
        // The invite and the preview are chosen independently: the invite search passes over the
        // ordinary first link, while the preview still takes that first link.
        QTest::newRow("join link after another link")
            << "https://example.org/a then https://app.vebrin.chat/j/lounge" << some("https://app.vebrin.chat/j/lounge")
            << false << some("https://example.org/a");
        QTest::newRow("no link") << "just words" << std::optional<QString>() << false << std::optional<QString>();
    }
    void cardLinks()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, invite);
        QFETCH(bool, subdomain);
        QFETCH(std::optional<QString>, preview);
        // The namespace is needed because the slot of the same name hides the free function inside
        // the class. The same holds for linkCardKind, linkDisplayUrl and imageFailure below.
        const CardLinks found = bubbles::cardLinks(text);
        QCOMPARE(found.invite, invite);
        QCOMPARE(found.subdomain, subdomain);
        QCOMPARE(found.preview, preview);
    }

    // Which tapped addresses join in the app: the whole address must be an invite the card would be
    // drawn for, not merely name one.
    void inviteAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("invite");
        QTest::newRow("join link") << "https://app.vebrin.chat/j/lounge" << true;
        QTest::newRow("join link with a code") << "https://app.vebrin.chat/j/lounge?code=abc123" << true;
        // The app's own scheme carries the join in another form than the web link and must be
        // recognised as well.
        QTest::newRow("app scheme") << "vebrin://join/lounge" << true;
        QTest::newRow("server host") << "https://myguild.vebrin.chat/abc123" << true;
        QTest::newRow("message link") << "https://app.vebrin.chat/j/lounge?channel=c1&message=m9" << false;
        QTest::newRow("join path on another host") << "https://example.org/j/lounge" << false;
        // A search for the join link anywhere in the text would accept this one, although tapping
        // it leads to another host. The match therefore has to cover the address from its start.
        QTest::newRow("join link inside another address")
            << "https://example.org/?next=https://app.vebrin.chat/j/lounge" << false;
        QTest::newRow("plain link") << "https://example.org/post" << false;
        QTest::newRow("empty") << "" << false;
    }
    void inviteAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, invite);
        QCOMPARE(bubbles::isInviteAddress(address), invite);
    }

    // The card a link gets, by site in the order video, X, Instagram, Facebook; what the video card
    // opens; and the address the social cards show.
    void linkCardKind_data()
    {
        // The style travels as an int, so the enum needs no metatype and a failed comparison
        // prints a number. The kind column has two uses: the video id for the video style, the
        // label of the card for the others.
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("kind");  // video: the id; Instagram, Facebook: the kind
        QTest::addColumn<QString>("opens"); // video: the page its thumbnail opens
        const auto style = [](LinkCardStyle s) { return int(s); };
        const QString watch = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXcQ");
        QTest::newRow("watch") << "https://www.youtube.com/watch?v=dQw4w9WgXcQ" << style(LinkCardStyle::video)
                               << "dQw4w9WgXcQ" << watch;
        // The start is given as 1m30s and comes back in seconds: 1 * 60 + 30 = 90, appended to the
        // normal watch address.
        QTest::newRow("watch at 90 s") << "https://youtube.com/watch?v=dQw4w9WgXcQ&t=1m30s"
                                       << style(LinkCardStyle::video) << "dQw4w9WgXcQ" << watch + "&t=90s";
        // A start of 0 is the same as no start, so no time is appended to the address.
        QTest::newRow("start 0") << "https://youtu.be/dQw4w9WgXcQ?t=0" << style(LinkCardStyle::video) << "dQw4w9WgXcQ"
                                 << watch;
        QTest::newRow("embed") << "https://www.youtube.com/embed/dQw4w9WgXcQ" << style(LinkCardStyle::video)
                               << "dQw4w9WgXcQ" << watch;
        // Shorts keep their own form of address, and the start of 42 is dropped from it.
        QTest::newRow("shorts keep no start")
            << "https://www.youtube.com/shorts/abcdefghijk?t=42" << style(LinkCardStyle::video) << "abcdefghijk"
            << "https://www.youtube.com/shorts/abcdefghijk";
        // The site alone is not enough for a video card: without an id there is neither a
        // thumbnail nor a page to open, so the link falls back to the generic card. The X profile
        // below, which has no status, falls back in the same way.
        QTest::newRow("video site without an id")
            << "https://www.youtube.com/channel/UC123" << style(LinkCardStyle::generic) << ""
            << "";
        QTest::newRow("x status") << "https://x.com/someone/status/1234567890" << style(LinkCardStyle::x) << ""
                                  << "";
        QTest::newRow("twitter status") << "https://twitter.com/someone/status/99" << style(LinkCardStyle::x) << ""
                                        << "";
        QTest::newRow("x profile") << "https://x.com/someone" << style(LinkCardStyle::generic) << ""
                                   << "";
        // This host ends in the same letters as x.com, so a plain suffix test on the host would
        // wrongly give it the X card. The path has the shape of a status to make sure that the
        // host decides.
        QTest::newRow("not x") << "https://netflix.com/someone/status/1" << style(LinkCardStyle::generic) << ""
                               << "";
        QTest::newRow("instagram post") << "https://www.instagram.com/p/Cabc_12/" << style(LinkCardStyle::instagram)
                                        << "Post"
                                        << "";
        QTest::newRow("instagram reel") << "https://instagram.com/reel/Cxyz/" << style(LinkCardStyle::instagram)
                                        << "Reel"
                                        << "";
        // The first part of the path picks the label on Instagram: p gives Post, reel gives Reel
        // and tv gives IGTV.
        QTest::newRow("instagram tv") << "https://instagram.com/tv/Cxyz" << style(LinkCardStyle::instagram) << "IGTV"
                                      << "";
        QTest::newRow("facebook group") << "https://www.facebook.com/groups/hikers" << style(LinkCardStyle::facebook)
                                        << "Group"
                                        << "";
        QTest::newRow("facebook short video") << "https://fb.watch/abc123/" << style(LinkCardStyle::facebook) << "Video"
                                              << "";
        // Post is also the label for a Facebook address that matches none of the more exact kinds,
        // such as a plain page.
        QTest::newRow("facebook page") << "https://facebook.com/somepage" << style(LinkCardStyle::facebook) << "Post"
                                       << "";
        QTest::newRow("anything else") << "https://example.org/post" << style(LinkCardStyle::generic) << ""
                                       << "";
    }
    void linkCardKind()
    {
        QFETCH(QString, url);
        QFETCH(int, style);
        QFETCH(QString, kind);
        QFETCH(QString, opens);
        const LinkCardKind found = bubbles::linkCardKind(url);
        QCOMPARE(int(found.style), style);
        // Only a video has a page to compare in the opens column; it is rebuilt from the id, the
        // shorts flag and the start, so all three are checked through one address. For the other
        // styles that column is left empty and not looked at.
        if (found.style == LinkCardStyle::video) {
            QCOMPARE(found.videoId, kind);
            QCOMPARE(youTubeWatchUrl(found.videoId, found.shorts, found.startSeconds), opens);
        } else {
            QCOMPARE(found.kind, kind);
        }
    }

    // The shown form drops the scheme, the query and the fragment, and shortens just the path, so
    // the host stays readable in full.
    void linkDisplayUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("shown");
        QTest::newRow("host and path, no query") << "https://www.instagram.com/p/Cabc/?igsh=xyz#top"
                                                 << "www.instagram.com/p/Cabc/";
        // The limit applies to the path without the host: /groups/0123456789/permalink/0 is 7 + 11
        // + 10 + 2 = 30 characters.
        QTest::newRow("long path") << "https://facebook.com/groups/0123456789/permalink/0123456789"
                                   << "facebook.com/groups/0123456789/permalink/0..."; // 30 characters, then "..."
        // Text that has no host is shortened as a whole, with a longer limit: the part kept before
        // the dots is 40 characters.
        QTest::newRow("not an address") << "not a link but a rather long sentence of words"
                                        << "not a link but a rather long sentence of...";
    }
    void linkDisplayUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, shown);
        QCOMPARE(bubbles::linkDisplayUrl(url), shown);
    }

    // Cells are 4 apart and three quarters as high as they are wide. With two columns in 360 a
    // cell is (360 - 4) / 2 = 178 wide and 133.5 high; four items make two rows, 2 * 133.5 + 4 =
    // 271 in total.
    void grid_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QSizeF>("cell");
        QTest::addColumn<QSizeF>("whole");
        QTest::addColumn<QPointF>("lastOrigin");
        QTest::newRow("2") << 2 << 2 << QSizeF(178, 133.5) << QSizeF(360, 133.5) << QPointF(182, 0);
        QTest::newRow("4") << 4 << 2 << QSizeF(178, 133.5) << QSizeF(360, 271) << QPointF(182, 137.5);
        // From five items on there are three columns: (360 - 8) / 3 = 352/3 wide and 88 high. The
        // fifth item sits in the second row and second column, at 352/3 + 4 = 364/3 across and 88
        // + 4 = 92 down. The widths are written as fractions because they have no exact decimal
        // form.
        QTest::newRow("5") << 5 << 3 << QSizeF(352.0 / 3, 88) << QSizeF(360, 180) << QPointF(364.0 / 3, 92);
        // Seven items need a third row with a single cell in it. It keeps the normal cell size and
        // starts at the left edge, at 2 * (88 + 4) = 184 down.
        QTest::newRow("7") << 7 << 3 << QSizeF(352.0 / 3, 88) << QSizeF(360, 272) << QPointF(0, 184);
    }
    void grid()
    {
        QFETCH(int, count);
        QFETCH(int, columns);
        QFETCH(QSizeF, cell);
        QFETCH(QSizeF, whole);
        QFETCH(QPointF, lastOrigin);
        QCOMPARE(gridColumns(count), columns);
        QCOMPARE(gridCellSize(360, count), cell);
        QCOMPARE(gridSize(360, count), whole);
        // Indexes count from zero, so count - 1 is the last cell. Its origin depends on both the
        // row and the column, which makes it the strictest single cell to check.
        QCOMPARE(gridCellOrigin(360, count, count - 1), lastOrigin);
    }

    // Up to three emoji and nothing else but blanks are drawn large, at 40 with custom emoji at
    // 48. A fourth emoji or any word brings back the normal 15 and 22.
    void jumbomoji_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<double>("emojiSize");
        QTest::newRow("one emoji") << QStringLiteral("\U0001F600") << 40.0 << 48.0;
        // The heart consists of two code points, the sign and a variation selector. Counting code
        // points would find four here and lose the large size, so emoji have to be counted as the
        // reader sees them.
        QTest::newRow("three with blanks") << QStringLiteral(" \U0001F600 \u2764\uFE0F \U0001F44D ") << 40.0 << 48.0;
        // A custom emoji token counts as one emoji although its source is a long run of ordinary
        // letters.
        QTest::newRow("custom token") << QStringLiteral("<:wave:0123456789abcdef>") << 40.0 << 48.0;
        QTest::newRow("four emoji") << QStringLiteral("\U0001F600\U0001F600\U0001F600\U0001F600") << 15.0 << 22.0;
        QTest::newRow("emoji and word") << QStringLiteral("\U0001F600 hi") << 15.0 << 22.0;
    }
    void jumbomoji()
    {
        QFETCH(QString, text);
        QFETCH(double, fontSize);
        QFETCH(double, emojiSize);
        const BodyTextSize size = bodyTextSize(text);
        QCOMPARE(size.fontSize, fontSize);
        QCOMPARE(size.customEmojiSize, emojiSize);
    }

    // The expected text fixes the order of the buttons as well as which ones appear. Editing needs
    // an own message with text and an edit callback; deleting needs an own message or the right to
    // manage; reporting is for messages of others.
    void actions_data()
    {
        QTest::addColumn<bool>("isOwn");
        QTest::addColumn<bool>("mediaOnly");
        QTest::addColumn<bool>("canManage");
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("own") << true << false << false << false << true << "react reply forward link pin edit delete";
        QTest::newRow("own media only") << true << true << false << false << true
                                        << "react reply forward link pin delete";
        QTest::newRow("own without edit callback")
            << true << false << false << false << false << "react reply forward link pin delete";
        QTest::newRow("other") << false << false << false << false << true << "react reply forward link pin report";
        QTest::newRow("other, manager") << false << false << true << false << true
                                        << "react reply forward link pin report delete";
        // Offgrid takes the report button away from a message of someone else and leaves the rest
        // as it was.
        QTest::newRow("other, offgrid") << false << false << false << true << true << "react reply forward link pin";
    }
    void actions()
    {
        QFETCH(bool, isOwn);
        QFETCH(bool, mediaOnly);
        QFETCH(bool, canManage);
        QFETCH(bool, offgrid);
        QFETCH(bool, canEdit);
        QFETCH(QString, expected);
        ActionInputs in;
        in.isOwn = isOwn;
        in.mediaOnly = mediaOnly;
        in.canManageMessages = canManage;
        in.offgrid = offgrid;
        in.canEdit = canEdit;
        // Reply, link and pin are switched on for all rows, so the differences between the rows
        // come from the five varied inputs alone.
        in.canReply = true;
        in.hasLink = true;
        in.canPin = true;
        QStringList names;
        for (const Action a : actionButtons(in)) {
            static const QHash<Action, QString> short_ = {{Action::react, "react"},     {Action::reply, "reply"},
                                                          {Action::forward, "forward"}, {Action::copyLink, "link"},
                                                          {Action::pin, "pin"},         {Action::edit, "edit"},
                                                          {Action::report, "report"},   {Action::remove, "delete"}};
            // An action missing from the table shows up as a question mark, so a newly added
            // button fails the comparison instead of going unnoticed.
            names << short_.value(a, "?");
        }
        QCOMPARE(names.join(' '), expected);
    }

    // The flag says whether the message is already pinned and turns the label into its opposite.
    // Pinning for oneself has its own pair of keys.
    void pinLabelsAndHeart()
    {
        QCOMPARE(actionLabelKey(Action::pin, true), QStringLiteral("unpin"));
        QCOMPARE(actionLabelKey(Action::pinForMe, true), QStringLiteral("unpin_for_me"));
        QCOMPARE(actionLabelKey(Action::pinForMe, false), QStringLiteral("pin_for_me"));
        // The heart has to keep its variation selector U+FE0F, which asks for the coloured emoji
        // form; U+2764 alone may be drawn as a plain text sign. The size is checked first, so a
        // missing selector ends the test before the second unit is read.
        const QString heart = quickReactions().at(1);
        QCOMPARE(heart.size(), 2);
        QCOMPARE(heart.at(0).unicode(), char16_t(0x2764));
        QCOMPARE(heart.at(1).unicode(), char16_t(0xFE0F));
        QCOMPARE(quickReactions().size(), 16);
    }

    // The tip sentence: values go in as they are (a name holding "{hat}" stays so) and the
    // names' ranges are the bold ones.
    void tipSentence_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("boldTexts");
        QTest::newRow("to a target") << "{sender} tipped their {hat} to {target}"
                                     << "Ada"
                                     << "Grace"
                                     << "Ada tipped their fedora to Grace"
                                     << "Ada|Grace";
        // The bold ranges follow their place in the finished sentence, not the order of the
        // arguments, so the target comes first here.
        QTest::newRow("target first") << "{target} got a {hat} from {sender}!"
                                      << "Ada"
                                      << "Grace"
                                      << "Grace got a fedora from Ada!"
                                      << "Grace|Ada";
        // Replacing the placeholders one after another would also replace those inside the
        // inserted name. The pattern has to be read once, with inserted values left unread, and
        // the whole name is a single bold range.
        QTest::newRow("braces in a name") << "{sender} tipped their {hat}"
                                          << "{hat} {target}"
                                          << ""
                                          << "{hat} {target} tipped their fedora"
                                          << "{hat} {target}";
        QTest::newRow("no placeholders") << "tipped"
                                         << "Ada"
                                         << ""
                                         << "tipped"
                                         << "";
    }
    void tipSentence()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, sender);
        QFETCH(QString, target);
        QFETCH(QString, text);
        QFETCH(QString, boldTexts);
        const TipSentence out = fillTipSentence(pattern, sender, target, QStringLiteral("fedora"));
        QCOMPARE(out.text, text);
        QStringList bold;
        // Each range is a start and a length in the finished text, not in the pattern. Cutting the
        // text with them shows a shift at once, for example one caused by an earlier value that is
        // longer than its placeholder.
        for (const auto &[start, length] : out.bold)
            bold << out.text.mid(start, length);
        QCOMPARE(bold.join(QLatin1Char('|')), boldTexts);
    }

    // The excerpt holds at most 200 UTF-16 units and ends before a character that would cross that
    // limit, so it can come out shorter.
    void reportExcerptCut_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("units");
        QTest::newRow("300 letters") << QString(300, QLatin1Char('a')) << 200;
        // The emoji takes two units, 200 and 201. Cutting at 200 would leave half a surrogate
        // pair, so the excerpt ends at 199.
        QTest::newRow("emoji across the cut")
            << QString(199, QLatin1Char('a')) + QStringLiteral("\U0001F600tail") << 199;
        // A flag is two code points of two units each, so 197 + 4 = 201. Stopping at 199 would
        // keep the pairs whole but leave half a flag; the flag is dropped as a unit.
        QTest::newRow("flag across the cut")
            << QString(197, QLatin1Char('a')) + QStringLiteral("\U0001F1EB\U0001F1F7") << 197;
        QTest::newRow("short") << QStringLiteral("hi") << 2;
    }
    void reportExcerptCut()
    {
        QFETCH(QString, content);
        QFETCH(int, units);
        const QString cut = reportExcerpt(content);
        QCOMPARE(cut.size(), units);
        QVERIFY(content.startsWith(cut));
    }

    void reportContext_data()
    {
        QTest::addColumn<bool>("isDm");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QStringList>("group");
        QTest::addColumn<QByteArray>("expected");
        const QString a = QStringLiteral("https:") + "//x/a.png";
        const QString b = QStringLiteral("https:") + "//x/b.png";
        // A direct message is reported by its conversation and gets neither a community nor
        // attachment addresses, even though the inputs contain them.
        QTest::newRow("dm") << true << a << QStringList{b}
                            << QByteArray(R"({"conversation_id":"c1","author_id":"u1","content_excerpt":"hi"})");
        // The message's own address is also part of the group and must appear once. The repeated
        // second address stays twice, so this is no general removal of duplicates.
        QTest::newRow("channel repeats own url") << false << a << QStringList{a, b, b}
                                                 << QByteArray::fromStdString(Json{
                                                        {"channel_id", "c1"},
                                                        {"community_id", "k1"},
                                                        {"author_id", "u1"},
                                                        {"content_excerpt", "hi"},
                                                        {"attachment_urls",
                                                         Json::array({a, b, b})}}.dump());
        // Without attachments the key is left out, not sent as an empty array.
        QTest::newRow("channel without attachments")
            << false << "" << QStringList{}
            << QByteArray(R"({"channel_id":"c1","community_id":"k1","author_id":"u1","content_excerpt":"hi"})");
    }
    void reportContext()
    {
        QFETCH(bool, isDm);
        QFETCH(QString, own);
        QFETCH(QStringList, group);
        QFETCH(QByteArray, expected);
        // The values are matched to the fields by position, so the order here must follow the
        // struct. The same c1 ends up as conversation_id or channel_id depending on isDm.
        ReportInputs in{isDm, "c1", "u1", "hi", own, group, "k1", ""};
        // The comparison is made on the written JSON, so the order of the keys counts too.
        QCOMPARE(QByteArray::fromStdString(messageReportContext(in).dump()), expected);
    }

    // Inline fields share a row of at most three; a block field takes a row alone and ends the row
    // before it. In iibi the last inline field therefore starts a new row, although the first row
    // still had room.
    void fieldRows_data()
    {
        QTest::addColumn<QString>("pattern"); // i: inline, b: block
        QTest::addColumn<QString>("rows");    // sizes, "b" for a block row
        QTest::newRow("four inline") << "iiii"
                                     << "3 1";
        QTest::newRow("inline inline block inline") << "iibi"
                                                    << "2 b 1";
        // Two full rows, with no empty row after them when the count divides evenly by three.
        QTest::newRow("six inline") << "iiiiii"
                                    << "3 3";
        QTest::newRow("blocks only") << "bb"
                                     << "b b";
        QTest::newRow("none") << ""
                              << "";
    }
    void fieldRows()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, rows);
        QList<EmbedField> fields;
        for (const QChar c : pattern)
            fields << EmbedField{QStringLiteral("n"), QStringLiteral("v"), c == QLatin1Char('i')};
        QStringList got;
        for (const FieldRow &row : embedFieldRows(fields))
            got << (row.inlineRow ? QString::number(row.fields.size()) : QStringLiteral("b"));
        QCOMPARE(got.join(' '), rows);
    }

    // The calendar day decides, not the time passed: 23:59 of the day before is only 18 hours and
    // 1 minute ago, yet it is shown as a date.
    void embedTime()
    {
        const QDateTime now(QDate(2026, 3, 9), QTime(18, 0));
        QCOMPARE(embedShortTime(QDateTime(QDate(2026, 3, 9), QTime(7, 5)), now), QStringLiteral("07:05"));
        QCOMPARE(embedShortTime(QDateTime(QDate(2026, 3, 8), QTime(23, 59)), now), QStringLiteral("2026-03-08"));
    }

    // Two units are shown at most and the rest is cut, not rounded: 2 hours, 5 minutes and 59
    // seconds read 2h 5m. From one day on only the days are shown, so 27 hours read 1d.
    void pollCountdown_data()
    {
        QTest::addColumn<qint64>("secondsLeft");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1 day 3 hours") << qint64(27 * 3600) << "Ends in 1d";
        QTest::newRow("2 hours 5 minutes") << qint64(2 * 3600 + 5 * 60 + 59) << "Ends in 2h 5m";
        QTest::newRow("59m 59s") << qint64(3599) << "Ends in 59m 59s";
        QTest::newRow("40 s") << qint64(40) << "Ends in 40s";
        QTest::newRow("ended") << qint64(-1) << "Poll ended";
    }
    void pollCountdown()
    {
        QFETCH(qint64, secondsLeft);
        QFETCH(QString, expected);
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-05-01T12:00:00Z"), Qt::ISODate);
        // The lambda holds a copy of now, because the app keeps the clock until cleanup, after
        // this function has returned. With time standing still, the seconds left are exactly those
        // of the row.
        testsupport::app().setClock([now] { return now.toMSecsSinceEpoch(); });
        const Poll poll =
            pollJsonBubbleRules(Json::array({option("a", 1)}), now.addSecs(secondsLeft).toUTC().toString(Qt::ISODate));
        QCOMPARE(pollRemainingText(poll, testsupport::app().clock().now()), expected);
        QCOMPARE(pollIsEnded(poll, testsupport::app().clock().now()), secondsLeft < 0);
    }

    // A missing end and an unreadable one are treated alike: no countdown text, and the poll stays
    // open. The result does not depend on the time, so the real clock will do.
    void pollWithoutEnd()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(pollRemainingText(pollJsonBubbleRules(Json::array()), now).isEmpty());
        QVERIFY(pollRemainingText(pollJsonBubbleRules(Json::array(), "not a time"), now).isEmpty());
        QVERIFY(!pollIsEnded(pollJsonBubbleRules(Json::array(), "not a time"), now));
    }

    void pollFigures_data()
    {
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<QList<int>>("percents");
        QTest::addColumn<QString>("winners");
        // With no votes the percentages are 0 rather than a division by zero, and nobody wins
        // although all options are level.
        QTest::newRow("all zero") << QList<int>{0, 0, 0} << QList<int>{0, 0, 0} << "";
        QTest::newRow("tie at the top") << QList<int>{2, 2, 1} << QList<int>{40, 40, 20} << "o0 o1";
        // Out of 8 votes, 1 is 12.5 percent and 7 are 87.5, which become 13 and 88. Rounding
        // halves to even would give 12 for the first. The sum of 101 is accepted, as is 99 in the
        // next row.
        QTest::newRow("halves round away from zero") << QList<int>{1, 7} << QList<int>{13, 88} << "o1";
        QTest::newRow("thirds need not add up") << QList<int>{1, 1, 1} << QList<int>{33, 33, 33} << "o0 o1 o2";
    }
    void pollFigures()
    {
        QFETCH(QList<int>, counts);
        QFETCH(QList<int>, percents);
        QFETCH(QString, winners);
        Json options = Json::array();
        // The temporary byte array lives until the end of this statement, and by then the JSON
        // object has its own copy of the id.
        for (int i = 0; i < counts.size(); ++i)
            options.push_back(option(QStringLiteral("o%1").arg(i).toLatin1().constData(), counts[i]));
        const Poll poll = pollJsonBubbleRules(options);
        for (int i = 0; i < counts.size(); ++i)
            QCOMPARE(pollPercent(counts[i], poll.totalVotes()), percents[i]);
        QStringList won(pollWinners(poll.options()).begin(), pollWinners(poll.options()).end());
        // Sorting makes the check independent of the order in which the winners are returned.
        won.sort();
        QCOMPARE(won.join(' '), winners);
    }

    // Zero takes the plural form like two does; 1 is the only count here with the singular.
    void pollVotes()
    {
        QCOMPARE(pollVotesText(1), QStringLiteral("1 vote"));
        QCOMPARE(pollVotesText(0), QStringLiteral("0 votes"));
        QCOMPARE(pollVotesText(2), QStringLiteral("2 votes"));
    }

    // A marker becomes a link only with a hexadecimal id, in either case, and a name that is not
    // empty. Anything else stays in the text exactly as written, brackets included.
    void threadMarkers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pieces"); // plain text as is, links as <name|id>
        QTest::newRow("no marker") << "hello there"
                                   << "hello there";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("upper-case id") << "Started [thread:0a1b-FF:General] now"
                                       << "Started |<General|0a1b-FF>| now";
        QTest::newRow("bad id and empty name stay plain") << "[thread:xyz:Name] [thread:ab:]"
                                                          << "[thread:xyz:Name] [thread:ab:]";
        // The pieces are joined with a bar, so an empty text piece between the two links would
        // show as a double bar and fail.
        QTest::newRow("back to back") << "[thread:a:One][thread:b:Two]"
                                      << "<One|a>|<Two|b>";
        // The first closing bracket ends the marker, so a name cannot contain one; what follows
        // goes on as plain text.
        QTest::newRow("name stops at first bracket") << "[thread:ab:x]y]"
                                                     << "<x|ab>|y]";
    }
    void threadMarkers()
    {
        QFETCH(QString, text);
        QFETCH(QString, pieces);
        QStringList got;
        for (const SystemPiece &p : systemPieces(text))
            got << (p.threadId.isEmpty() ? p.text : QStringLiteral("<%1|%2>").arg(p.text, p.threadId));
        QCOMPARE(got.join('|'), pieces);
    }

    // The three results belong together: what is drawn, whether a new address is requested, and
    // whether the image is given up for good. Only images in direct messages get a refresh.
    void imageFailure_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("isDm");
        QTest::addColumn<bool>("refreshedBefore");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("view");
        QTest::addColumn<bool>("startRefresh");
        QTest::addColumn<bool>("markFailed");
        QTest::newRow("video address") << true << true << false << false << int(ImageFailureView::video) << false
                                       << true;
        QTest::newRow("channel image") << false << false << false << false << int(ImageFailureView::failureBox) << false
                                       << true;
        QTest::newRow("dm image, first failure")
            << false << true << false << false << int(ImageFailureView::refreshing) << true << false;
        // While a refresh is running, another failure neither starts a second one nor gives the
        // image up.
        QTest::newRow("dm image, refresh running")
            << false << true << false << true << int(ImageFailureView::refreshing) << false << false;
        // One refresh is the limit. Without that rule an address that keeps failing would be
        // requested again and again.
        QTest::newRow("dm image, refreshed address failed too")
            << false << true << true << false << int(ImageFailureView::failureBox) << false << true;
    }
    void imageFailure()
    {
        QFETCH(bool, video);
        QFETCH(bool, isDm);
        QFETCH(bool, refreshedBefore);
        QFETCH(bool, running);
        QFETCH(int, view);
        QFETCH(bool, startRefresh);
        QFETCH(bool, markFailed);
        // The values go in by position, and running comes before refreshedBefore, the reverse of
        // the columns. All are bool, so a swap would still compile and merely decide wrongly.
        const auto d = bubbles::imageFailure({video, isDm, true, false, running, refreshedBefore});
        QCOMPARE(int(d.view), view);
        QCOMPARE(d.startRefresh, startRefresh);
        QCOMPARE(d.markFailed, markFailed);
    }

    // A GIF whose frames stop is reloaded after 5 s without frames, once more after another 5 s,
    // and then no longer watched; time in the background never counts.
    void gifStallWatch()
    {
        qint64 now = 1000000;
        // The clock reads now by reference, so each addition below moves the time for the watch
        // without any waiting.
        const Clock clock([&now] { return now; });
        int reloads = 0;
        GifStallWatch watch(clock, true, [&reloads] { ++reloads; });
        // Still loading: never reloaded however long.
        now += 20000;
        // The return value says whether to go on ticking. The 5 s are counted from a shown frame,
        // so 20 s without a first frame cause no reload.
        QVERIFY(watch.tick(false));
        QCOMPARE(reloads, 0);

        watch.frameShown(0);
        now += 4000;
        watch.tick(false);
        QCOMPARE(reloads, 0);
        now += 1000; // 5 s since the last frame
        watch.tick(false);
        QCOMPARE(reloads, 1);

        watch.frameShown(3);
        now += 60000;
        // A paused tick moves the start of the wait to the present, which cancels the 60 s just
        // added. The next reload is then due exactly 5000 ms later, as 4999 + 1 below shows.
        watch.tick(true); // paused: the wait starts again at focus
        QCOMPARE(reloads, 1);
        now += 4999;
        watch.tick(false);
        QCOMPARE(reloads, 1);
        now += 1;
        QVERIFY(watch.tick(false)); // the second reload; the watch ends on the next tick
        QCOMPARE(reloads, 2);

        watch.frameShown(0);
        now += 10000;
        // Both reloads are used up, so neither the new frame nor 10 s of silence brings another,
        // and false tells the caller to stop ticking.
        QVERIFY(!watch.tick(false));
        QCOMPARE(reloads, 2);

        // New inputs allow two new reloads.
        watch.restart(true);
        // Restarting renews the allowance but does not start the wait; a frame has to be shown
        // again before the 5 s count.
        watch.frameShown(0);
        now += 5000;
        QVERIFY(watch.tick(false));
        QCOMPARE(reloads, 3);

        // Built with false there is nothing to watch: the first tick already ends it. It shares
        // the counter with the first watch, which is why 3 is still expected.
        GifStallWatch still(clock, false, [&reloads] { ++reloads; });
        still.frameShown(0);
        now += 10000;
        QVERIFY(!still.tick(false));
        QCOMPARE(reloads, 3);
    }

    void controlsHide()
    {
        testsupport::ManualTimers timers;
        // Created after the timers and so destroyed before them, which means the timers still
        // exist for as long as the controls do.
        AutoHideState controls(timers);
        QVERIFY(controls.visible());
        controls.setPlaying(true);
        QCOMPARE(timers.started().back(), std::chrono::milliseconds(2500));
        // fireNext reports whether a timer was waiting to fire. A false result further down
        // therefore proves that no hiding is pending, not just that it has not happened yet.
        QVERIFY(timers.fireNext());
        QVERIFY(!controls.visible());

        controls.show(); // pointer movement
        QVERIFY(controls.visible());
        int hold = 0;
        // The address of hold identifies the holder, and the same address has to be given to
        // release it. A hold cancels the timer that show has started.
        controls.setHold(&hold, true); // pointer on a control
        QVERIFY(!timers.fireNext());
        QVERIFY(controls.visible());
        // Releasing the last hold starts a new wait, so the controls do not stay up after the
        // pointer has left.
        controls.setHold(&hold, false);
        QVERIFY(timers.fireNext());
        QVERIFY(!controls.visible());

        controls.handleTap(true); // touch toggles
        QVERIFY(controls.visible());
        controls.handleTap(true);
        QVERIFY(!controls.visible());

        // Pinning brings hidden controls back and keeps a timer from waiting, even while the video
        // plays.
        controls.setPinned(true); // the volume slider keeps them
        QVERIFY(controls.visible());
        QVERIFY(!timers.fireNext());
        controls.setPinned(false);
        // When playback stops, the hiding stops with it: no timer may remain from the time before,
        // and the controls stay in view until it plays again.
        controls.setPlaying(false);
        QVERIFY(!timers.fireNext());
        QVERIFY(controls.visible());
    }
};

VEBRIN_TEST(TestBubbleRules)
#include "bubble_rules_test.moc"
