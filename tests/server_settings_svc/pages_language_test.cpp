// A language change sets the moderation, invites, bots, welcome and own-profile pages' texts
// again, in place.
#include <QAbstractButton>
#include <QComboBox>
#include <QtTest>

#include "core/l10n/translations.h"
#include "core/server_settings/settings_tabs.h"
#include "features/server_settings/bots_page.h"
#include "features/server_settings/invites_page.h"
#include "features/server_settings/moderation_page.h"
#include "features/server_settings/profile_page.h"
#include "features/server_settings/welcome_page.h"
#include "kit/controls/settings/settings_tab_header.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "owned_server.h"
#include "screens.h"
#include "test_registry.h"

using namespace svctest;
using namespace server_settings;

namespace {
// Texts the page shows: its section title, header, buttons and each picker's first entry.
QStringList textsOf(QWidget &page)
{
    QStringList out;
    // findChild() gives null when the page has no such widget, so a part that a page lacks is left
    // out. That lets one helper serve five different pages.
    if (auto *title = page.findChild<SettingsSectionTitle *>())
        out << title->title();
    if (auto *header = page.findChild<SettingsTabHeader *>())
        out << header->text();
    for (auto *button : page.findChildren<QAbstractButton *>())
        if (!button->text().isEmpty())
            out << button->text();
    // Just the first entry is taken, so a picker's row can name no other: "spam_rate_off" works
    // because Off heads the rate list.
    for (auto *box : page.findChildren<QComboBox *>())
        if (box->count() > 0)
            out << box->itemText(0);
    return out;
}
} // namespace

// Builds one page per row in English, switches to German and looks at the same page object again,
// so a page that had to be rebuilt to change its texts would fail.
class TestPagesLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The language belongs to the whole program, not to a page. QtTest runs this after each row, a
    // failed one included, so the next row starts in English again.
    void cleanup() { testsupport::await(i18n::setLanguage(QStringLiteral("en"))); }

    void textsFollowTheLanguage_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("key"); // one of the page's texts
        QTest::newRow("moderation") << int(kModerationTab) << "spam_rate";
        QTest::newRow("moderation picker") << int(kModerationTab) << "spam_rate_off";
        QTest::newRow("invites") << int(kInvitesTab) << "create_invite";
        QTest::newRow("bots") << int(kBotsTab) << "add_bot";
        QTest::newRow("welcome") << int(kWelcomeTab) << "welcome_upload_image";
        QTest::newRow("welcome section") << int(kWelcomeTab) << "welcome_mode";
        QTest::newRow("own profile") << int(kProfileTab) << "settings_upload_server_avatar";
    }
    void textsFollowTheLanguage()
    {
        QFETCH(int, tab);
        QFETCH(QString, key);
        testsupport::screensHost();
        ServiceFixture fx;
        QVERIFY(fx.started);
        Owned o(fx);
        auto *content = pageHolder();
        DialogToastHost host(content, false);
        host.show();
        const TabPageContext ctx{fx.session.session(), o.scope(), host};
        // The casts give the branches one common type, which pointers to different page classes
        // lack. A tab with no branch of its own ends up as the bots page, so a row for a new page
        // needs a branch here too.
        std::unique_ptr<QWidget> page(tab == kModerationTab ? static_cast<QWidget *>(new ModerationPage(ctx, content))
                                      : tab == kInvitesTab  ? static_cast<QWidget *>(new InvitesPage(ctx, content))
                                      : tab == kWelcomeTab  ? static_cast<QWidget *>(new WelcomePage(ctx, content))
                                      : tab == kProfileTab  ? static_cast<QWidget *>(new ProfilePage(ctx, content))
                                                            : static_cast<QWidget *>(new BotsPage(ctx, content)));
        hold(content, page.get());
        // These two pages are waited for until their first read is done; the other three must have
        // the row's text as soon as they are built.
        if (auto *moderation = qobject_cast<ModerationPage *>(page.get()))
            QVERIFY(spinUntil([&] { return moderation->isLoaded(); }, kPatienceMs));
        if (auto *welcome = qobject_cast<WelcomePage *>(page.get()))
            QVERIFY(spinUntil([&] { return welcome->isLoaded(); }, kPatienceMs));
        // tr() answers in the language of the moment, so the English text has to be fetched before
        // the switch.
        const QString english = i18n::tr(key);
        QVERIFY(textsOf(*page).contains(english));
        testsupport::await(i18n::setLanguage(QStringLiteral("de")));
        const QString german = i18n::tr(key);
        // With the same wording in both languages, the checks below could not tell an updated page
        // from a stale one.
        QVERIFY(german != english);
        // The page may set its texts again some time after setLanguage() has finished, hence the
        // retry. Once the German text is there, the English one must be gone: replaced, not joined
        // by a second widget.
        QTRY_VERIFY(textsOf(*page).contains(german));
        QVERIFY(!textsOf(*page).contains(english));
    }
};

VEBRIN_TEST(TestPagesLanguage)
#include "pages_language_test.moc"
