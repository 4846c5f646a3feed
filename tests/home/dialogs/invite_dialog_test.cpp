// The invite dialog clicked through: each share target's launch, toasts and mark, the QR code read
// back by a barcode reader, the link, code and preview rows, and the greet switch against a
// scripted server (a failed save reverts, no flip while a save runs, no channel sends nothing).
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include "await.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "features/home/invite_dialog.h"
#include "features/home/invite_qr.h"
#include "peer_session.h"
#include "qr_decode.h"
#include "screens.h"
#include "test_peer.h"
#include "test_registry.h"
#include "ui_input.h"

using testpeer::Reply;
using testsupport::await;
using testsupport::click;

namespace {

// Carries the same code as privateBody, so a copied link and a copied code can be told apart
// although both contain "AbCd1234".
const QString kLink = QStringLiteral("https://app.vebrin.chat/j/tea?code=AbCd1234");

// The starting point of the tests: a private server with four members, seen by someone who may
// manage it. Tests change their own copy where they need another case.
home::invite::InviteBody privateBody()
{
    home::invite::InviteBody body;
    body.link = kLink;
    body.code = QStringLiteral("AbCd1234");
    body.serverName = QStringLiteral("Tea Room");
    body.serverId = QStringLiteral("s1");
    body.inviterName = QStringLiteral("Ada");
    body.memberCount = 4;
    body.canManage = true;
    return body;
}

} // namespace

