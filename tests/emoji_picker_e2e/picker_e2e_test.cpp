// The emoji picker against the local service: a server's custom emoji (uploaded through the
// session's emoji service) shows in the open server's section and in another server's section,
// is found by search and picked as its shortcode, which the send path turns into its token.
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include "kit/images/emoji_glyph_cache.h"
#include "kit/images/network_image_cache.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "core/services/env.h"
#include "features/emoji/emoji_picker_dialog.h"
#include "features/emoji/emoji_picker_grid.h"
#include "features/emoji/picker_custom_art.h"
#include "localsvc/localsvc_fixture.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"
#include "ui_caches.h"

using namespace svctest;
using testsupport::await;

namespace {

// Draws a filled circle on a transparent 48 by 48 image and returns it encoded as PNG. The ellipse
// starts at 2 and is 44 wide, so it ends at 46 and leaves a 2 pixel margin on each side for the
// smoothed edge.
QByteArray png(const QColor &color)
{
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(2, 2, 44, 44));
    // Painting is ended explicitly because the painter would otherwise still be active on the
    // image while it is being saved.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct CreatedServer
{
    QString id;
    QString apiUrl;
};

// Creates a private server over HTTP with the owner's access token. A field missing from the reply
// becomes an empty string instead of an error, so the caller has to check what it gets back.
CreatedServer createServer(ServiceFixture &fx, const Account &owner, const QString &name)
{
    const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                Json{{"name", name}, {"api_url", ""}, {"is_public", false}}, owner.access);
    return {json::text(created.body["server"]["id"]).value_or(QString()),
            json::text(created.body["server"]["api_url"]).value_or(QString())};
}

// Returns the position of the first section with this id, or -1 if there is none. Callers check
// for -1 before indexing the list.
int sectionIndex(const QList<EmojiSection> &sections, const QString &id)
{
    for (int i = 0; i < sections.size(); ++i)
        if (sections[i].id == id)
            return i;
    return -1;
}

} // namespace

