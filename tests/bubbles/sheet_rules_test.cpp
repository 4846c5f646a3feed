// What a long press on a bubble opens on each window and conversation, the rows of both action
// sheets, and the notes of copying.
#include <QtTest>

#include "core/bubbles/sheet_rules.h"
#include "test_registry.h"

using namespace bubbles;

// Runs the rule functions of the bubble sheets as plain calls, with no widget or event loop
// involved. Two tables feed the tests: each _data slot declares columns and rows, and QtTest calls
// the slot of the same name once per row, where QFETCH reads the columns back by name. The types
// used as columns need the metatype declarations here, before the first addColumn names them.
// Sheet rows are compared as whole lists, so a change in their order fails a test just as a
// missing row does.
Q_DECLARE_METATYPE(bubbles::HoldTarget)
#include "bubble_metatypes.h"
Q_DECLARE_METATYPE(bubbles::SheetRow)
Q_DECLARE_METATYPE(bubbles::SheetInputs)

class TestBubbleSheets : public QObject
{
    Q_OBJECT

private slots:
    // Rows that differ in one flag pin down what that flag decides. For an image in a narrow dm,
    // hasCopy alone turns imageMenu into copy. In a wide channel the body, deleted and file rows
    // set hasCopy and still expect nothing, so text to copy does not bring a sheet there.
    void holdTable_data()
    {
        QTest::addColumn<HoldTarget>("target");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<bool>("isDm");
        QTest::addColumn<bool>("hasCopy");
        QTest::addColumn<HoldOutcome>("outcome");
        using T = HoldTarget;
        using O = HoldOutcome;
        QTest::newRow("body, narrow channel") << T::body << true << false << false << O::fullSheet;
        QTest::newRow("body, narrow dm") << T::body << true << true << false << O::fullSheet;
        QTest::newRow("body, wide channel") << T::body << false << false << true << O::nothing;
        QTest::newRow("body, wide dm") << T::body << false << true << false << O::shortSheet;
        QTest::newRow("deleted, narrow channel") << T::deletedBody << true << false << false << O::fullSheet;
        QTest::newRow("deleted, narrow dm, copy") << T::deletedBody << true << true << true << O::copy;
        QTest::newRow("deleted, narrow dm, no copy") << T::deletedBody << true << true << false << O::nothing;
        QTest::newRow("deleted, wide channel") << T::deletedBody << false << false << true << O::nothing;
        QTest::newRow("deleted, wide dm, copy") << T::deletedBody << false << true << true << O::copy;
        QTest::newRow("deleted, wide dm, no copy") << T::deletedBody << false << true << false << O::nothing;
        QTest::newRow("image, narrow channel") << T::image << true << false << false << O::fullSheet;
        QTest::newRow("image, narrow dm, copy") << T::image << true << true << true << O::copy;
        QTest::newRow("image, narrow dm, no copy") << T::image << true << true << false << O::imageMenu;
        QTest::newRow("image, wide channel") << T::image << false << false << false << O::imageMenu;
        QTest::newRow("image, wide dm, no copy") << T::image << false << true << false << O::imageMenu;
        QTest::newRow("poll, narrow channel") << T::otherAttachment << true << false << false << O::fullSheet;
        QTest::newRow("file, narrow dm, copy") << T::otherAttachment << true << true << true << O::copy;
        QTest::newRow("file, wide channel") << T::otherAttachment << false << false << true << O::nothing;
        QTest::newRow("sticker, wide dm, no copy") << T::otherAttachment << false << true << false << O::nothing;
    }
    void holdTable()
    {
        QFETCH(HoldTarget, target);
        QFETCH(bool, narrow);
        QFETCH(bool, isDm);
        QFETCH(bool, hasCopy);
        QFETCH(HoldOutcome, outcome);
        // The inputs are filled by position, and their order differs from the table's, where the
        // target comes first. Swapping two of the bools would still compile.
        QCOMPARE(holdOutcome({narrow, isDm, hasCopy, target}), outcome);
        // Deleted in a dm without copy: the press is not taken for actions at all.
        QCOMPARE(holdOpensActions(isDm, target == HoldTarget::deletedBody, hasCopy),
                 !(isDm && target == HoldTarget::deletedBody && !hasCopy));
    }

