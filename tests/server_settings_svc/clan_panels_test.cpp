// The owner's clan panels in the general tab against the local service: the tag field saves a
// whole tag (upper-cased, filtered) or an empty one and says why a refusal failed; the fortress
// panel offers the styles won and takes the plain look back; the banner panel claims the free
// banner, flies and takes it down, buys after asking, catches a short wallet before asking and
// after the service's 402. Pictures of the section in both palettes.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "core/l10n/translations.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "features/server_settings/clan_panels.h"
#include "features/server_settings/general_tab.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/tips/loaders.h"
#include "pictures_fixture.h"
#include "screens.h"
#include "test_registry.h"

using namespace pictures_test;
using namespace server_settings;

namespace {
// Reads the server straight from the service with Ada's token on each call, so a check made with
// it shows what was stored and not what a widget believes.
Server recordOf(World &w)
{
    return Server::fromJson(
        svctest::request("GET", w.svc.base() + QStringLiteral("/servers/") + w.serverId, std::nullopt, w.ada.access).body);
}

// `tail` follows the server id directly: "/banners" reads that part of the clan's state, and an
// empty string reads the server's own record, here as raw JSON.
Json centralGet(World &w, const QString &tail)
{
    return svctest::request("GET", w.svc.base() + QStringLiteral("/servers/") + w.serverId + tail, std::nullopt,
                            w.ada.access)
        .body;
}

// The general tab of Ada's server, as its owner, with `onUpdated` counted.
struct OwnerTab
{
    // The record is fetched here, once, so whatever the tab should start from has to be set on the
    // service before this object is made. The context keeps a pointer to `record` and the callback
    // captures `this`, so an OwnerTab must stay where it was built and not be copied or moved.
    explicit OwnerTab(World &w) : world(w), host(w), record(recordOf(w))
    {
        host.ctx.server = &record;
        host.ctx.onUpdated = [this] { ++updates; };
        tab = host.open<GeneralTab>();
    }
    World &world;
    Host host;
    Server record;
    int updates = 0;
    GeneralTab *tab = nullptr;
};

// Keeps the order of `chips` and skips other sections, so the result gives both the count and the
// order of one section: "clan_shop_stripes" with the prefix "clan_shop_" yields "stripes".
QStringList chipKeys(const QList<ClanChip *> &chips, const QString &prefix)
{
    QStringList keys;
    for (ClanChip *c : chips)
        if (c->objectName().startsWith(prefix))
            keys << c->objectName().mid(prefix.size());
    return keys;
}
} // namespace

