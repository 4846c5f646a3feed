// Pictures of every kit control in the dark and the light palette (build folder, screens/), and a
// check that each one really follows the palette.
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include "kit/controls/buttons/card_and_slot.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/notification_mode_selector.h"
#include "kit/controls/settings/segmented_tabs.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_nav.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/tips/help_tip.h"
#include "kit/controls/tips/loaders.h"
#include "core/context/app_context.h"
#include "core/utils/media/thumbhash.h"
#include "kit_test_util.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

// A page background under the control, as a screen would give it.
QWidget *onPage(QWidget *control, QMargins margins = {16, 16, 16, 16})
{
    auto *page = new QWidget;
    // Makes Qt paint the page in the palette's window colour, so that the control isn't pictured
    // on an unpainted background.
    page->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(margins);
    // The layout makes the page the control's parent, so whoever deletes the returned page deletes
    // the control with it.
    column->addWidget(control);
    return page;
}

QString sampleHash()
{
    // Builds a 32 by 24 opaque picture whose colours change in both directions. The factors keep
    // each channel within a byte: red ends at 31 * 8 = 248, green at 60 + 23 * 6 = 198 and blue at
    // 200 - 31 * 5 = 45.
    QByteArray rgba;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            rgba.append(char(x * 8)).append(char(60 + y * 6)).append(char(200 - x * 5)).append(char(255));
    return *media::encodeThumbHash(32, 24, rgba);
}

