// The composer's picker buttons open their pickers (emoji anchored in a wide window and as a sheet
// in a narrow one, stickers and GIFs as sheets), and both pickers read one copy of the server's
// external-emoji policy.
#include <QPushButton>
#include <QtTest>

#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/toasts/motion.h"
#include "kit/images/emoji_glyph_cache.h"
#include "core/context/session_context.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "core/services/sticker_service.h"
#include "features/composer/gif_picker.h"
#include "features/composer/picker_buttons.h"
#include "features/emoji/emoji_picker_dialog.h"
#include "features/stickers/sticker_picker_sheet.h"
#include "screens.h"
#include "session_fixture.h"
#include "test_registry.h"
#include "ui_caches.h"

class TestPickerButtons : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;

    // Waits for a shown T below `root`, up to qWaitFor's default timeout, and gives null if none
    // appears. Hidden ones are passed over, since a closed picker can stay a child for a while; of
    // several shown, the last one found is returned.
    template <typename T> T *visible(QWidget *root)
    {
        T *found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (T *w : root->findChildren<T *>())
                if (w->isVisible())
                    found = w;
            return found != nullptr;
        });
        return found;
    }

private Q_SLOTS:
    void initTestCase() { motion::setAnimationsEnabled(false); }
    void init() { fx = std::make_unique<testsupport::SessionFixture>(); }
    void cleanup() { fx.reset(); }

    void sheetsFromTheirButtons()
    {
        QWidget window;
        window.resize(1000, 700);
        auto *buttons = new PickerButtons(fx->session(), {}, &window);
        window.show();

        QTest::mouseClick(buttons->gifButton(), Qt::LeftButton);
        BottomSheet *gifs = visible<BottomSheet>(&window);
        QVERIFY(gifs);
        QVERIFY(qobject_cast<GifPickerSheet *>(gifs->content()));
        gifs->dismiss();
        // Waits until the GIF picker is destroyed and not merely hidden, so the sticker step
        // starts from a window without it.
        QTRY_VERIFY(!window.findChild<GifPickerSheet *>());

        QTest::mouseClick(buttons->stickerButton(), Qt::LeftButton);
        StickerPickerSheet *stickers = visible<StickerPickerSheet>(&window);
        QVERIFY(stickers);
        testsupport::saveLive(QStringLiteral("composer-sticker-picker"), &window);
    }

    // The same click on either side of the width at which the picker changes its form; 1000 px and
    // 500 px are both well away from the switch.
    void emojiByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sheet");
        QTest::newRow("wide: anchored at the button") << 1000 << false;
        QTest::newRow("narrow: a sheet") << 500 << true;
    }
    void emojiByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, sheet);
        QWidget window;
        window.resize(width, 700);
        QStringList picked;
        auto *buttons = new PickerButtons(fx->session(), {[&picked](const QString &e) { picked << e; }}, &window);
        // Puts the row 160 px from the right edge and 50 px above the bottom: at x = 840 in the
        // wide window and 340 in the narrow one. An anchored picker therefore has its room above
        // the button.
        buttons->move(width - 160, 650); // where the composer's row has them
        window.show();
        QTest::mouseClick(buttons->emojiButton(), Qt::LeftButton);
        CustomEmojiPickerDialog *picker = visible<CustomEmojiPickerDialog>(&window);
        QVERIFY(picker);
        const QString layer = sheet ? QStringLiteral("emojiPickerSheet") : QStringLiteral("emojiPickerLayer");
        // The picker's class is the same in both forms; the object name of the layer around it
        // tells which one was opened.
        QVERIFY(window.findChild<QWidget *>(layer));
        // The glyphs are drawn on a worker; the picture waits for them.
        QVERIFY(QTest::qWaitFor([picker] { return !picker->state().isLoading(); }, 5000));
        // Comes after the loading check because a cache asked earlier could be idle simply for
        // having been given no glyphs yet.
        QVERIFY(testsupport::glyphCache(fx->app()).waitIdle(60000));
        QCoreApplication::processEvents();
        testsupport::saveLive(sheet ? QStringLiteral("composer-emoji-picker-sheet")
                                    : QStringLiteral("composer-emoji-picker-anchored"),
                              &window);
    }

    // Goes both ways with opposite values: false written through the emoji service is read from
    // the sticker service, then true the other way round. Two separate copies would fail one of
    // the checks.
    void pickersShareThePolicy()
    {
        SessionContext &session = fx->session();
        session.customEmojis().setServerAllowsExternal(false);
        // Compared as an optional, so a policy that is not known yet would not pass for `false`.
        QCOMPARE(session.stickers().cachedAllowsExternal(), std::optional<bool>(false));
        session.stickers().storeAllowsExternal(true);
        QVERIFY(session.customEmojis().serverAllowsExternal());
    }
};

VEBRIN_TEST(TestPickerButtons)
#include "picker_buttons_test.moc"