// Each slot builds its own World, so no wallet, tag or session carries over from one test to the
// next and they can run in any order.
class TestClanPanels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tagFieldSavesWholeTags()
    {
        World w;
        // Another server already carries "OLD".
        const Json other = svctest::request("POST", w.svc.base() + QStringLiteral("/servers"), Json{{"name", "Other"}},
                                            w.ada.access)
                               .body["server"];
        // This must succeed before anything is typed: the refusal tested further down only happens
        // while another server holds "OLD".
        QCOMPARE(svctest::request("PATCH", w.svc.base() + QStringLiteral("/servers/") + *json::text(other["id"]),
                                  Json{{"clan_tag", "OLD"}}, w.ada.access)
                     .status,
                 200);
        OwnerTab o(w);
        ClanTagField *field = o.tab->clanTagField();
        QVERIFY(field && o.tab->clanBannerPanel() && o.tab->clanFortressPanel());
        // Kept only for the pointer comparison after the save. The panel may be gone by then, so
        // don't dereference it.
        ClanBannerPanel *firstBanner = o.tab->clanBannerPanel();

        // Two characters: no preview, nothing sent.
        QTest::keyClicks(field->field(), QStringLiteral("a-b"));
        // Three keys were typed and two survive: the hyphen is filtered out and the letters are
        // upper-cased, which leaves the text one short of a whole tag.
        QCOMPARE(field->field()->text(), QStringLiteral("AB"));
        QVERIFY(field->preview()->isHidden());
        QTest::keyClicks(field->field(), QStringLiteral("1"));
        QCOMPARE(field->field()->text(), QStringLiteral("AB1"));
        QVERIFY(!field->preview()->isHidden());
        // The third character is enough to start the save; there is no button or Enter key. The
        // answer comes later, hence the waiting compare.
        QTRY_COMPARE(field->savedTag(), QStringLiteral("AB1"));
        QCOMPARE(recordOf(w).clanTag(), std::optional<QString>(QStringLiteral("AB1")));
        // One update for the whole typing: the shorter texts on the way to "AB1" reported nothing.
        QCOMPARE(o.updates, 1);
        // The banner panel is made again for the new tag.
        QCOMPARE(o.tab->clanBannerEpoch(), 1);
        // Compares addresses only, to show that the saved tag replaced the panel and did not
        // merely refresh it.
        QVERIFY(o.tab->clanBannerPanel() != firstBanner);
        QVERIFY(!field->saving());

        // A tag another server holds: 409, "action_failed" under the field, the saved tag kept.
        field->field()->selectAll();
        // Typing over the selection passes through "O" and "OL" before "OLD", and only the last is
        // long enough to be sent and refused.
        QTest::keyClicks(field->field(), QStringLiteral("old"));
        QTRY_VERIFY(!field->errorText()->isHidden());
        QCOMPARE(field->errorText()->text(), i18n::tr(QStringLiteral("action_failed")));
        QCOMPARE(field->savedTag(), QStringLiteral("AB1"));
        // Still 1, because a refused tag must not reach `onUpdated`; otherwise the rest of the
        // page would reload for a change that never happened.
        QCOMPARE(o.updates, 1);
        // The next edit clears the error; emptying the field removes the tag.
        QTest::keyClick(field->field(), Qt::Key_Backspace);
        // The text is now "OL", too short to be sent, so the error is cleared by the edit itself
        // and not by a new answer. That is why this check doesn't wait.
        QVERIFY(field->errorText()->isHidden());
        field->field()->clear();
        // Empty counts as a complete value and is saved, unlike one or two characters. On the
        // service the tag is then absent, which the next line reads as an empty optional.
        QTRY_COMPARE(field->savedTag(), QString());
        QVERIFY(!recordOf(w).clanTag());
        QCOMPARE(o.updates, 2);
        // The same text again sends nothing.
        field->field()->setText(QString());
        QCOMPARE(o.updates, 2);
    }

    // Two whole tags typed quickly: the second waits for the first (which the service holds), so
    // the server ends with the text typed last; the spinner stays until both have answered, and
    // a failure of the text typed over shows nothing.
    void twoQuickTags_data()
    {
        // The flag picks how the held first request ends; the typing and the final tag "AB2" are
        // the same in both rows.
        QTest::addColumn<bool>("firstFails");
        QTest::newRow("both saved") << false;
        QTest::newRow("the first fails") << true;
    }
    void twoQuickTags()
    {
        QFETCH(bool, firstFails);
        World w;
        auto saved = std::make_shared<QStringList>();
        auto spinning = std::make_shared<QList<bool>>();
        // The callback is passed to the constructor before there is a field to point to, so it
        // reads the field through this holder, filled in right afterwards. The QPointer turns null
        // when the field is destroyed, so a late callback would record false and not touch a dead
        // widget.
        auto self = std::make_shared<QPointer<ClanTagField>>();
        auto owned = std::make_unique<ClanTagField>(w.session(), w.serverId, std::nullopt,
                                                    [saved, spinning, self](const QString &tag) {
                                                        *saved << tag;
                                                        *spinning << (*self && (*self)->spinner()->isVisible());
                                                    });
        ClanTagField &field = *owned;
        *self = owned.get();
        // `isVisible()` is true only when the widget and its parents are shown, so the spinner
        // checks would fail without this.
        field.show();
        auto patches = std::make_shared<QStringList>();
        w.svc.service->setRequestObserver(
            [patches](const localsvc::HttpRequest &req, const localsvc::HttpResponse &answer) {
                // A released request therefore counts once, at the moment it is really handled,
                // which makes the list the order in which the service applied the tags.
                if (req.method == "PATCH" && !answer.deferred) // a held request is seen again when handled
                    *patches << QString::fromUtf8(req.body);
            });
        // Only the "AB1" request is held. If the field sent "AB2" without waiting, the service
        // would apply it at once and the released "AB1" would then overwrite it, which the checks
        // at the end would catch.
        w.svc.service->holdRequests(
            [](const localsvc::HttpRequest &req) { return req.method == "PATCH" && req.body.contains("AB1"); });

        QTest::keyClicks(field.field(), QStringLiteral("ab1"));
        // Makes sure the first save is waiting at the service before the second tag is typed;
        // otherwise the two might never overlap.
        QTRY_COMPARE(w.svc.service->heldRequests(), 1);
        QVERIFY(field.saving() && field.spinner()->isVisible());
        // At the field's end, inside it.
        QVERIFY(field.field()->rect().contains(field.spinner()->geometry()));
        // The spinner's left edge lies past the middle of the field, so together with the check
        // above it must sit in the right half and within the field's bounds.
        QVERIFY(field.spinner()->geometry().left() > field.field()->width() / 2);
        field.field()->selectAll();
        QTest::keyClicks(field.field(), QStringLiteral("ab2"));
        QCOMPARE(field.field()->text(), QStringLiteral("AB2"));
        // Still saving although the text has changed: the first request is unanswered and the
        // second tag is queued behind it.
        QVERIFY(field.saving() && field.spinner()->isVisible());

        // Either way the held request gets its answer here, which lets the field go on to "AB2".
        // With failHeld the service answers 500 and "AB1" is never applied.
        if (firstFails)
            w.svc.service->failHeld(500);
        else
            w.svc.service->releaseHeld();
        // The field stops saving only after both tags are answered, so the values below are final
        // and need no waiting.
        QTRY_VERIFY(!field.saving());
        QVERIFY(!field.spinner()->isVisible());
        QCOMPARE(field.savedTag(), QStringLiteral("AB2"));
        QCOMPARE(recordOf(w).clanTag(), std::optional<QString>(QStringLiteral("AB2")));
        // The callback runs for successful saves only, so the failed "AB1" leaves no entry.
        QCOMPARE(*saved, firstFails ? QStringList{"AB2"} : (QStringList{"AB1", "AB2"}));
        // One entry per saved tag, all true: even for the last tag the callback runs before the
        // spinner is hidden.
        QCOMPARE(*spinning, QList<bool>(saved->size(), true));
        QVERIFY(field.errorText()->isHidden());
        // A failed held request is not seen as handled, so that row records "AB2" alone, and
        // `first()` and `last()` below name the same entry.
        QCOMPARE(patches->size(), firstFails ? 1 : 2);
        QVERIFY(patches->first().contains(QLatin1String(firstFails ? "AB2" : "AB1")));
        QVERIFY(patches->last().contains(QStringLiteral("AB2")));
        w.svc.service->setRequestObserver({});
    }

    void onlyTheOwnerSeesThePanels()
    {
        World w;
        const svctest::Account adam = w.svc.signUp(QStringLiteral("adam"));
        const Json invite = w.community("POST", QStringLiteral("/invites"), Json::object()).body;
        svctest::request("POST", w.apiUrl + QStringLiteral("/members/join"), Json{{"code", invite["code"]}},
                         adam.access);
        // Adam gets a role with a permission of his own, so he differs from Ada by ownership and
        // not by being a plain member without any rights.
        const QString role = *json::text(
            w.community("POST", QStringLiteral("/roles"), Json{{"name", "admins"}, {"permissions", 0x40}}).body["id"]);
        w.community("PUT", QStringLiteral("/members/%1/roles/%2").arg(w.svc.userId(adam), role), Json::object());
        // Read with Ada's token, which doesn't matter for the result: who is looking is decided by
        // the session, switched on the next line before the tab is built.
        Server record = recordOf(w);
        w.svc.useSession(adam);
        Host host(w);
        host.ctx.server = &record;
        auto *tab = host.open<GeneralTab>();
        // Shows that the tab was really built for Adam, so the missing panels below come from his
        // not being the owner and not from an empty tab.
        QVERIFY(tab->nameField());
        QVERIFY(!tab->clanTagField());
        QVERIFY(!tab->clanBannerPanel());
        QVERIFY(!tab->clanFortressPanel());
        // The section around the panels is missing too, so he sees no empty heading or gap where
        // they would be.
        QVERIFY(!tab->findChild<QWidget *>(QStringLiteral("server_clan_panels")));
    }

    void fortressStyles()
    {
        World w;
        // A wallet of 0 and no styles won. It is set before the tab opens because the panel reads
        // its state when it loads.
        w.svc.service->setClanTreasury(w.serverId, 0, {});
        {
            OwnerTab o(w);
            ClanFortressPanel *panel = o.tab->clanFortressPanel();
            QTRY_VERIFY(panel->state());
            // Nothing won: every style locked, the plain look selected and the note.
            QCOMPARE(panel->chips().size(), 6);
            QVERIFY(panel->noneNote());
            QCOMPARE(panel->noneNote()->text(), i18n::tr(QStringLiteral("clan_fortress_none")));
            QVERIFY(panel->chips().first()->selected());
            // Selected and not tappable: choosing the look already in use would change nothing.
            // The same rule is checked for "gothic" further down.
            QVERIFY(!panel->chips().first()->tappable());
            for (ClanChip *c : panel->chips().mid(1))
                QVERIFY(c->locked() && !c->tappable());
        }
        w.svc.service->setClanTreasury(w.serverId, 0, {QStringLiteral("gothic"), QStringLiteral("desert")});
        // The first tab ended with its block, and a new one is opened so that the panel loads with
        // the two styles just won.
        OwnerTab o(w);
        ClanFortressPanel *panel = o.tab->clanFortressPanel();
        QTRY_VERIFY(panel->state());
        QVERIFY(!panel->noneNote());
        // Looks the chip up by name each time, so checks after a change don't rely on a chip
        // pointer taken before it.
        const auto chip = [&](const QString &key) {
            return panel->findChild<ClanChip *>(QStringLiteral("clan_fortress_") + key);
        };
        QVERIFY(chip(QStringLiteral("gothic"))->tappable());
        QVERIFY(chip(QStringLiteral("roman"))->locked());
        QCOMPARE(chip(QStringLiteral("gothic"))->label(), i18n::tr(QStringLiteral("quorin_fortress_style_gothic")));
        QTest::mouseClick(chip(QStringLiteral("gothic")), Qt::LeftButton);
        // Not being busy is also true before the click takes effect, so the wait asks for an
        // active style as well. Both optionals are tested before the next line dereferences them.
        QTRY_VERIFY(!panel->busy() && panel->state() && panel->state()->active);
        QCOMPARE(*panel->state()->active, QStringLiteral("gothic"));
        QCOMPARE(centralGet(w, QStringLiteral("/fortress-styles"))["active"], Json("gothic"));
        // The active style cannot be chosen again; the plain look can.
        QVERIFY(!chip(QStringLiteral("gothic"))->tappable());
        QVERIFY(chip(QStringLiteral("classic"))->tappable());
        QTest::mouseClick(chip(QStringLiteral("classic")), Qt::LeftButton);
        QTRY_VERIFY(!panel->busy() && panel->state() && !panel->state()->active);
        // The plain look is stored as no style at all: the service answers null, not "classic".
        QVERIFY(centralGet(w, QStringLiteral("/fortress-styles"))["active"].is_null());
        QVERIFY(chip(QStringLiteral("classic"))->selected());
    }

    void bannerClaimFlyAndBuy()
    {
        World w;
        // The amount is chosen for the steps below: "stars" costs 200 and fits, "aurora" costs
        // more than 300 and does not.
        w.svc.service->setClanTreasury(w.serverId, 300, {});
        // Ada wears her server's clan, so the banner it flies is hers too; then the tag is taken
        // off the server, which the panel notes.
        const auto setTag = [&w](const char *tag) {
            return svctest::request("PATCH", w.svc.base() + QStringLiteral("/servers/") + w.serverId,
                                    Json{{"clan_tag", tag}}, w.ada.access)
                .status;
        };
        // The tag is there while Ada puts the clan on and gone before the tab opens. Her central
        // profile and her member entry in the community are set by separate requests.
        QCOMPARE(setTag("TEA"), 200);
        QCOMPARE(svctest::request("PUT", w.svc.base() + QStringLiteral("/profiles/me/clan"),
                                  Json{{"server_id", w.serverId}}, w.ada.access)
                     .status,
                 200);
        QCOMPARE(w.community("PUT", QStringLiteral("/members/me/clan"), Json::object()).status, 200);
        QCOMPARE(setTag(""), 200);
        OwnerTab o(w);
        ClanBannerPanel *panel = o.tab->clanBannerPanel();
        QTRY_VERIFY(panel->state());
        QCOMPARE(panel->balanceText()->text(), QStringLiteral("300"));
        QVERIFY(panel->tagNote()); // no clan tag yet
        QVERIFY(!panel->fundButton()); // no Sparks tab here
        QCOMPARE(chipKeys(panel->chips(), QStringLiteral("clan_free_")).size(), 10);
        // While the free banner waits, the shop leaves the single colours (and "vice") out.
        QCOMPARE(chipKeys(panel->chips(), QStringLiteral("clan_shop_")),
                 (QStringList{"stripes", "chevron", "checker", "stars", "waves", "runes", "aurora", "embers", "royal",
                              "storm"}));
        // The button stays disabled, with a label asking for a choice, until a free banner is
        // picked.
        QVERIFY(!panel->claimButton()->isEnabled());
        QCOMPARE(panel->claimButton()->text(), i18n::tr(QStringLiteral("banner_voucher_pick")));

        QTest::mouseClick(panel->chip(QStringLiteral("clan_free_red")), Qt::LeftButton);
        // Picking only enables and relabels the button; nothing is claimed until it is clicked.
        QTRY_VERIFY(panel->claimButton() && panel->claimButton()->isEnabled());
        testsupport::saveLive(QStringLiteral("server-settings-clan-free"), panel);
        QCOMPARE(panel->claimButton()->text(),
                 i18n::trArgs(QStringLiteral("banner_voucher_claim"), {{QStringLiteral("name"), clanBannerName("red")}}));
        panel->claimButton()->click();
        QTRY_VERIFY(!panel->busy() && panel->chip(QStringLiteral("clan_owned_red")));
        QVERIFY(!panel->claimButton()); // the free section is gone
        // With the claim spent, the single colours not chosen are for sale in the shop, while
        // "red" has moved to the owned ones.
        QVERIFY(panel->chip(QStringLiteral("clan_shop_blue")));
        QVERIFY(!panel->chip(QStringLiteral("clan_shop_red")));

        // Flying and taking down.
        QTest::mouseClick(panel->chip(QStringLiteral("clan_owned_red")), Qt::LeftButton);
        QTRY_VERIFY(!panel->busy() && panel->state()->active);
        QCOMPARE(panel->chip(QStringLiteral("clan_owned_red"))->caption(), i18n::tr(QStringLiteral("clan_banner_flying")));
        QCOMPARE(recordOf(w).clanBannerId(), std::optional<QString>(QStringLiteral("red")));
        // Her own profile is read again after the change, and she wears it.
        QTRY_COMPARE(w.session().cosmetics().bannerOf(w.adaId), std::optional<QString>(QStringLiteral("red")));
        QTest::mouseClick(panel->chip(QStringLiteral("clan_owned_red")), Qt::LeftButton);
        QTRY_VERIFY(!panel->busy() && !panel->state()->active);
        // The empty tail reads the server record, where no banner is a null id.
        QVERIFY(centralGet(w, QString())["clan_banner_id"].is_null());
        QTRY_VERIFY(!w.session().cosmetics().bannerOf(w.adaId));

        // Too dear: said before asking, nothing sent.
        QTest::mouseClick(panel->chip(QStringLiteral("clan_shop_aurora")), Qt::LeftButton);
        QTRY_COMPARE(o.host.toasts(), QStringList{i18n::trArgs(QStringLiteral("clan_banner_wallet_short"),
                                                               {{QStringLiteral("balance"), QStringLiteral("300")}})});
        // The toast above has already appeared, so the tap has been handled by now; the 200 ms
        // only give a wrongly opened dialog time to show up.
        QVERIFY(!waitForDialog(&o.host.host, QStringLiteral("clan_banner_buy_dialog"), 200));

        // Cancelled, then bought.
        QTest::mouseClick(panel->chip(QStringLiteral("clan_shop_stars")), Qt::LeftButton);
        QVERIFY(answer(&o.host.host, QStringLiteral("clan_banner_buy_dialog"), QStringLiteral("clan_banner_cancel")));
        // Asked of the service and not of the panel: still 300, so cancelling bought nothing, and
        // neither did the earlier claim cost anything.
        QCOMPARE(centralGet(w, QStringLiteral("/banners"))["balance"], Json(300));
        QTest::mouseClick(panel->chip(QStringLiteral("clan_shop_stars")), Qt::LeftButton);
        // Waited for separately only to take its picture; `answer` below finds the same dialog by
        // name and confirms it.
        QDialog *asking = waitForDialog(&o.host.host, QStringLiteral("clan_banner_buy_dialog"));
        QVERIFY(asking);
        testsupport::saveLive(QStringLiteral("server-settings-clan-buy"), asking);
        QVERIFY(answer(&o.host.host, QStringLiteral("clan_banner_buy_dialog"), QStringLiteral("clan_banner_confirm")));
        QTRY_VERIFY(!panel->busy() && panel->chip(QStringLiteral("clan_owned_stars")));
        // 300 less the 200 for "stars".
        QCOMPARE(panel->balanceText()->text(), QStringLiteral("100"));
        // Compares the whole list, so the earlier message about the short wallet must no longer be
        // in it.
        QTRY_COMPARE(o.host.toasts(), QStringList{i18n::trArgs(QStringLiteral("clan_banner_bought"),
                                                               {{QStringLiteral("name"), clanBannerName("stars")}})});

        // The wallet emptied elsewhere: the service's 402 reloads and says what is left.
        w.svc.service->setClanTreasury(w.serverId, 20, {});
        QTest::mouseClick(panel->chip(QStringLiteral("clan_shop_blue")), Qt::LeftButton);
        QVERIFY(answer(&o.host.host, QStringLiteral("clan_banner_buy_dialog"), QStringLiteral("clan_banner_confirm")));
        QTRY_COMPARE(o.host.toasts(), QStringList{i18n::trArgs(QStringLiteral("clan_banner_wallet_short"),
                                                               {{QStringLiteral("balance"), QStringLiteral("20")}})});
        // The 20 can only come from the reload after the refusal, as the panel held 100 when it
        // sent the purchase.
        QCOMPARE(panel->balanceText()->text(), QStringLiteral("20"));
        QVERIFY(!panel->chip(QStringLiteral("clan_owned_blue")));

        // Bought elsewhere meanwhile: the service's 409 reloads the state, which now owns it, and
        // says nothing.
        w.svc.service->setClanTreasury(w.serverId, 1000, {});
        // The panel still shows 20, too little to even ask about "royal". Flying an owned banner
        // costs nothing and brings back a fresh state with the new balance.
        QTest::mouseClick(panel->chip(QStringLiteral("clan_owned_stars")), Qt::LeftButton); // the answer says 1000
        QTRY_VERIFY(!panel->busy() && panel->balanceText()->text() == QLatin1String("1000"));
        const QStringList before = o.host.toasts();
        // Bought past the panel, which therefore keeps "royal" in its shop and 1000 as its balance
        // until the next answer.
        QCOMPARE(svctest::request("POST", w.svc.base() + QStringLiteral("/servers/") + w.serverId + "/banners/buy",
                                  Json{{"banner_id", "royal"}, {"request_id", "elsewhere"}}, w.ada.access)
                     .status,
                 200);
        QTest::mouseClick(panel->chip(QStringLiteral("clan_shop_royal")), Qt::LeftButton);
        QVERIFY(answer(&o.host.host, QStringLiteral("clan_banner_buy_dialog"), QStringLiteral("clan_banner_confirm")));
        QTRY_VERIFY(!panel->busy() && panel->chip(QStringLiteral("clan_owned_royal")));
        // 1000 less 500, taken once: the second, refused purchase was not charged.
        QCOMPARE(panel->balanceText()->text(), QStringLiteral("500"));
        QVERIFY(!panel->chip(QStringLiteral("clan_shop_royal")));
        // The last message may have expired during the wait or may still be showing. Both are
        // fine; only a new one would be wrong.
        QVERIFY(o.host.toasts().isEmpty() || o.host.toasts() == before);
    }

    // The clan section in both palettes: a tag, a flying banner, one style won.
    void pictures()
    {
        World w;
        // After "stars" takes 200, the picture shows a balance of 550.
        w.svc.service->setClanTreasury(w.serverId, 750, {QStringLiteral("roman")});
        QCOMPARE(svctest::request("PATCH", w.svc.base() + QStringLiteral("/servers/") + w.serverId,
                                  Json{{"clan_tag", "TEA"}}, w.ada.access)
                     .status,
                 200);
        const auto central = [&](const QByteArray &verb, const QString &tail, const Json &body) {
            return svctest::request(verb, w.svc.base() + QStringLiteral("/servers/") + w.serverId + tail, body,
                                    w.ada.access)
                .status;
        };
        // Two banners are owned and one of them flies, so the picture shows an owned chip in each
        // state.
        QCOMPARE(central("POST", "/banners/free", Json{{"banner_id", "teal"}}), 200);
        QCOMPARE(central("POST", "/banners/buy", Json{{"banner_id", "stars"}, {"request_id", "p1"}}), 200);
        QCOMPARE(central("PUT", "/banner", Json{{"banner_id", "stars"}}), 200);
        QCOMPARE(central("PUT", "/fortress-style", Json{{"style", "roman"}}), 200);
        OwnerTab o(w);
        // The two panels load separately, and the picture must wait for both or it would catch one
        // still loading.
        QTRY_VERIFY(o.tab->clanBannerPanel()->state() && o.tab->clanFortressPanel()->state());
        o.host.host.resize(720, 1400);
        QWidget *section = o.tab->findChild<QWidget *>(QStringLiteral("server_clan_panels"));
        QVERIFY(section);
        // Lets the layout settle after the resize; otherwise the picture could be taken at the old
        // size.
        QApplication::processEvents();
        testsupport::saveLive(QStringLiteral("server-settings-clan-panels"), section);
    }

    // What the owner sees when things go wrong: a refused tag under the field, and panels whose
    // load failed offering to try again; then a viewer the state does not name as owner.
    void picturesOfFailures()
    {
        World w;
        const Json other =
            svctest::request("POST", w.svc.base() + QStringLiteral("/servers"), Json{{"name", "Other"}}, w.ada.access)
                .body["server"];
        QCOMPARE(svctest::request("PATCH", w.svc.base() + QStringLiteral("/servers/") + *json::text(other["id"]),
                                  Json{{"clan_tag", "OLD"}}, w.ada.access)
                     .status,
                 200);
        Host host(w);
        auto *column = new QVBoxLayout;
        host.layout->addLayout(column);
        auto *tag = new ClanTagField(w.session(), w.serverId, std::nullopt, {});
        // A server id the service doesn't know makes both panels fail to load, while the tag field
        // above keeps the real id so that its own refusal can be shown. They are built by hand
        // because the tab would give all three the same server.
        auto *banner = new ClanBannerPanel(w.session(), host.host, QStringLiteral("missing"), {});
        auto *fortress = new ClanFortressPanel(w.session(), host.host, QStringLiteral("missing"));
        column->addWidget(tag);
        column->addWidget(banner);
        column->addWidget(fortress);
        column->addStretch(1);
        host.host.resize(720, 520);
        host.host.show();
        QTest::keyClicks(tag->field(), QStringLiteral("old"));
        QTRY_VERIFY(!tag->errorText()->isHidden());
        // The retry buttons exist only once a load has failed, so waiting for them also waits for
        // both failures.
        QTRY_VERIFY(banner->retryButton() && fortress->retryButton());
        QCOMPARE(banner->retryButton()->text(), i18n::tr(QStringLiteral("retry")));
        testsupport::saveLive(QStringLiteral("server-settings-clan-failed"), &host.host);
    }

    // A member whom the answers do not name as owner sees the banner flying, the owned banners
    // and every style, and can change none of them; nothing to claim or buy is offered.
    void aMemberSeesButCannotChange()
    {
        World w;
        w.svc.service->setClanTreasury(w.serverId, 900, {QStringLiteral("gothic")});
        const auto central = [&](const QByteArray &verb, const QString &tail, const Json &body) {
            return svctest::request(verb, w.svc.base() + QStringLiteral("/servers/") + w.serverId + tail, body,
                                    w.ada.access)
                .status;
        };
        // Everything is set up with Ada's token while she acts as owner, so that Pat later finds a
        // banner flying and a style in use.
        QCOMPARE(central("POST", "/banners/free", Json{{"banner_id", "teal"}}), 200);
        QCOMPARE(central("PUT", "/banner", Json{{"banner_id", "teal"}}), 200);
        QCOMPARE(central("PUT", "/fortress-style", Json{{"style", "gothic"}}), 200);
        const svctest::Account pat = w.svc.signUp(QStringLiteral("pat"));
        const Json invite = w.community("POST", QStringLiteral("/invites"), Json::object()).body;
        svctest::request("POST", w.apiUrl + QStringLiteral("/members/join"), Json{{"code", invite["code"]}},
                         pat.access);
        // The session changes before the panels are made, so they load their state as Pat.
        w.svc.useSession(pat);
        Host host(w);
        auto *column = new QVBoxLayout;
        host.layout->addLayout(column);
        auto *banner = new ClanBannerPanel(w.session(), host.host, w.serverId, {});
        auto *fortress = new ClanFortressPanel(w.session(), host.host, w.serverId);
        column->addWidget(banner);
        column->addWidget(fortress);
        column->addStretch(1);
        host.host.resize(720, 700);
        host.host.show();
        QTRY_VERIFY(banner->state() && fortress->state());
        QVERIFY(!banner->state()->isOwner && !fortress->state()->isOwner);
        // One chip in all, the owned "teal": the free and shop sections are left out, even though
        // the clan has 900 to spend.
        QCOMPARE(banner->chips().size(), 1);
        ClanChip *flying = banner->chip(QStringLiteral("clan_owned_teal"));
        QVERIFY(flying && flying->selected() && !flying->tappable());
        QVERIFY(!banner->claimButton());
        QCOMPARE(fortress->chips().size(), 6);
        // This covers "gothic", which is won, and the plain look too: what locks them here is the
        // viewer, not the clan's winnings.
        for (ClanChip *c : fortress->chips())
            QVERIFY(!c->tappable());
        QVERIFY(fortress->findChild<ClanChip *>(QStringLiteral("clan_fortress_gothic"))->selected());
        testsupport::saveLive(QStringLiteral("server-settings-clan-member"), &host.host);
    }
};

// The class has Q_OBJECT but lives in a .cpp file, so the moc output has to be included below it
// or its meta-object code would be missing at link time.
VEBRIN_TEST(TestClanPanels)
#include "clan_panels_test.moc"