// Turns a row name from eachControlFollowsThePalette_data into a newly built widget tree, which
// the caller takes over. The names there and the branches here must match, since an unknown name
// falls through to nullptr. Handlers are mostly empty lambdas: they are there because some
// controls look different without one, not to be run.
QWidget *make(const QString &name)
{
    // The same control laid out right to left, as Arabic shows it.
    if (name.endsWith(QLatin1String("_rtl"))) {
        // Drops the 4 characters of "_rtl", so "buttons_rtl" builds the same page as "buttons".
        // Any name this function knows can therefore be mirrored without a branch of its own.
        QWidget *w = make(name.chopped(4));
        // Set on the outermost widget after the tree is complete; Qt passes the direction down to
        // children that have none of their own.
        w->setLayoutDirection(Qt::RightToLeft);
        return w;
    }
    if (name == "settings_page") {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->addWidget(new SettingsSectionTitle(QStringLiteral("Notifications"),
                                                   new FilterButton(QStringLiteral("Reset"), false, [] {})));
        column->addWidget(new SettingsIntro(QStringLiteral("Choose what reaches you and how loud it is.")));
        column->addWidget(new SettingsFieldLabel(QStringLiteral("Sound pack")));
        // The three rows show different states side by side: a switch with a handler, a switch
        // without one, and a clickable row with a text at its end. The second has no description
        // either, so rows of different height meet in one group.
        column->addWidget(
            new SettingsGroup({new SettingsToggleRow(QStringLiteral("Desktop notifications"),
                                                     QStringLiteral("Shown while the app is open"), true, [](bool) {}),
                               new SettingsToggleRow(QStringLiteral("Locked switch"), {}, false),
                               new SettingsRow(QStringLiteral("Sound pack"), {},
                                               new KitText(QStringLiteral("Classic"), {14, 500},
                                                           [] { return AppColors::textSecondary(); }),
                                               [] {})}));
        column->addWidget(new SettingsHint(QStringLiteral("Changes apply to every server.")));
        // The inner column already brings the style's default margins, so the page adds none.
        return onPage(page, {0, 0, 0, 0});
    }
    if (name == "settings_nav") {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setSpacing(2);
        column->addWidget(new SettingsNavGroup(QStringLiteral("Account"), true));
        column->addWidget(new SettingsNavRow(glyphs::person, QStringLiteral("Profile"), true, [] {}));
        auto *badged = new SettingsNavRow(glyphs::notifications, QStringLiteral("Notifications"), false, [] {});
        // A three-digit count here and a single digit further down show the badge at two widths.
        badged->setBadgeCount(128);
        column->addWidget(badged);
        column->addWidget(new SettingsNavGroup(QStringLiteral("App"), false));
        auto *accent = new SettingsNavRow(glyphs::autoAwesome, QStringLiteral("Sparks"), false, [] {});
        // The accent is set on a row that isn't selected, so its colour can be told apart from the
        // selected look of the first row.
        accent->setAccent(true);
        column->addWidget(accent);
        auto *few = new SettingsNavRow(glyphs::palette, QStringLiteral("Appearance"), false, [] {});
        few->setBadgeCount(7);
        column->addWidget(few);
        return onPage(page);
    }
    // Mixes tabs with and without an icon, plus one label far longer than the rest, so that the
    // tabs have to share the width unevenly.
    if (name == "segmented_tabs")
        return onPage(new SegmentedTabs(1,
                                        {{QStringLiteral("Text"), {}},
                                         {QStringLiteral("Voice"), glyphs::notifications},
                                         {QStringLiteral("A long label that shrinks"), {}},
                                         {QStringLiteral("Stage"), glyphs::star}},
                                        [](int) {}, 44, {{3, QStringLiteral("Needs a boost")}}));
    if (name == "notification_mode") {
        // One selector for each of three modes, stacked so that the selected looks can be compared
        // in a single picture.
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->addWidget(new NotificationModeSelector(NotificationMode::all));
        column->addWidget(new NotificationModeSelector(NotificationMode::mentionsOnly));
        column->addWidget(new NotificationModeSelector(NotificationMode::muted));
        return onPage(page);
    }
    if (name == "buttons") {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        // Left alignment keeps the button at its own width; without it the column would stretch it
        // across the page.
        column->addWidget(new GamifiedPrimaryButton(
                              QStringLiteral("Create server"), [] {}, glyphs::add),
                          0, Qt::AlignLeft);
        column->addWidget(new GamifiedPrimaryButton(
                              QStringLiteral("Maybe later"), [] {}, {}, true),
                          0, Qt::AlignLeft);
        auto *loading = new GamifiedPrimaryButton(QStringLiteral("Saving"), [] {});
        // The spinner replaces the label, so this button pictures the busy state beside two idle
        // ones.
        loading->setLoading(true);
        column->addWidget(loading, 0, Qt::AlignLeft);
        auto *filters = new QHBoxLayout;
        // Filter buttons carry their own empty space at the end, so layout spacing would add a
        // second gap.
        filters->setSpacing(0);
        filters->addWidget(new FilterButton(
            QStringLiteral("All"), true, [] {}, 42));
        filters->addWidget(new FilterButton(
            QStringLiteral("Online"), false, [] {}, 7));
        // A count of 0 shows no number, so this pill should look like one that was given no count.
        filters->addWidget(new FilterButton(
            QStringLiteral("Pending"), false, [] {}, 0));
        // Takes up the width left over, which keeps the three pills together at the start of the
        // row.
        filters->addStretch(1);
        column->addLayout(filters);
        column->addWidget(new FeaturedRow(glyphs::autoAwesome, QStringLiteral("Sparks"),
                                          QStringLiteral("Boost this server and unlock perks"), [] {}));
        auto *extras = new QHBoxLayout;
        auto *field = new QLineEdit(QStringLiteral("secret"));
        field->setEchoMode(QLineEdit::Password);
        extras->addWidget(field);
        // The handler does nothing, so this toggle isn't connected to the line edit beside it; the
        // pair only shows how they look together.
        extras->addWidget(new PasswordVisibilityToggle(false, [] {}));
        extras->addWidget(new GifStarButton(false, [] {}));
        extras->addWidget(new GifStarButton(true, [] {}));
        // A subtle button has no ledge, which makes it lower than a solid one and a better match
        // for the small controls in this row.
        auto *slotChild = new GamifiedPrimaryButton(
            QStringLiteral("Send"), [] {}, {}, true);
        extras->addWidget(new AnimatedActionSlot(true, slotChild));
        column->addLayout(extras);
        auto *cardBody =
            new KitText(QStringLiteral("A card with a soft shadow."), {14, 500}, [] { return AppColors::onSurface(); });
        // The margin is larger at the bottom, 12 against 4 at the top, because the shadow falls
        // below the face.
        column->addWidget(new GamifiedCard(cardBody, QMargins(16, 16, 16, 16), QMargins(8, 4, 8, 12)));
        return onPage(page);
    }
    // The fullest form of the pane: a description, a colour of its own and three actions, each
    // with an icon.
    if (name == "status_pane")
        return onPage(new StatusPane(glyphs::cloudOff, QStringLiteral("Server offline"),
                                     QStringLiteral("We could not reach this server. Check back in a moment."),
                                     QColor(0xFFFF9800),
                                     StatusPaneAction{QStringLiteral("Retry"), [] {}, glyphs::refresh},
                                     StatusPaneAction{QStringLiteral("Server info"), [] {}, glyphs::search},
                                     StatusPaneAction{QStringLiteral("Remove server"), [] {}, glyphs::deleteOutline}),
                      {0, 0, 0, 0});
    // The barest form, for contrast: the description, the colour and the first two actions are
    // left out, so the last action must look right with nothing beside it.
    if (name == "status_pane_danger")
        return onPage(new StatusPane(glyphs::cloudOff, QStringLiteral("Server suspended"), std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt,
                                     StatusPaneAction{QStringLiteral("Remove server"), [] {}, glyphs::deleteOutline}),
                      {0, 0, 0, 0});
    if (name == "empty_state")
        return onPage(new EmptyState(glyphs::inbox, QStringLiteral("Messages you save will show up here."),
                                     QStringLiteral("Nothing saved yet"), 80,
                                     new GamifiedPrimaryButton(QStringLiteral("Browse"), [] {})),
                      {0, 0, 0, 0});
    if (name == "help_tip") {
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        auto *label = new LabelWithHelp(testsupport::app().timers(), QStringLiteral("Bitrate"), QStringLiteral("Higher values look sharper."));
        column->addWidget(label);
        // This tip has an action, so its open panel shows the button as well as the text.
        auto *tip = new HelpTip(testsupport::app().timers(), QStringLiteral("Lower values use less bandwidth but look softer."), 18, 280,
                                QStringLiteral("Learn more"), [] {});
        column->addWidget(tip);
        // Holds the label and the tip at the top, which leaves the space under the icon for the
        // panel to open into.
        column->addStretch(1);
        // Opened once the control is on screen.
        QTimer::singleShot(0, tip, [tip] { tip->click(); });
        return onPage(page);
    }
    if (name == "loaders") {
        auto *page = new QWidget;
        auto *row = new QHBoxLayout(page);
        row->addWidget(new CustomLoader(24));
        // The same box twice, first without a preview and then with a blurred one behind the
        // spinner.
        row->addWidget(new BlurredLoadingBox(120, 80));
        row->addWidget(new BlurredLoadingBox(120, 80, sampleHash(), true, true));
        auto *overlayHost = new QWidget;
        // The overlay takes its size from its parent and adds nothing to the layout, so the host
        // needs a fixed size of its own.
        overlayHost->setFixedSize(180, 120);
        // The pointer isn't kept: the overlay belongs to its parent widget, which also deletes it.
        new LoadingOverlay(QStringLiteral("Loading servers..."), overlayHost);
        row->addWidget(overlayHost);
        return onPage(page);
    }
    return nullptr;
}

} // namespace

