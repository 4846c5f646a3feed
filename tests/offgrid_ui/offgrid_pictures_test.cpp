// Pictures of every offgrid screen, dialog and card in the dark and the light palette
// (<build>/screens/offgrid-*.png), and the card's summary rules they show.
#include "app/root/least_screens.h"
#include "features/auth/offgrid/certificate_trust_dialog.h"
#include "features/auth/offgrid/connect_server_screen.h"
#include "features/auth/offgrid/offgrid_change_password_screen.h"
#include "features/auth/offgrid/offgrid_connect_panel.h"
#include "features/auth/offgrid/offgrid_server_card.h"
#include "features/auth/offgrid/offgrid_welcome_landing.h"
#include "features/auth/offgrid/server_auth_screens.h"
#include "offgrid_ui_fixture.h"
#include "test_registry.h"

using namespace ogtest;

namespace {
// Needs a body that is valid JSON, as the parse result is dereferenced unchecked. The address is
// passed separately because the body does not contain it, and relative icon paths and the fallback
// title depend on it.
OffgridServerInfo info(const QString &url, const QByteArray &body)
{
    return OffgridServerInfo::fromJson(url, *json::parse(body));
}

// Fixed values, the expiry included, keep the dialog pictures the same from run to run. Only
// pinChanged varies, to match the kind of dialog that is drawn.
RejectedCertificate rejection(bool changed)
{
    RejectedCertificate r;
    r.host = QStringLiteral("10.0.0.5");
    r.port = 8443;
    r.sha256 = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0");
    r.issuer = QStringLiteral("CN=self-hosted test server");
    r.validUntil = QDateTime(QDate(2031, 4, 30), QTime(23, 59, 59));
    r.pinChanged = changed;
    return r;
}

// Takes a factory and not a finished widget, so saveScreens decides when the widget is built.
// Callers that leave out the size, as the two certificate dialogs do, pass an empty QSize. The
// name "login" is saved under "offgrid-login".
void shoot(const QString &name, const std::function<QWidget *()> &make, QSize size = {})
{
    const testsupport::ThemedShots shots = testsupport::saveScreens(QStringLiteral("offgrid-") + name, make, size);
    QVERIFY2(!shots.dark.isNull() && !shots.light.isNull(), qPrintable(name));
    QVERIFY2(shots.dark != shots.light, qPrintable(name)); // each follows the palette
}
} // namespace