// Runs the real dialog against a scripted peer. Its hooks write to the fields below instead of
// reaching the desktop, and each test reads those fields, the clipboard and the peer's requests to
// judge the result.
class TestInviteDialog : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    QStringList toasts;
    QList<QUrl> launched;
    // What the launch hook reports back; false plays a desktop that can't open the address.
    bool launchWorks = true;
    // The answer of the firstTextChannel hook. Empty means the app knows no text channel to greet
    // in.
    std::optional<QString> firstChannel;
    std::unique_ptr<QWidget> host;

    CommunityTarget server() const { return CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1")); }
    // The hooks read the fields when they are called, not when the dialog is made, so a test can
    // still change launchWorks or firstChannel afterwards. The host owns the dialog and deletes it
    // in cleanup, unless the test deletes it earlier.
    InviteDialog *make(home::invite::InviteBody body = privateBody())
    {
        InviteDialog::Hooks hooks;
        hooks.toast = [this](const QString &t) { toasts << t; };
        hooks.launch = [this](const QUrl &url) {
            launched << url;
            return launchWorks;
        };
        hooks.firstTextChannel = [this] { return firstChannel; };
        auto *dialog = new InviteDialog(fx->session(), server(), std::move(body), std::move(hooks), host.get());
        dialog->setAttribute(Qt::WA_DontShowOnScreen);
        dialog->show();
        return dialog;
    }
    // The bodies of the settings saves in the order the peer received them, as raw text, so a
    // comparison also catches an extra field or a repeated save.
    QStringList patches() const
    {
        QStringList out;
        for (const auto &r : peer->requests())
            if (r.method == "PATCH" && r.path == QLatin1String("/settings"))
                out << QString::fromUtf8(r.body);
        return out;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(startPeerSession());
        // The token is good for an hour, far longer than a test takes, so no expiry gets in the
        // way of the scripted requests.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl()));
        host = std::make_unique<QWidget>();
        toasts.clear();
        launched.clear();
        launchWorks = true;
        firstChannel.reset();
        // The clipboard is shared by the whole process. Text left by an earlier row could
        // otherwise pass for a copy made by this one.
        QApplication::clipboard()->clear();
    }
    void cleanup()
    {
        // Deletes the dialogs still open while the session they refer to exists.
        host.reset();
        stopPeerSession();
    }

    // In the rows named "fails" the launch is tried and refused; the link is then copied instead,
    // and the tile is still marked as sent.
    void shareTargets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("works");
        QTest::addColumn<QString>("launchedPrefix"); // empty: nothing launched
        QTest::addColumn<QStringList>("expectToasts");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("mark");
        // The bare link is what the fallbacks and Discord copy. The "more" target copies this
        // whole sentence, although its toast speaks of a link as well.
        const QString message = QStringLiteral("Join me on Vebrin: ") + kLink;
        QTest::newRow("whatsapp") << "whatsapp" << true << "https://wa.me/?text=Join"
                                  << QStringList{"Shared to WhatsApp"} << ""
                                  << "Sent";
        QTest::newRow("whatsapp fails") << "whatsapp" << false << "https://wa.me/?text=Join"
                                        << QStringList{"Link copied"} << kLink << "Sent";
        QTest::newRow("messages") << "messages" << true << "sms:?body=Join" << QStringList{"Shared to Messages"} << ""
                                  << "Sent";
        QTest::newRow("messages fails") << "messages" << false << "sms:?body=Join" << QStringList{"Link copied"}
                                        << kLink << "Sent";
        QTest::newRow("email") << "email" << true << "mailto:?subject=Bring%20your%20crew%20in&body=Join"
                               << QStringList{"Shared to Email"} << ""
                               << "Sent";
        QTest::newRow("discord") << "discord" << true << "" << QStringList{"Link copied. Paste it in Discord"} << kLink
                                 << "Sent";
        QTest::newRow("qr") << "qr" << true << "" << QStringList{"QR code ready. Point a phone at it"} << ""
                            << "Shown";
        QTest::newRow("more") << "more" << true << "" << QStringList{"Link copied"} << message << "Sent";
    }
    void shareTargets()
    {
        QFETCH(QString, target);
        QFETCH(bool, works);
        QFETCH(QString, launchedPrefix);
        QFETCH(QStringList, expectToasts);
        QFETCH(QString, clipboard);
        QFETCH(QString, mark);
        launchWorks = works;
        InviteDialog *dialog = make();
        click(dialog->targetTile(target));
        // The launch may finish after the click returns. The recorded target is waited for first,
        // and the toasts, clipboard and mark are read after it.
        QTRY_COMPARE(dialog->lastTarget().value_or(QString()), target);
        QCOMPARE(toasts, expectToasts);
        if (launchedPrefix.isEmpty()) {
            QVERIFY(launched.isEmpty());
        } else {
            // A refused launch counts too: it is tried once and not repeated.
            QCOMPARE(launched.size(), 1);
            // The default text form of a URL turns %20 back into a space, so the expected
            // "Bring%20your%20crew" would not match without full encoding.
            QVERIFY2(launched.first().toString(QUrl::FullyEncoded).startsWith(launchedPrefix),
                     qPrintable(launched.first().toString(QUrl::FullyEncoded)));
        }
        QCOMPARE(QApplication::clipboard()->text(), clipboard);
        // The mark takes the place of the tile's label, which is why the loop below expects the
        // other tiles to show their translated labels.
        QCOMPARE(dialog->targetTile(target)->text(), mark);
        // Only the last tile used is marked.
        for (const auto &t : home::invite::shareTargets())
            if (t.id != target)
                QCOMPARE(dialog->targetTile(t.id)->text(), i18n::tr(t.labelKey));
        if (target == QLatin1String("qr")) {
            auto *qr = dialog->findChild<InviteQrDialog *>();
            QVERIFY(qr);
            // Decoding the picture proves that a phone would get the link itself, without the
            // message around it.
            QCOMPARE(testsupport::decodeQr(qr->code()), kLink);
            testsupport::saveScreens(QStringLiteral("invite-qr"), [] { return new InviteQrDialog(kLink); });
        }
    }

    void qrCodeReadsBackAtItsSize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("join link") << kLink;
        QTest::newRow("vanity link") << QStringLiteral("https://tea.vebrin.chat/AbCd1234");
        QTest::newRow("encoded slug") << QStringLiteral("https://app.vebrin.chat/j/caf%C3%A9?code=Zz_9");
        // 26 characters of address and 300 of slug make 326, which needs a much denser code than
        // the other rows in the same picture size.
        QTest::newRow("long") << QStringLiteral("https://app.vebrin.chat/j/") + QString(300, QLatin1Char('a'));
    }
    void qrCodeReadsBackAtItsSize()
    {
        QFETCH(QString, text);
        const QImage code = invite_qr::render(text);
        // The picture has a fixed size whatever the length of the text, so longer links get
        // smaller modules and not a larger image.
        QCOMPARE(code.size(), QSize(invite_qr::kSize, invite_qr::kSize));
        // White quiet zone around the code, whatever the theme.
        QCOMPARE(code.pixelColor(2, 2), QColor(Qt::white));
        // The mirror of the first point: pixel indices end at kSize - 1, so kSize - 3 is as far
        // from the right and bottom edges as 2 is from the left and top.
        QCOMPARE(code.pixelColor(invite_qr::kSize - 3, invite_qr::kSize - 3), QColor(Qt::white));
        QCOMPARE(testsupport::decodeQr(code), text);
    }

    void rowsOfTheBody()
    {
        home::invite::InviteBody body = privateBody();
        body.link = QStringLiteral("https://tea.vebrin.chat/AbCd1234");
        body.otherLink = kLink;
        InviteDialog *dialog = make(body);
        const QStringList texts = dialog->shownTexts();
        QVERIFY(texts.contains(QStringLiteral("Invite people")));
        QVERIFY(texts.contains(QStringLiteral("tea.vebrin.chat/AbCd1234")));
        QVERIFY(texts.contains(QStringLiteral("app.vebrin.chat/j/tea?code=AbCd1234")));
        QVERIFY(texts.contains(QStringLiteral("AbCd1234")));
        // The preview starts folded. isVisibleTo asks about the card's own state relative to the
        // dialog and so doesn't depend on the host being shown.
        QVERIFY(!dialog->previewCard()->isVisibleTo(dialog));
        click(dialog->previewToggle());
        QVERIFY(dialog->previewCard()->isVisibleTo(dialog));
        // privateBody names no channel, so "#general" is what the preview falls back to.
        QCOMPARE(dialog->previewCard()->findChild<QLabel *>(QStringLiteral("preview_line"))->text(),
                 QStringLiteral("Ada invited you · #general"));
        click(dialog->copyButton());
        QCOMPARE(QApplication::clipboard()->text(), body.link);
        QVERIFY(dialog->copyButton()->text().endsWith(QStringLiteral("Copied")));
        click(dialog->otherCopyButton());
        QCOMPARE(QApplication::clipboard()->text(), kLink);
        QCOMPARE(toasts, (QStringList{"Link copied", "Link copied"}));
        testsupport::saveScreens(
            QStringLiteral("invite-dialog"),
            [this, body] {
                // Empty hooks keep the picture's dialog from writing into this test's toasts.
                InviteDialog::Hooks hooks;
                auto *d = new InviteDialog(fx->session(), server(), body, hooks);
                d->findChild<QPushButton *>(QStringLiteral("invite_preview_toggle"))->click();
                return d;
            },
            QSize(InviteDialog::kMaxWidth, 640));

        // A public server has no code row; a lone member gets the crew texts.
        home::invite::InviteBody lone = privateBody();
        lone.isPublicEffective = true;
        lone.memberCount = 1;
        lone.canManage = false;
        InviteDialog *second = make(lone);
        const QStringList loneTexts = second->shownTexts();
        // contains() compares whole entries, so the link row, which has the code inside a longer
        // text, doesn't count as a code row.
        QVERIFY(!loneTexts.contains(QStringLiteral("AbCd1234")));
        QVERIFY(loneTexts.contains(QStringLiteral("Bring your crew in")));
        // Someone who can't manage the server gets no switch at all, so the pointer is null and
        // not a disabled control.
        QVERIFY(!second->notifySwitch());
        click(second->doneButton());
        QVERIFY(!second->isVisible());
    }

    // A server without a link to share (no slug, no web address) shows its code in the link row and
    // every copy puts the code on the clipboard, never an empty text.
    void withoutALinkTheCodeIsShared_data()
    {
        QTest::addColumn<bool>("isPublic");
        QTest::newRow("private") << false;
        QTest::newRow("public") << true;
    }
    void withoutALinkTheCodeIsShared()
    {
        QFETCH(bool, isPublic);
        home::invite::InviteBody body = privateBody();
        body.link.clear();
        body.isPublicEffective = isPublic;
        InviteDialog *dialog = make(body);
        // Exactly one entry in both rows: a private server must not repeat the code in a second
        // row, and a public one, which normally hides it, must still show it in place of the link.
        QCOMPARE(dialog->shownTexts().count(QStringLiteral("AbCd1234")), 1);
        QApplication::clipboard()->clear();
        click(dialog->copyButton());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("AbCd1234"));
        // The toast drops the word "Link", since a code was copied.
        QCOMPARE(toasts, QStringList{QStringLiteral("Copied")});
        QCOMPARE(body.message(), i18n::tr(QStringLiteral("invite_default_message")) + QStringLiteral(" AbCd1234"));
    }

    // Opened over a 1024 × 700 window the dialog is as large as what it shows, also with the
    // preview open: no scroll bar, all of it inside the window. Over a low window it scrolls up and
    // down only.
    void sizedToItsContent_data()
    {
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<bool>("canManage");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<int>("hostHeight");
        QTest::newRow("private, manager") << false << true << false << 700;
        QTest::newRow("public, member") << true << false << false << 700;
        QTest::newRow("preview open") << false << true << true << 700;
        QTest::newRow("low window") << false << true << false << 360;
    }
    void sizedToItsContent()
    {
        QFETCH(bool, isPublic);
        QFETCH(bool, canManage);
        QFETCH(bool, preview);
        QFETCH(int, hostHeight);
        host->setAttribute(Qt::WA_DontShowOnScreen);
        // The dialog takes its limits from the window it opens over, so the host gets its size and
        // is shown before the dialog is made.
        host->resize(1024, hostHeight);
        host->show();
        home::invite::InviteBody body = privateBody();
        body.isPublicEffective = isPublic;
        body.canManage = canManage;
        InviteDialog *dialog = make(body);
        if (preview)
            click(dialog->previewToggle());
        // Lets pending layout and resize events run; the sizes measured below would otherwise be
        // those from before the preview opened.
        QApplication::processEvents();
        auto *scroll = dialog->findChild<QScrollArea *>();
        QVERIFY(scroll);
        // 700 is the height at which everything must fit; the 360 row is the one expected to
        // scroll.
        const bool fits = hostHeight >= 700;
        QCOMPARE(scroll->verticalScrollBar()->isVisible(), !fits);
        QVERIFY2(!scroll->horizontalScrollBar()->isVisible(), "a horizontal scroll bar");
        if (fits)
            QVERIFY(scroll->viewport()->height() >= scroll->widget()->height());
        // Checked in the low window too, where the vertical scroll bar takes some of the width and
        // could squeeze the content.
        QVERIFY(scroll->viewport()->width() >= scroll->widget()->minimumSizeHint().width());
        QVERIFY(dialog->height() <= hostHeight);
        // Pictures are saved for the two private rows that fit, one with the preview open and one
        // without, so neither overwrites the other.
        if (fits && !isPublic)
            testsupport::saveLive(preview ? QStringLiteral("invite-dialog-preview") : QStringLiteral("invite-dialog-fitted"),
                                  dialog);
        QVERIFY(scroll->viewport()->width() <= InviteDialog::kMaxWidth);
    }

    // `settings` is what the peer answers on load, `knownChannel` what the hook offers, and
    // `shownAfter` the switch once the save has ended. An empty patch list means the flip must
    // send nothing.
    void greetSwitch_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("saveStatus");
        QTest::addColumn<QString>("knownChannel");
        QTest::addColumn<bool>("shownAfter");
        QTest::addColumn<QStringList>("expectPatches");
        QTest::addColumn<QStringList>("expectToasts");
        QTest::newRow("on, saved") << QByteArray(R"({"welcome_enabled":false})") << 200 << "c9" << true
                                   << QStringList{R"({"welcome_enabled":true,"welcome_channel_id":"c9"})"}
                                   << QStringList{};
        // Here the hook knows no channel, so the loaded one is used, with its spaces trimmed: " c2
        // " is sent as "c2".
        QTest::newRow("on, loaded channel")
            << QByteArray(R"({"welcome_enabled":false,"welcome_channel_id":" c2 "})") << 200 << "" << true
            << QStringList{R"({"welcome_enabled":true,"welcome_channel_id":"c2"})"} << QStringList{};
        QTest::newRow("on, save fails") << QByteArray(R"({"welcome_enabled":false})") << 500 << "c9" << false
                                        << QStringList{R"({"welcome_enabled":true,"welcome_channel_id":"c9"})"}
                                        << QStringList{"Failed to save welcome settings"};
        // Turning the greeting off sends the flag alone, without a channel id.
        QTest::newRow("off, saved") << QByteArray(R"({"welcome_enabled":true,"welcome_channel_id":"c2"})") << 200 << ""
                                    << false << QStringList{R"({"welcome_enabled":false})"} << QStringList{};
        QTest::newRow("off, save fails") << QByteArray(R"({"welcome_enabled":true,"welcome_channel_id":"c2"})") << 500
                                         << "" << true << QStringList{R"({"welcome_enabled":false})"}
                                         << QStringList{"Failed to save welcome settings"};
        // With a channel from neither the settings nor the hook, the switch falls back to off and
        // a toast gives the reason.
        QTest::newRow("no channel") << QByteArray(R"({})") << 200 << "" << false << QStringList{}
                                    << QStringList{i18n::tr(QStringLiteral("welcome_no_channel"))};
        // An answer that isn't JSON still ends the loading and counts as off, so the click turns
        // the greeting on.
        QTest::newRow("settings unreadable")
            << QByteArray(R"(oops)") << 200 << "c9" << true
            << QStringList{R"({"welcome_enabled":true,"welcome_channel_id":"c9"})"} << QStringList{};
    }
    void greetSwitch()
    {
        QFETCH(QByteArray, settings);
        QFETCH(int, saveStatus);
        QFETCH(QString, knownChannel);
        QFETCH(bool, shownAfter);
        QFETCH(QStringList, expectPatches);
        QFETCH(QStringList, expectToasts);
        peer->route("GET", "/settings", Reply::json(200, settings));
        // The gate holds back the answer to the save until the test opens it, which gives a steady
        // moment to look at the switch in the middle of a save.
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("PATCH", "/settings", Reply::json(saveStatus, R"({"ok":true})").heldBy(gate));
        if (!knownChannel.isEmpty())
            firstChannel = knownChannel;
        InviteDialog *dialog = make();
        // Clicking before the settings have arrived would flip a value that isn't known yet.
        QTRY_VERIFY(dialog->welcomeLoaded());
        const bool before = dialog->welcomeEnabled();
        QCOMPARE(dialog->notifySwitch()->isChecked(), before);
        click(dialog->notifySwitch());
        if (!expectPatches.isEmpty()) {
            QVERIFY(peer->waitForRequests("PATCH", "/settings", 1));
            // While the save runs the switch takes no flip: it shows the value being saved.
            QVERIFY(!dialog->notifySwitch()->isEnabled());
            QCOMPARE(dialog->notifySwitch()->isChecked(), !before);
            // A second click during the save must change nothing. If it did get through, a second
            // body would also show up in the comparison of patches below.
            click(dialog->notifySwitch());
            QCOMPARE(dialog->notifySwitch()->isChecked(), !before);
            gate->open();
            QTRY_VERIFY(!dialog->savingWelcome());
        }
        // After a failed save this equals `before`, because the switch goes back; after a
        // successful one it is the opposite.
        QCOMPARE(dialog->notifySwitch()->isChecked(), shownAfter);
        QVERIFY(dialog->notifySwitch()->isEnabled());
        QCOMPARE(patches(), expectPatches);
        QCOMPARE(toasts, expectToasts);
    }

    // Deletes the dialog while its save is still held, then lets the failure arrive. The answer
    // must neither touch the deleted dialog nor raise a toast.
    void closedDialogIgnoresLateAnswers()
    {
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("GET", "/settings", Reply::json(200, R"({"welcome_enabled":false})"));
        // The 500 matters: in an open dialog it brings up the "Failed to save welcome settings"
        // toast, so an empty list at the end means something.
        peer->route("PATCH", "/settings", Reply::json(500, "{}").heldBy(gate));
        firstChannel = QStringLiteral("c9");
        QPointer<InviteDialog> dialog = make();
        QTRY_VERIFY(dialog->welcomeLoaded());
        click(dialog->notifySwitch());
        QVERIFY(peer->waitForRequests("PATCH", "/settings", 1));
        delete dialog.data();
        gate->open();
        // A later request on the same session answers after the held one was let go.
        ServerSettingsPatch again;
        again.welcomeEnabled = false;
        // The same route answers 500 here too, so a failed update is expected. Awaiting it gives
        // the held answer time to be handled before the toasts are checked.
        QVERIFY(!await(fx->session().servers().updateServerSettings(server(), again)));
        QVERIFY(toasts.isEmpty());
    }
};

VEBRIN_TEST(TestInviteDialog)
#include "invite_dialog_test.moc"
