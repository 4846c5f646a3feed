// The installed bots list: the title with the count, the add button only for managers it is
// offered to, the rows' buttons only for managers and what they hand on, the empty state, and
// pictures resolved against the listed server's address.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "core/l10n/translations.h"
#include "features/bots/installed_bots_list.h"
#include "kit/controls/settings/settings_tab_header.h"
#include "test_context.h"
#include "test_registry.h"

using bots_ui::InstalledBotsInputs;
using bots_ui::InstalledBotsList;

namespace {

// One bot for each kind of picture: a path on the server, a full address and none. Two of them
// also lack a description, which must not cost them their row.
QList<Json> threeBots()
{
    return {Json{{"id", "b1"}, {"name", "Dice"}, {"description", "Rolls dice"}, {"avatar_url", "/uploads/dice.png"}},
            Json{{"id", "b2"}, {"name", "Cards"}, {"avatar_url", "https://pics.example/cards.png"}},
            Json{{"id", "b3"}, {"name", "Plain"}}};
}

} // namespace

// The widgets are found by object names made of a prefix and the bot's id, so renaming one in the
// list breaks the lookups here.
class TestInstalledBotsList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsByRights_data()
    {
        QTest::addColumn<bool>("manage");
        QTest::addColumn<bool>("offerAdd");
        QTest::newRow("manager, add offered") << true << true;
        QTest::newRow("manager, add not offered") << true << false;
        QTest::newRow("not a manager") << false << true;
    }
    void rowsByRights()
    {
        QFETCH(bool, manage);
        QFETCH(bool, offerAdd);
        // Both lists are declared before the widget and so outlive it, which the references held
        // by its callbacks need.
        QList<QString> edited;
        QList<QString> removed;
        InstalledBotsInputs in;
        in.bots = threeBots();
        in.canManage = manage;
        in.offerAdd = offerAdd;
        in.serverBaseUrl = QStringLiteral("http://listed.example");
        in.onEditPermissions = [&edited](const Json &bot) {
            edited << QString::fromStdString(bot["id"].get<std::string>());
        };
        in.onRemove = [&removed](const Json &bot) { removed << QString::fromStdString(bot["id"].get<std::string>()); };
        // The inputs are moved away here, so the checks below use the fetched values and not the
        // struct.
        InstalledBotsList list(testsupport::app().ui().images(), std::move(in));
        QCOMPARE(list.findChild<SettingsTabHeader *>()->text(),
                 i18n::tr(QStringLiteral("bots")) + QStringLiteral(": 3"));
        // The list is not shown in this test, so isVisible() would be false for every button.
        // isHidden() tells whether the button itself was hidden.
        QCOMPARE(!list.addButton()->isHidden(), manage && offerAdd);
        // Every row exists whatever the rights are. Unlike the add button, which is merely hidden,
        // the row buttons are not created at all for someone who may not manage.
        for (const char *id : {"b1", "b2", "b3"}) {
            QVERIFY(list.findChild<QWidget *>(QStringLiteral("installed_bot_") + id));
            QCOMPARE(list.findChild<QPushButton *>(QStringLiteral("bot_permissions_") + id) != nullptr, manage);
            QCOMPARE(list.findChild<QPushButton *>(QStringLiteral("remove_bot_") + id) != nullptr, manage);
        }
        // Without the right there are no buttons, and clicking through a null pointer would crash.
        if (!manage)
            return;
        // The two clicks go to different rows, so swapped callbacks or a wrong bot would show up
        // in the lists. click() emits at once, and the results can be compared directly.
        list.findChild<QPushButton *>(QStringLiteral("bot_permissions_b2"))->click();
        list.findChild<QPushButton *>(QStringLiteral("remove_bot_b3"))->click();
        QCOMPARE(edited, QList<QString>{QStringLiteral("b2")});
        QCOMPARE(removed, QList<QString>{QStringLiteral("b3")});
    }

    // A stored path lives on the listed server, an address stays itself, none is the placeholder.
    void picturesOfTheListedServer()
    {
        InstalledBotsInputs in;
        in.bots = threeBots();
        in.serverBaseUrl = QStringLiteral("http://listed.example");
        InstalledBotsList list(testsupport::app().ui().images(), std::move(in));
        // The stored path is appended to the base address given in the inputs, not to that of any
        // server the app is connected to.
        QCOMPARE(list.pictureOf(QStringLiteral("b1")), QStringLiteral("http://listed.example/uploads/dice.png"));
        QCOMPARE(list.pictureOf(QStringLiteral("b2")), QStringLiteral("https://pics.example/cards.png"));
        // Without a picture the address stays empty and is not built from the base address alone.
        QCOMPARE(list.pictureOf(QStringLiteral("b3")), QString());
    }

    void empty()
    {
        // The bots are left at their default, an empty list, while both conditions for the add
        // button hold.
        InstalledBotsInputs in;
        in.canManage = true;
        in.offerAdd = true;
        InstalledBotsList list(testsupport::app().ui().images(), std::move(in));
        QVERIFY(list.findChild<QWidget *>(QStringLiteral("installed_bots_empty")));
        QCOMPARE(list.findChild<SettingsTabHeader *>()->text(),
                 i18n::tr(QStringLiteral("bots")) + QStringLiteral(": 0"));
        // An empty list must keep the add button, or a manager could not add the first bot from
        // here.
        QVERIFY(!list.addButton()->isHidden());
    }
};

VEBRIN_TEST(TestInstalledBotsList)
#include "installed_bots_list_test.moc"
