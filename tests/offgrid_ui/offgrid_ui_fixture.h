#pragma once
// The offgrid screens in a window of their own over a fresh application context, against a
// scripted peer playing the self-hosted server (plain or TLS).
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTcpServer>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/forms/form_field.h"
#include "kit/navigation/navigator.h"
#include "kit/theme/appearance_host.h"
#include "app/root/mode_roots.h"
#include "await.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/shell/offgrid_service.h"
#include "features/auth/offgrid/certificate_trust_dialog.h"
#include "screens.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"

namespace ogtest {

inline QByteArray infoJson(const QString &mode = QStringLiteral("invite"), bool claim = false,
                           const QString &name = QStringLiteral("Test Server"))
{
    Json info{{"server_id", "srv-1"}, {"offgrid", true}, {"name", name}, {"registration_mode", mode},
              {"claim_available", claim}, {"member_count", 3}};
    return json::dump(info);
}

// A port on which nothing listens.
inline quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

inline void type(FormField *field, const QString &text)
{
    field->input()->clear();
    if (!text.isEmpty())
        QTest::keyClicks(field->input(), text);
}

inline void click(QAbstractButton *button)
{
    QVERIFY(button);
    QVERIFY(button->isVisible());
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
}

// The visible top-level widget of type T, or nullptr.
template<typename T> T *shownTop()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// A window holding a navigator (as the program's window does), over a fresh context.
struct Env
{
    testsupport::SessionFixture fx;
    testpeer::TestPeer core; // the central service
    testpeer::TestPeer peer; // the self-hosted server
    testpeer::Certificate certificate;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    Navigator *navigator;

    explicit Env(bool tls = false)
    {
        testsupport::screensHost();
        testsupport::app().mode().reset();
        core.listen();
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), core.baseUrl()}});
        testsupport::await(ApiConfig::initApiClients(fx.app()));
        // As the program does: signing in to a server and leaving offgrid mode show the modes' roots.
        installModeRoots(fx.app());
        if (tls) {
            certificate = testpeer::makeSelfSigned();
            peer.listen(certificate);
        }
        else
            peer.listen();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        window->resize(900, 760);
        window->show();
    }
    ~Env()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != window.get() && w->isVisible() && w->parentWidget() == window.get())
                w->close();
        window.reset();
        QApplication::processEvents();
        EnvFile::unload();
        testsupport::app().mode().reset();
    }
    // The address the user types for the peer: "127.0.0.1:PORT" over TLS, the full URL for http.
    QString typed() const
    {
        const QString base = peer.baseUrl();
        return base.startsWith(QLatin1String("https://")) ? base.mid(8) : base;
    }
    void serveInfo(const QByteArray &body = infoJson()) { peer.route("GET", QStringLiteral("/info"), testpeer::Reply::json(200, body)); }
    template<typename T> T *show(T *screen)
    {
        navigator->push({QStringLiteral("screen"), [screen] { return screen; }, RouteTransition::none});
        return screen;
    }
};

} // namespace ogtest
