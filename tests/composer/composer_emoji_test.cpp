// Emoji in the composer's field as a user meets them: drawn from the glyph pictures, passed over
// and deleted whole, copied, cut and undone as text, spell marks still on their words, and the
// draft keeping the emoji text.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>
#include <QtTest>

#include <memory>

#include "composer_fixture.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/ui_services.h"
#include "core/services/messaging/drafts.h"
#include "test_context.h"
#include "test_registry.h"

using namespace composertest;

namespace {

constexpr QChar kObject(0xFFFC);

// Glyph pictures that are magenta squares, ready or not as the test says, and a record of each draw.
class RecordingGlyphs : public EmojiGlyphs
{
public:
    bool ready = false;
    QStringList asked;
    bool paint(QPainter *painter, const QRectF &box, const QString &text, int) override
    {
        asked.append(text);
        if (ready)
            painter->fillRect(box.adjusted(2, 2, -2, -2), Qt::magenta);
        return ready;
    }
    void prefetch(const QStringList &, int, qreal) override {}
    void announce() { Q_EMIT glyphsReady(); }
};

bool hasMagenta(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == QColor(Qt::magenta))
                return true;
    return false;
}

// The caret as a position in the message text.
int caret(const Host &h)
{
    return h.field()->textPosition(h.field()->textCursor().position());
}

std::shared_ptr<SpellChecker> english()
{
    return SpellChecker::fromFiles(QStringLiteral("/usr/share/hunspell/en_US.aff"),
                                   QStringLiteral("/usr/share/hunspell/en_US.dic"));
}

} // namespace