    void sheetRows_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<SheetInputs>("inputs");
        QTest::addColumn<QList<SheetRow>>("rows");
        using R = SheetRow;
        SheetInputs own;
        own.isOwn = true;
        // canDelete is not set here, yet the remove row is expected: being one's own message or
        // managing messages is enough in the full sheet.
        own.canReply = own.canEdit = own.canPinForMe = own.hasLink = own.canPin = own.canManageMessages = true;
        QTest::newRow("own text, managing") << true << own << QList<R>{R::reply,    R::copy,     R::forward, R::edit,
                                                                       R::pinForMe, R::copyLink, R::pin,     R::remove};
        // A copy of the inputs above, so canEdit is still true; no edit row is expected all the
        // same. With isOwn and canManageMessages off, report takes the place of remove.
        SheetInputs image = own;
        image.isOwn = false;
        image.canManageMessages = false;
        image.canPin = false;
        image.hasImage = true;
        QTest::newRow("someone's image") << true << image
                                         << QList<R>{R::reply,         R::copy,     R::forward,  R::copyImage,
                                                     R::downloadImage, R::pinForMe, R::copyLink, R::report};
        // Built on the image case, so flags turned off there stay off. Compared with that list,
        // report and copy go along with the two image rows.
        SheetInputs offgrid = image;
        offgrid.hasImage = false;
        offgrid.offgrid = true;
        offgrid.mediaOnly = true;
        QTest::newRow("offgrid media, no report, no copy, no edit")
            << true << offgrid << QList<R>{R::reply, R::forward, R::pinForMe, R::copyLink};
        // Starts again from the own text, not from the case above. canEdit stays true, which makes
        // bareSticker the reason that edit is missing.
        SheetInputs sticker = own;
        sticker.bareSticker = true;
        sticker.canPinForMe = sticker.hasLink = sticker.canPin = false;
        QTest::newRow("own bare sticker cannot be edited")
            << true << sticker << QList<R>{R::reply, R::copy, R::forward, R::remove};
        SheetInputs dmMedia;
        dmMedia.mediaOnly = true;
        // The flag is set, yet the list holds no remove row; the own text below, with the same
        // flag, has one.
        dmMedia.canDelete = true;
        QTest::newRow("short: someone's media") << false << dmMedia << QList<R>{R::forward};
        SheetInputs dmOwn;
        dmOwn.isOwn = true;
        dmOwn.canDelete = true;
        dmOwn.hasLink = true;
        QTest::newRow("short: own text") << false << dmOwn << QList<R>{R::copy, R::forward, R::copyLink, R::remove};
    }
    void sheetRows()
    {
        QFETCH(bool, full);
        QFETCH(SheetInputs, inputs);
        QFETCH(QList<SheetRow>, rows);
        QCOMPARE(full ? fullSheetRows(inputs) : shortSheetRows(inputs), rows);
    }

    void labelsFollowPins()
    {
        SheetInputs in;
        QCOMPARE(sheetRowLabelKey(SheetRow::pin, in), QStringLiteral("pin"));
        QCOMPARE(sheetRowLabelKey(SheetRow::pinForMe, in), QStringLiteral("pin_for_me"));
        // Both flags change on the same object, so the two calls below differ from the two above
        // by the pin state alone.
        in.pinned = in.pinnedForMe = true;
        QCOMPARE(sheetRowLabelKey(SheetRow::pin, in), QStringLiteral("unpin"));
        QCOMPARE(sheetRowLabelKey(SheetRow::pinForMe, in), QStringLiteral("unpin_for_me"));
    }

    void copyNotesDiffer()
    {
        QCOMPARE(copyOutcomeKey(CopyOutcome::copied, false), QStringLiteral("message_copied"));
        QCOMPARE(copyOutcomeKey(CopyOutcome::copied, true), QStringLiteral("image_copied"));
        const QStringList failures{copyOutcomeKey(CopyOutcome::fetchFailed, true),
                                   copyOutcomeKey(CopyOutcome::refused, true),
                                   copyOutcomeKey(CopyOutcome::cancelled, true)};
        // A set drops duplicates, so a size of 3 means that each failure has its own note; two
        // outcomes sharing a key would give 2.
        QCOMPARE(QSet<QString>(failures.begin(), failures.end()).size(), 3);
        QVERIFY(!failures.contains(QStringLiteral("image_copied")));
    }
};

VEBRIN_TEST(TestBubbleSheets)
#include "sheet_rules_test.moc"