// Runs each named control through saveScreens, which returns one picture in the dark palette and
// one in the light, and fails when a picture is missing or the two are the same. The data rows
// supply a name and a size, and make builds the widget for that name inside the factory. The
// palette belongs to the whole application, so the style is installed before the first test and
// again after the last. Adding a control takes a branch in make and a row in the table.
class TestKitScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { kittest::installStyle(); }
    // Taking the pictures changes the application's palette, so the style is put back to what
    // initTestCase set.
    void cleanupTestCase() { kittest::installStyle(); }

    void eachControlFollowsThePalette_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("settings page") << "settings_page" << QSize(460, 0);
        QTest::newRow("settings nav") << "settings_nav" << QSize(260, 0);
        QTest::newRow("segmented tabs") << "segmented_tabs" << QSize(480, 76);
        QTest::newRow("notification mode") << "notification_mode" << QSize(0, 0);
        QTest::newRow("buttons") << "buttons" << QSize(420, 0);
        QTest::newRow("status pane") << "status_pane" << QSize(460, 420);
        QTest::newRow("status pane danger only") << "status_pane_danger" << QSize(460, 300);
        QTest::newRow("empty state") << "empty_state" << QSize(460, 360);
        QTest::newRow("help tip") << "help_tip" << QSize(360, 220);
        QTest::newRow("loaders") << "loaders" << QSize(0, 0);
        // These rows need no branch in make: the ending alone asks for the mirrored layout.
        QTest::newRow("settings nav, right to left") << "settings_nav_rtl" << QSize(260, 0);
        QTest::newRow("buttons, right to left") << "buttons_rtl" << QSize(420, 0);
        QTest::newRow("notification mode, right to left") << "notification_mode_rtl" << QSize(0, 0);
    }
    void eachControlFollowsThePalette()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const auto factory = [&] {
            QWidget *w = make(name);
            if (size.width() > 0 && size.height() == 0)
                size.setHeight(w->heightForWidth(size.width()) > 0 ? w->heightForWidth(size.width())
                                                                   : w->sizeHint().height());
            return w;
        };
        const testsupport::ThemedShots shots =
            testsupport::saveScreens(QStringLiteral("kit_") + name, factory, size.isEmpty() ? QSize() : size);
        // Checked before the comparison because a null image differs from a real one, so a missing
        // picture would otherwise pass as a palette change.
        QVERIFY(!shots.dark.isNull());
        QVERIFY(!shots.light.isNull());
        QVERIFY(shots.dark != shots.light);
    }
};

VEBRIN_TEST(TestKitScreens)
#include "kit_screens_test.moc"
