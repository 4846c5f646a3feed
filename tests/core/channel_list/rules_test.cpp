// The pure rules of the channel list: override arithmetic and the save queue, who may act on
// whom, mention tests, automatic selection, and the type icon's notch (pixels, both directions).
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "await.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/channel_list/channel_list_state.h"
#include "core/channel_list/channel_overrides.h"
#include "core/channel_list/channel_type_icon.h"
#include "test_registry.h"

using namespace channel_overrides;

namespace {
// Used to turn both sides of a bit comparison into text, so a failed QCOMPARE prints masks such as
// 0xa instead of decimal numbers.
QString hex(qint64 v)
{
    return QStringLiteral("0x") + QString::number(v, 16);
}

// The icon drawn at 18 px, scaled by `scale`, onto a transparent image.
QImage drawIcon(bool isVoice, const QString &visibility, bool rtl, int scale = 8)
{
    // At the default scale the image is 144 by 144 pixels, and one icon unit covers 8 pixels.
    QImage image(18 * scale, 18 * scale, QImage::Format_ARGB32_Premultiplied);
    // A QImage built from a size starts with undefined pixels, so without this fill the ink counts
    // and whole-image comparisons would read garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    channel_icon::paint(painter, QRectF(0, 0, 18, 18), isVoice, visibility, Qt::black, rtl);
    return image;
}

// Counts pixels with any opacity, so faint antialiased edges count as much as solid ones. The
// rectangle must lie within the image.
int inkIn(const QImage &image, const QRect &rect)
{
    int n = 0;
    // QRect::bottom() and right() name the last row and column inside the rectangle, hence <=
    // rather than <.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return n;
}
} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// its namesake, which then runs once per row and reads that row with QFETCH.
class TestChannelListRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowsPerChannelType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QList<qint64>>("rows");
        // The lists are compared in order, so moving a row fails as surely as dropping one. Voice
        // starts with the five text bits and adds seven; the last type keeps only 0x1 and those
        // seven.
        QTest::newRow("text: five") << "text" << QList<qint64>{0x1, 0x2, 0x4, 0x8, 0x2000};
        QTest::newRow("voice: twelve") << "voice" << QList<qint64>{0x1,   0x2,    0x4,    0x8,   0x2000, 0x80,
                                                                   0x100, 0x4000, 0x8000, 0x200, 0x400,  0x80000};
        QTest::newRow("other: eight") << "game"
                                      << QList<qint64>{0x1, 0x80, 0x100, 0x4000, 0x8000, 0x200, 0x400, 0x80000};
    }
    void rowsPerChannelType()
    {
        QFETCH(QString, type);
        QFETCH(QList<qint64>, rows);
        QCOMPARE(rowBits(type), rows);
    }

    void overrideArithmetic_data()
    {
        QTest::addColumn<qint64>("allow");
        QTest::addColumn<qint64>("deny");
        QTest::addColumn<qint64>("bit");
        // Held as an int in the table and cast back to PermState when used.
        QTest::addColumn<int>("state"); // PermState
        QTest::addColumn<qint64>("newAllow");
        QTest::addColumn<qint64>("newDeny");
        // Worked through: allow 0x3 loses 0x2 and becomes 0x1, while deny 0x8 gains it and becomes
        // 0xA. The unrelated bits 0x1 and 0x8 stay where they were.
        QTest::newRow("allow to deny moves the bit")
            << qint64(0x3) << qint64(0x8) << qint64(0x2) << int(PermState::deny) << qint64(0x1) << qint64(0xA);
        QTest::newRow("deny to allow") << qint64(0) << qint64(0x4) << qint64(0x4) << int(PermState::allow)
                                       << qint64(0x4) << qint64(0);
        // The starting value has the bit on both sides at once; inherit must leave it on neither.
        QTest::newRow("inherit clears both")
            << qint64(0x2) << qint64(0x2) << qint64(0x2) << int(PermState::inherit) << qint64(0) << qint64(0);
        QTest::newRow("last inherit leaves an empty override")
            << qint64(0x1) << qint64(0) << qint64(0x1) << int(PermState::inherit) << qint64(0) << qint64(0);
    }
    void overrideArithmetic()
    {
        QFETCH(qint64, allow);
        QFETCH(qint64, deny);
        QFETCH(qint64, bit);
        QFETCH(int, state);
        QFETCH(qint64, newAllow);
        QFETCH(qint64, newDeny);
        const Bits next = withState({allow, deny}, bit, PermState(state));
        QCOMPARE(hex(next.allow), hex(newAllow));
        QCOMPARE(hex(next.deny), hex(newDeny));
        // Reading the state back must give the state just written, which ties stateOf to withState
        // for all three states.
        QCOMPARE(stateOf(next, bit), PermState(state));
    }

    void grantingAndTakingAccess()
    {
        // The extra parentheses keep the commas inside the braces from being taken as macro
        // argument separators.
        QCOMPARE(granted(std::nullopt), (Bits{0x1, 0}));
        // Granting moves 0x1 out of deny as well as into allow; the other denied bit, 0x2,
        // survives.
        QCOMPARE(granted(Bits{0, 0x3}), (Bits{0x1, 0x2}));
        QCOMPARE(granted(Bits{0x6, 0x8}), (Bits{0x7, 0x8}));
        // Taking access away removes only 0x1; the override goes only when nothing is left.
        QCOMPARE(revoked(std::nullopt).action, Revoke::Action::nothing);
        // Removal goes with empty bits, whereas the two saves below carry what is left over.
        QCOMPARE(revoked(Bits{0x1, 0}), (Revoke{Revoke::Action::remove, {0, 0}}));
        QCOMPARE(revoked(Bits{0x3, 0}), (Revoke{Revoke::Action::save, {0x2, 0}}));
        // A remaining deny bit alone is enough to keep the override. Note that 0x1 is dropped from
        // allow but not added to deny.
        QCOMPARE(revoked(Bits{0x1, 0x4}), (Revoke{Revoke::Action::save, {0, 0x4}}));
    }

    void savesOfOneTargetRunInTurn()
    {
        SaveQueue queue;
        QStringList log;
        // Holds the first save open until the test completes it, so the order is fixed by the test
        // and not by timing.
        async::CompletionSignal firstMayEnd;
        const auto slow = [&]() -> QCoro::Task<bool> {
            log << QStringLiteral("first starts");
            co_await firstMayEnd.wait();
            log << QStringLiteral("first ends");
            co_return true;
        };
        const auto quick = [&](QString name) {
            // The name lives in the closure, not in the coroutine's frame. The second save starts
            // after this temporary is gone, so the queue has to keep the callable alive until it
            // has run.
            return [&log, name]() -> QCoro::Task<bool> {
                log << name;
                // Differs from the slow save's true, so the checks below show that each caller
                // gets the result of its own save.
                co_return false;
            };
        };
        auto first = queue.run(QStringLiteral("role:r1"), slow);
        auto second = queue.run(QStringLiteral("role:r1"), quick(QStringLiteral("second")));
        auto other = queue.run(QStringLiteral("member:u1"), quick(QStringLiteral("other target")));
        // Nothing has been awaited yet: a save for a free target starts inside run() itself, and
        // only the one sharing a busy target is held back.
        QCOMPARE(log, (QStringList{QStringLiteral("first starts"), QStringLiteral("other target")}));
        firstMayEnd.complete();
        QVERIFY(testsupport::await(std::move(first)));
        QVERIFY(!testsupport::await(std::move(second)));
        QVERIFY(!testsupport::await(std::move(other)));
        QCOMPARE(log, (QStringList{QStringLiteral("first starts"), QStringLiteral("other target"),
                                   QStringLiteral("first ends"), QStringLiteral("second")}));
        // Once the saves have finished, no target may still count as busy.
        QCOMPARE(queue.busyTargets(), 0);
    }

    void mentionTests_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mentioned");
        QTest::newRow("everyone") << "hi @everyone" << true;
        QTest::newRow("username in capitals") << "hey @Bea!" << true;
        // "@moderators" counts because it begins with "@mod"; no word boundary is required after
        // the name.
        QTest::newRow("role name as a plain prefix") << "ping @moderators" << true;
        QTest::newRow("at sign, no pattern") << "mail me @ home" << false;
        QTest::newRow("name without at sign") << "bea says hi" << false;
    }
    void mentionTests()
    {
        QFETCH(QString, text);
        QFETCH(bool, mentioned);
        // The caller lower-cases the text, but the username is passed as "Bea", so mentions() must
        // fold the name's case itself for "@Bea!" to match.
        QCOMPARE(channel_list::mentions(text.toLower(), QStringLiteral("Bea"), {QStringLiteral("mod")}), mentioned);
    }

    void categoryNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved"); // empty: refused
        QTest::newRow("trimmed") << "  Voice rooms \t"
                                 << "Voice rooms";
        QTest::newRow("inner spaces kept") << "a  b"
                                           << "a  b";
        QTest::newRow("blank refused") << " \n\t "
                                       << "";
        QTest::newRow("empty refused") << ""
                                       << "";
    }
    void categoryNames()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        // A refusal comes back as an empty optional, folded here into an empty string so that one
        // column can describe both outcomes.
        QCOMPARE(channel_list::categoryNameToSave(typed).value_or(QString()), saved);
    }

    void automaticSelectionNeverPicksVoice()
    {
        const auto ch = [](const char *id, const char *type, std::optional<bool> access) {
            Json j{{"id", id}, {"type", type}};
            // With no value given the key is left out entirely, which is a different case from
            // has_access being false.
            if (access)
                j["has_access"] = *access;
            return Channel::fromJson(j);
        };
        // The voice channel is passed over for its type, t1 because access is false, and t2 wins
        // although it has no has_access key: a missing key counts as accessible.
        QCOMPARE(channel_list::firstAccessibleTextChannel(
                     {ch("v", "voice", {}), ch("t1", "text", false), ch("t2", "text", {})})
                     ->id(),
                 QStringLiteral("t2"));
        // With no suitable text channel the result is empty; the voice channel is not used as a
        // fallback.
        QVERIFY(!channel_list::firstAccessibleTextChannel({ch("v", "voice", {}), ch("t1", "text", false)}));
    }

    void notchIsCutAtTheEndCorner_data()
    {
        QTest::addColumn<bool>("rtl");
        QTest::newRow("left to right") << false;
        QTest::newRow("right to left") << true;
    }
    void notchIsCutAtTheEndCorner()
    {
        QFETCH(bool, rtl);
        // The clip alone, at 18 px scaled by 10: the disc around the notch centre (3.42 px in from
        // the end edge and up from the bottom, radius 6.66) is left out; the rest is kept.
        const QPainterPath clip = channel_icon::badgeCutout(18, 18, 11.16, 2.16, rtl);
        // Odd-even filling leaves out an area enclosed by two overlapping outlines, which lets a
        // disc laid over a larger shape act as a hole.
        QCOMPARE(clip.fillRule(), Qt::OddEvenFill);
        // The distance follows from the arguments: half the badge is 11.16 / 2 = 5.58, and pushing
        // it 2.16 past the edge leaves 5.58 - 2.16 = 3.42. Right to left mirrors x only.
        const qreal cx = rtl ? 3.42 : 18 - 3.42;
        const qreal cy = 18 - 3.42;
        QImage image(180, 180, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before any pixel is read. Antialiasing is off by
            // default, so samples are exactly 0 or 255.
            QPainter painter(&image);
            painter.scale(10, 10);
            painter.fillPath(clip, Qt::black);
        }
        const auto alphaAt = [&](qreal x, qreal y) { return qAlpha(image.pixel(int(x * 10), int(y * 10))); };
        QCOMPARE(alphaAt(cx, cy), 0);                        // notch centre
        // The samples at 6.3 and 7.0 bracket the radius of 6.66 by about 3 pixels on either side,
        // enough to absorb the truncation to whole pixels in alphaAt.
        QCOMPARE(alphaAt(cx + (rtl ? 6.3 : -6.3), cy), 0);   // just inside the notch radius
        QCOMPARE(alphaAt(cx + (rtl ? 7.0 : -7.0), cy), 255); // just outside it
        QCOMPARE(alphaAt(cx, cy - 7.0), 255);
        QCOMPARE(alphaAt(rtl ? 17.5 : 0.5, 17.5), 255); // the other lower corner is whole
        QCOMPARE(alphaAt(9, 1), 255);

        const QRectF badge = channel_icon::badgeRect(18, rtl);
        QCOMPARE(badge.size(), QSizeF(11.16, 11.16));
        // Badge and notch share a centre, so the gap around the badge is even: 6.66 - 5.58 = 1.08.
        QCOMPARE(badge.center(), QPointF(cx, cy));
    }

    void badgeFollowsVisibilityAndDirection_data()
    {
        QTest::addColumn<bool>("isVoice");
        QTest::addColumn<QString>("visibility");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<bool>("badged");
        QTest::newRow("public voice: plain speaker") << true << "public" << false << false;
        QTest::newRow("private text: padlock") << false << "private" << false << true;
        QTest::newRow("hidden voice: crossed eye") << true << "hidden" << false << true;
        // A value that isn't recognised must draw exactly the same pixels as "public".
        QTest::newRow("unknown visibility: plain") << false << "secret" << false << false;
        QTest::newRow("private text, right to left") << false << "private" << true << true;
    }
    void badgeFollowsVisibilityAndDirection()
    {
        QFETCH(bool, isVoice);
        QFETCH(QString, visibility);
        QFETCH(bool, rtl);
        QFETCH(bool, badged);
        const QImage image = drawIcon(isVoice, visibility, rtl);
        // The reference keeps the same type and direction, so any difference comes from the
        // visibility alone.
        const QImage plain = drawIcon(isVoice, QStringLiteral("public"), rtl);
        if (!badged) {
            QCOMPARE(image, plain);
            return;
        }
        QVERIFY(image != plain);
        // The badge's middle (inside the notch) carries ink; the ring between badge and glyph
        // is empty along the inner edge; the mirrored corner only holds what the plain glyph has.
        const int s = 8;
        const QRectF badge = channel_icon::badgeRect(18, rtl);
        const QPoint centre = (badge.center() * s).toPoint();
        // The box reaches 3 units each way, so its corners are about 4.2 from the centre, well
        // inside the 6.66 notch. Ink found here therefore belongs to the badge and not to the
        // glyph.
        QVERIFY(inkIn(image, QRect(centre - QPoint(3 * s, 3 * s), QSize(6 * s, 6 * s))) > 0);
        // Left to right, the notch reaches back to 14.58 - 6.66 = 7.92, clear of this corner's 0
        // to 4, so the ink counts must match exactly.
        const QRect otherCorner = rtl ? QRect(14 * s, 14 * s, 4 * s, 4 * s) : QRect(0, 14 * s, 4 * s, 4 * s);
        QCOMPARE(inkIn(image, otherCorner), inkIn(plain, otherCorner));
        // Writes pictures for inspection only when the variable is set. Plain rows have returned
        // by now and a failed check returns earlier, so only badged rows that passed are saved,
        // for example channel-icon-text-private-rtl.png.
        if (const QString dir = qEnvironmentVariable("VEBRIN_TEST_OUTPUT"); !dir.isEmpty() && QDir().mkpath(dir))
            image.save(dir + QStringLiteral("/channel-icon-%1-%2-%3.png")
                                 .arg(isVoice ? "voice" : "text", visibility, rtl ? "rtl" : "ltr"));
    }
};

// Because the Q_OBJECT class is defined in a source file, its moc output has to be included here,
// after the class.
VEBRIN_TEST(TestChannelListRules)
#include "rules_test.moc"