class TestComposerEmoji : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void drawnFromGlyphPictures()
    {
        Host h;
        auto glyphs = std::make_shared<RecordingGlyphs>();
        h.field()->setGlyphs(glyphs);
        const int oneLine = h.field()->height();
        h.field()->insertPlainText(QStringLiteral("hi 😄"));
        QCOMPARE(h.input->text(), QStringLiteral("hi 😄"));
        QCOMPARE(h.field()->toPlainText(), QStringLiteral("hi %1").arg(kObject));
        QCOMPARE(h.field()->height(), oneLine);
        // Not ready: nothing drawn, and the field paints again once the picture is there.
        h.field()->viewport()->repaint();
        QCOMPARE(glyphs->asked, QStringList{QStringLiteral("😄")});
        QVERIFY(!hasMagenta(h.field()->viewport()->grab().toImage()));
        glyphs->ready = true;
        glyphs->announce();
        QTRY_COMPARE(glyphs->asked.size(), 2);
        QVERIFY(hasMagenta(h.field()->viewport()->grab().toImage()));
    }

    // The completion list's emoji leads come from the same pictures; a lead that is not an emoji
    // (the custom emoji mark) stays text, in the theme's colour.
    void completionLeadsDrawnFromGlyphPictures()
    {
        Host h;
        auto glyphs = std::make_shared<RecordingGlyphs>();
        h.field()->setGlyphs(glyphs);
        h.input->setMentionSuggestions({{QStringLiteral("Eva"), false}, {QStringLiteral("everyone"), true}});
        h.type(QStringLiteral("hi @ev"));
        AutocompleteOverlay *overlay = h.input->mentionOverlay();
        QVERIFY(overlay->isVisible());
        overlay->repaint();
        QCOMPARE(QSet<QString>(glyphs->asked.begin(), glyphs->asked.end()),
                 (QSet<QString>{QStringLiteral("👤"), QStringLiteral("🛡")}));
        QVERIFY(!hasMagenta(overlay->grab().toImage()));
        glyphs->ready = true;
        glyphs->asked.clear();
        glyphs->announce();
        QTRY_VERIFY(!glyphs->asked.isEmpty());
        QVERIFY(hasMagenta(overlay->grab().toImage()));

        glyphs->asked.clear();
        overlay->showRows(h.input, QString(), {{QStringLiteral("◆"), QStringLiteral(":party:"), {}, {}, false}}, 0);
        overlay->repaint();
        QVERIFY(glyphs->asked.isEmpty());
    }

    void caretPassesAndBackspaceDeletesWhole()
    {
        Host h;
        h.input->setText(QStringLiteral("ab👍🏽"));
        QCOMPARE(caret(h), 6);
        h.key(Qt::Key_Left);
        QCOMPARE(caret(h), 2);
        h.key(Qt::Key_Right);
        QCOMPARE(caret(h), 6);
        h.type(QStringLiteral("c"));
        QCOMPARE(h.input->text(), QStringLiteral("ab👍🏽c"));
        h.key(Qt::Key_Left);
        h.key(Qt::Key_Backspace);
        QCOMPARE(h.input->text(), QStringLiteral("abc"));
        QCOMPARE(caret(h), 2);
    }

    void copyCutAndPasteGiveTheEmojiText()
    {
        Host h;
        const QString text = QStringLiteral("x😄y👍🏽");
        h.input->setText(text);
        h.key(Qt::Key_Left, Qt::ShiftModifier);
        h.key(Qt::Key_Left, Qt::ShiftModifier);
        h.field()->copy();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("y👍🏽"));
        h.field()->selectAll();
        h.field()->cut();
        QCOMPARE(QApplication::clipboard()->text(), text);
        QCOMPARE(h.input->text(), QString());
        h.field()->paste();
        QCOMPARE(h.input->text(), text);
        QCOMPARE(h.field()->toPlainText().count(kObject), 2);
    }

    void undoAndRedo()
    {
        Host h;
        h.input->setText(QStringLiteral("ok"));
        h.key(Qt::Key_Home);
        // Pasted: the text and its turning go back in one step.
        QMimeData pasted;
        pasted.setText(QStringLiteral("🎉 "));
        h.field()->insertFromMimeData(&pasted);
        QCOMPARE(h.input->text(), QStringLiteral("🎉 ok"));
        QCOMPARE(h.field()->toPlainText(), QStringLiteral("%1 ok").arg(kObject));
        h.field()->undo();
        QCOMPARE(h.input->text(), QStringLiteral("ok"));
        h.field()->redo();
        QCOMPARE(h.input->text(), QStringLiteral("🎉 ok"));
        QCOMPARE(h.field()->toPlainText(), QStringLiteral("%1 ok").arg(kObject));
        // Inserted by a lone cursor edit: the turning is undone first and is not done again
        // under the undo, so the next undo reaches the insert.
        h.key(Qt::Key_End);
        h.field()->insertPlainText(QStringLiteral(" 👋"));
        QCOMPARE(h.field()->toPlainText(), QStringLiteral("%1 ok %1").arg(kObject));
        h.field()->undo();
        QCOMPARE(h.input->text(), QStringLiteral("🎉 ok 👋"));
        h.field()->undo();
        QCOMPARE(h.input->text(), QStringLiteral("🎉 ok"));
        h.field()->redo();
        h.field()->redo();
        QCOMPARE(h.input->text(), QStringLiteral("🎉 ok 👋"));
        QCOMPARE(h.field()->toPlainText(), QStringLiteral("%1 ok %1").arg(kObject));
        // A new edit after an undo turns again.
        h.field()->undo();
        h.type(QStringLiteral("!"));
        QCOMPARE(h.field()->toPlainText(), QStringLiteral("%1 ok %1!").arg(kObject));
    }

    void spellMarksStayOnTheirWords()
    {
        const auto checker = english();
        if (!checker)
            QSKIP("no English dictionary installed");
        Host h;
        h.field()->setChecker(checker);
        h.input->setText(QStringLiteral("😄👍🏽 helo 🇩🇪 wrld"));
        QTRY_COMPARE(h.field()->misspellings().size(), 2);
        QTRY_COMPARE(h.field()->answeredGeneration(), h.field()->checkGeneration());
        const auto marks = h.field()->marks();
        QCOMPARE(marks.size(), 2);
        QCOMPARE(marks[0].selectedText(), QStringLiteral("helo"));
        QCOMPARE(marks[1].selectedText(), QStringLiteral("wrld"));
    }

    void draftKeepsTheEmojiText()
    {
        Host h;
        Preferences *none = nullptr; // direct-message drafts stay in memory
        DraftStore store([none]() -> Preferences & { return *none; }, [] { return QStringLiteral("me"); });
        const DraftKey key = DraftKey::dm(QStringLiteral("d1"));
        {
            ComposerDraft draft(
                store, h.field()->document(), key, [] { return false; }, {},
                []() -> TimerSource & { return testsupport::app().timers(); });
            draft.attach();
            h.field()->insertPlainText(QStringLiteral("see you 👋"));
            draft.flush();
        }
        QCOMPARE(store.load(key), std::optional<QString>(QStringLiteral("see you 👋")));
        h.field()->clear();
        ComposerDraft again(
            store, h.field()->document(), key, [] { return false; }, {},
            []() -> TimerSource & { return testsupport::app().timers(); });
        again.attach();
        QCOMPARE(h.input->text(), QStringLiteral("see you 👋"));
        QCOMPARE(h.field()->toPlainText(), QStringLiteral("see you %1").arg(kObject));
    }
};

VEBRIN_TEST(TestComposerEmoji)
#include "composer_emoji_test.moc"