class TestOffgridPictures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cardSummary_data()
    {
        // Each row is an address and an /info body, followed by the four texts the card derives
        // from them.
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("subtitle");
        // A path without a leading slash is joined to the server's address with one slash. The
        // initial is the first letter in upper case, also outside ASCII: "éclair" gives "É".
        QTest::newRow("relative icon") << "https://10.0.0.5:8443"
                                       << QByteArray(R"({"server_id":"s","offgrid":true,"name":"éclair","icon_url":"media/icon.png","member_count":12,"registration_mode":"open"})")
                                       << "https://10.0.0.5:8443/media/icon.png" << "éclair" << "É"
                                       << "12 members · Anyone can join";
        QTest::newRow("rooted icon, no name") << "https://10.0.0.5:8443"
                                              << QByteArray(R"({"server_id":"s","offgrid":true,"icon_url":"/media/icon.png","registration_mode":"closed"})")
                                              << "https://10.0.0.5:8443/media/icon.png" << "10.0.0.5" << "1"
                                              << "Not accepting new accounts";
        // An icon with its own scheme and host is kept as it is, even http under an https server.
        // One member takes the singular, and an unknown registration mode such as "weird" reads as
        // invite only.
        QTest::newRow("absolute icon, one member") << "https://chat.example.org"
                                                   << QByteArray("{\"server_id\":\"s\",\"offgrid\":true,\"name\":\"Den\",\"icon_url\":\"http:/"
                                                                 "/cdn.example.org/i.png\",\"member_count\":1,\"registration_mode\":\"weird\"}")
                                                   << "http://cdn.example.org/i.png" << "Den" << "D"
                                                   << "1 member · Invite only";
        // A count of 0 is still shown, unlike a missing one, and a missing registration mode
        // counts as invite only, just like an unknown one.
        QTest::newRow("no icon") << "https://chat.example.org"
                                 << QByteArray(R"({"server_id":"s","offgrid":true,"name":"Den","member_count":0})")
                                 << "" << "Den" << "D" << "0 members · Invite only";
    }
    void cardSummary()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, body);
        QFETCH(QString, icon);
        QFETCH(QString, title);
        QFETCH(QString, initial);
        QFETCH(QString, subtitle);
        const OffgridServerInfo i = info(url, body);
        // iconUrlOf gives no value when the server names no icon; value_or turns that into the
        // empty text the "no icon" row expects.
        QCOMPARE(OffgridServerCard::iconUrlOf(i).value_or(QString()), icon);
        QCOMPARE(OffgridServerCard::initialOf(i), initial);
        QCOMPARE(i.displayName(), title);
        QCOMPARE(OffgridServerCard::subtitleOf(i), subtitle);
    }

    void everyScreenInBothPalettes()
    {
        Env env;
        // Two servers cover the variants: this one is reached over https, takes invited members
        // and has a member count; the one below uses plain http, is closed and sends no count.
        // Both have claim_available set.
        const OffgridServerInfo server =
            info(QStringLiteral("https://10.0.0.5:8443"),
                 R"({"server_id":"s","offgrid":true,"name":"Basement Den","member_count":12,"registration_mode":"invite","claim_available":true})");
        const OffgridServerInfo plain =
            info(QStringLiteral("http://chat.example.org"),
                 R"({"server_id":"s","offgrid":true,"name":"Plain Den","registration_mode":"closed","claim_available":true})");
        AppContext &app = env.fx.app();
        shoot(QStringLiteral("server-card"), [&] { return new OffgridServerCard(app.ui().images(), server); },
              {420, 0});
        // The landing is given empty callbacks, as nothing is clicked while it is drawn.
        shoot(QStringLiteral("welcome-landing"), [] { return new OffgridWelcomeLanding({}, {}); }, {800, 600});
        shoot(QStringLiteral("connect"), [&] { return new ConnectServerScreen(app); }, {460, 420});
        // connectTo runs inside the factory with an address of three blanks, so the picture is of
        // the screen after that attempt and not of a fresh one.
        shoot(QStringLiteral("connect-error"), [&] {
            auto *s = new ConnectServerScreen(app);
            s->connectTo(QStringLiteral("   "));
            return s;
        }, {460, 460});
        shoot(QStringLiteral("connect-panel"), [&] { return new OffgridConnectPanel(app); }, {420, 360});
        shoot(QStringLiteral("login"), [&] { return new ServerLoginScreen(app, server, QString()); }, {460, 620});
        // Same screen as "login" but for the http server, in a picture 40 pixels taller.
        shoot(QStringLiteral("login-plain-http"), [&] { return new ServerLoginScreen(app, plain, QString()); }, {460, 660});
        shoot(QStringLiteral("register"), [&] { return new ServerRegisterScreen(app, server, QStringLiteral("AbC12")); },
              {460, 900});
        // Unlike "register" above, this uses the closed http server with claim_available set and
        // passes an empty string in place of "AbC12".
        shoot(QStringLiteral("register-claim"), [&] { return new ServerRegisterScreen(app, plain, QString()); },
              {460, 900});
        shoot(QStringLiteral("change-password"),
              [&] { return new OffgridChangePasswordScreen(app, CommunityTarget::atUrl(QStringLiteral("https://tea.example")), true); },
              {800, 640});
        // The kind and the rejection have to agree: trust goes with an unchanged pin here, and
        // changed with pinChanged set in the next picture.
        shoot(QStringLiteral("trust-dialog"), [] {
            return new CertificateDialog(CertificateDialog::Kind::trust, rejection(false), true);
        });
        shoot(QStringLiteral("changed-dialog"), [] {
            return new CertificateDialog(CertificateDialog::Kind::changed, rejection(true), false);
        });
    }
};

VEBRIN_TEST(TestOffgridPictures)
#include "offgrid_pictures_test.moc"
