/*
 * Gives tests a base class that starts the service, opens a preview window and watches where it
 * leads. Control runs from startService() through open() to the waiting methods, which poll the
 * navigator's current screen, and ends in stopService(). Requests sent straight to the service set
 * up servers and invites and check membership, independently of the screens.
 */
#pragma once
// The join preview through the program's real screens on the local service: a window whose
// navigator holds the preview, the gates the preview leaves to, and the service's record of who
// is in which server.
#include <QApplication>
#include <QLineEdit>

#include <memory>

#include "app/root/auth_gate.h"
#include "app/root/mode_roots.h"
#include "app/root/session_root.h"
#include "await.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/services/env.h"
#include "features/home/home_screen.h"
#include "features/servers/join_preview_screen.h"
#include "features/shell/shell_hooks.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/navigation/navigator.h"
#include "localsvc/localsvc_fixture.h"
#include "test_context.h"
#include "ui_input.h"

namespace testsupport {

class JoinPreviewDriver
{
protected:
    // Declared before `nav` so that it is destroyed after it: the window's screens use the app
    // context that the fixture's session holds.
    std::unique_ptr<svctest::ServiceFixture> fx;
    std::unique_ptr<Navigator> nav;

    struct Made
    {
        QString id;
        QString apiUrl;
    };

    // On false, `fx` is still set, so stopService() may be called after a failed start too.
    [[nodiscard]] bool startService()
    {
        fx = std::make_unique<svctest::ServiceFixture>();
        if (!fx->started)
            return false;
        // The address is put in place before the API clients are set up, so that they talk to the
        // local service.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx->base()}});
        await(ApiConfig::initApiClients(fx->session.app()));
        installModeRoots(fx->session.app());
        return true;
    }
    // Needs `fx`. The window goes first and the fixture last, because the steps between them still
    // reach the app through it.
    void stopService()
    {
        nav.reset();
        shellHooks(fx->session.app()).modeRoot = nullptr;
        fx->session.app().pendingJoin().clear();
        fx->session.app().pendingJoin().takeJoined();
        EnvFile::unload();
        fx.reset();
    }

    // A window showing the preview of `request` alone.
    JoinPreviewScreen *open(links::JoinPreviewRequest request, QSize size = QSize(520, 900))
    {
        nav = std::make_unique<Navigator>();
        nav->setAttribute(Qt::WA_DontShowOnScreen);
        nav->resize(size);
        // The builder holds its own copy of `request`, so it does not depend on this call's
        // argument. The preview may still be loading on return; loaded() waits for it.
        nav->push({QStringLiteral("join_preview"),
                   [request] { return new JoinPreviewScreen(testsupport::app(), request); }, RouteTransition::none});
        nav->show();
        QApplication::processEvents();
        return preview();
    }
    JoinPreviewScreen *preview() const { return nav ? qobject_cast<JoinPreviewScreen *>(nav->current()) : nullptr; }
    AuthGate *gate() const { return nav ? qobject_cast<AuthGate *>(nav->current()) : nullptr; }
    // Null while another screen, such as a preview, lies on top of the session's navigator, even
    // if the home window is beneath it.
    HomeScreen *home() const
    {
        SessionRoot *root = gate() ? gate()->sessionRoot() : nullptr;
        return root ? qobject_cast<HomeScreen *>(root->navigator()->current()) : nullptr;
    }
    // The preview has its answer (or has gone).
    [[nodiscard]] bool loaded() const
    {
        return svctest::spinUntil([this] { return !preview() || !preview()->isLoading(); });
    }
    // Also true at once when no join has begun, so call it after the click that starts one.
    [[nodiscard]] bool joinSettled() const
    {
        return svctest::spinUntil([this] { return !preview() || !preview()->isJoining(); }, 10000);
    }
    // The preview left: a fresh sign-in gate is the only screen.
    [[nodiscard]] bool left() const
    {
        // A depth of 1 shows that the gate replaced the stack and was not merely pushed over the
        // preview.
        return svctest::spinUntil([this] { return gate() && nav->depth() == 1; }, 10000);
    }
    // The home window that followed shows `serverId`.
    [[nodiscard]] bool homeShows(const QString &serverId) const
    {
        return svctest::spinUntil(
            [&] {
                // The conditional yields a temporary optional, which the const reference keeps
                // alive to the end of the lambda.
                const auto &selected = home() ? home()->controller().state().selectedServer : std::nullopt;
                return selected && selected->id() == serverId;
            },
            10000);
    }

    Made makeServer(const svctest::Account &owner, const QString &name, bool isPublic)
    {
        const svctest::Raw made = svctest::request("POST", fx->base() + QStringLiteral("/servers"),
                                                   Json{{"name", name}, {"api_url", ""}, {"is_public", isPublic}},
                                                   owner.access);
        // Any other status gives a Made with empty strings, so callers can test `id`.
        if (made.status != 201)
            return {};
        return {json::text(made.body["server"]["id"]).value_or(QString()),
                json::text(made.body["server"]["api_url"]).value_or(QString())};
    }
    // Goes to the server's own `apiUrl`, not the service's base; an answer without a code gives an
    // empty string.
    QString inviteOf(const svctest::Account &owner, const Made &server)
    {
        const svctest::Raw invite =
            svctest::request("POST", server.apiUrl + QStringLiteral("/invites"), Json::object(), owner.access);
        return json::text(invite.body.value("code", Json())).value_or(QString());
    }
    bool setSlug(const svctest::Account &owner, const Made &server, const QString &slug)
    {
        return svctest::request("PATCH", fx->base() + QStringLiteral("/servers/") + server.id, Json{{"slug", slug}},
                                owner.access)
                   .status == 200;
    }
    // The token decides whose list is read. Entries without a server or an id are skipped, and an
    // answer without a list counts as not a member.
    bool memberOf(const QString &access, const QString &serverId) const
    {
        const svctest::Raw list =
            svctest::request("GET", fx->base() + QStringLiteral("/me/servers"), std::nullopt, access);
        for (const Json &item : list.body.value("servers", Json::array())) {
            const Json *server = json::member(item, "server");
            const Json *id = server ? json::member(*server, "id") : nullptr;
            if (id && json::text(*id).value_or(QString()) == serverId)
                return true;
        }
        return false;
    }
    // Types into the code field as a person does.
    void typeCode(const QString &text)
    {
        QLineEdit *field = preview()->codeField();
        field->setFocus();
        // With everything selected, the first key replaces the old code: typing XY over AB12
        // leaves XY, not AB12XY. Key events also pass through the field's own input handling,
        // which setText() would bypass in part.
        field->selectAll();
        QTest::keyClicks(field, text);
    }
};

} // namespace testsupport