// Qt Test runs the private slots as test functions, with initTestCase first. The temporary
// directory is a member so that it outlives the test function whose image cache writes into it.
class TestEmojiPickerEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_images;

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }

    void serverEmojiShowsIsFoundAndBecomesAToken()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        // The fixture's address is set before the API clients are initialised, and the unload at
        // the end of the test drops it again.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        await(ApiConfig::initApiClients(fx.session.app()));
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const CreatedServer tea = createServer(fx, ada, QStringLiteral("Tea room"));
        const CreatedServer garden = createServer(fx, ada, QStringLiteral("Garden"));
        QVERIFY(!tea.apiUrl.isEmpty() && !garden.apiUrl.isEmpty());
        fx.useSession(ada);
        SessionContext &session = testsupport::app().session();
        testsupport::useImageCache(testsupport::app(), std::make_shared<NetworkImageCache>(m_images.path()));

        // An emoji on each server, uploaded the way the server emoji screen does.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx.session.session(), garden.apiUrl));
        const CustomEmoji sprout = await(session.customEmojis().uploadServer(
            CommunityTarget::atUrl(garden.apiUrl), QStringLiteral("sprout"), png(QColor(0x4C, 0xC3, 0x7A)), QStringLiteral("sprout.png"), QStringLiteral("image/png")));
        // Tea room is made current last and stays so for the rest of the test. The "current"
        // section, the shortcode lookup and the server id in the token all depend on this order.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx.session.session(), tea.apiUrl));
        const CustomEmoji teapot = await(session.customEmojis().uploadServer(
            CommunityTarget::atUrl(tea.apiUrl), QStringLiteral("teapot_party"), png(QColor(0xE9, 0x5D, 0x8C)), QStringLiteral("teapot.png"),
            QStringLiteral("image/png")));
        QVERIFY(!teapot.id().isEmpty() && !sprout.id().isEmpty());

        QWidget window;
        window.resize(900, 700);
        // The window counts as shown, so its children are laid out and take events, but nothing
        // appears on the desktop.
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        QStringList picked;
        CustomEmojiPickerDialog::Options options;
        options.preferShortcode = true;
        options.onPicked = [&picked](const QString &value) { picked << value; };
        // The dialog is a child of the stack-allocated window, which deletes it.
        auto *picker = new CustomEmojiPickerDialog(session, std::move(options), &window);
        picker->setGeometry(0, 0, 440, 520);
        picker->show();
        QVERIFY(QTest::qWaitFor([&] { return !picker->state().isLoading(); }, 10000));
        QVERIFY(testsupport::glyphCache(testsupport::app()).waitIdle(60000));

        // The open server's section (named after it) and the other server's section.
        const QList<EmojiSection> &sections = picker->state().sections();
        // The open server has the fixed section id "current", while another server's id is
        // "server_" followed by its own id.
        const int current = sectionIndex(sections, QStringLiteral("current"));
        QVERIFY(current >= 0);
        QCOMPARE(sections[current].label, QStringLiteral("Tea room"));
        // Exactly one emoji here also shows that sprout, uploaded to the other server, has not
        // leaked into this section.
        QCOMPARE(sections[current].customEmojis.size(), 1);
        QCOMPARE(sections[current].customEmojis.first().name(), QStringLiteral("teapot_party"));
        const int other = sectionIndex(sections, QStringLiteral("server_") + garden.id);
        QVERIFY(other >= 0);
        QCOMPARE(sections[other].customEmojis.first().name(), QStringLiteral("sprout"));
        QVERIFY(!sections[other].locked);
        // Their pictures come from the service.
        QVERIFY(QTest::qWaitFor([&] { return picker->art().pictureCount() >= 2; }, 10000));

        // The callback builds a separate, parentless dialog with default options, so the picker
        // under test keeps its state. Its wait result is discarded: after 10 seconds the dialog is
        // returned even if pictures are still absent.
        testsupport::saveScreens(QStringLiteral("emoji-picker-localsvc"), [&]() -> QWidget * {
            CustomEmojiPickerDialog::Options shotOptions;
            auto *shot = new CustomEmojiPickerDialog(session, std::move(shotOptions));
            shot->resize(440, 520);
            shot->show();
            (void)QTest::qWaitFor([&] { return !shot->state().isLoading() && shot->art().pictureCount() >= 2; }, 10000);
            return shot;
        }, QSize(440, 520));

        // Found by search, picked with a click: the shortcode.
        QTest::keyClicks(picker->searchField(), QStringLiteral("teapot"));
        EmojiPickerGrid *grid = picker->grid();
        QCOMPARE(grid->sections().size(), 1);
        QCOMPARE(grid->sections().first().customEmojis.size(), 1);
        const QRect cell = grid->cellRect({0, 0});
        // Mouse events go to the viewport, not the grid itself, so the cell's centre is used as a
        // viewport position.
        QTest::mouseMove(grid->viewport(), cell.center());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        // Comparing the whole list also fails if one click reports the pick twice.
        QCOMPARE(picked, QStringList{QStringLiteral(":teapot_party:")});

        // The send path turns the shortcode into the emoji's token with the open server's id.
        const QString sent = session.customEmojis().resolveShortcodes(QStringLiteral("tea time ") + picked.first());
        // With emoji id 7 and server id 3, "tea time :teapot_party:" would become "tea time
        // <:teapot_party:7@3>"; the plain text before the shortcode stays unchanged.
        QCOMPARE(sent, QStringLiteral("tea time <:teapot_party:%1@%2>").arg(teapot.id(), tea.id));
        // The token went into the most-used list.
        QCOMPARE(emoji_picker::readMostUsed(testsupport::app().preferences()),
                 QStringList{QStringLiteral("<:teapot_party:%1@%2>").arg(teapot.id(), tea.id)});
        EnvFile::unload();
    }
};

VEBRIN_TEST(TestEmojiPickerEndToEnd)
#include "picker_e2e_test.moc"
