/*
 * Sets up a running service, a signed-in owner and a page inside a toast host, so that a test can
 * work a settings page and then ask the service what was stored. A World comes first and must
 * outlive the Host, whose page context is made from the World's session and scope. Pictures and
 * the file chooser are replaced within the program, while the requests still go to the local
 * service. The helpers at the end wait for dialogs by running the event loop, so they belong in
 * the test's own thread.
 */
#pragma once
// What the picture pages' tests share: a community server of Ada's on the local service with
// Ada signed in, a settings page host with its toasts, pictures that load at once, and a
// picture chooser that answers what the test gives.
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/api/api_config.h"
#include "core/context/ui_services.h"
#include "core/server_settings/server_scope.h"
#include "core/services/env.h"
#include "features/server_settings/tab_page.h"
#include "features/shell/shell_hooks.h"
#include "kit/controls/dropzone/dropped_file.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "localsvc/localsvc_fixture.h"

namespace pictures_test {

// A PNG made in memory, with its top left quarter in a second colour; a crop or a shift therefore
// shows in the result, which a plain fill would hide.
inline QByteArray png(int w, int h, QColor colour = QColor(0x3b, 0x82, 0xf6))
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, w / 2, h / 2), QColor(0xf5, 0x9e, 0x0b));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every address loads as the same picture, at once.
class InstantImages : public RemoteImages
{
public:
    explicit InstantImages(QImage image) : m_image(std::move(image)) {}
    // The picture is delivered from the event loop, not from inside this call, so callers see the
    // order they would with a real download. If the owner is gone by then, or was null, `done` is
    // not called.
    void fetch(const QUrl &url, QObject *owner, std::function<void(const QImage &)> done) override
    {
        fetched << url.toString();
        QPointer<QObject> alive(owner);
        // The lambda holds its own copy of the image, so it does not depend on this object still
        // being there when it runs.
        QMetaObject::invokeMethod(
            qApp, [alive, done, image = m_image] { if (alive) done(image); }, Qt::QueuedConnection);
    }
    QByteArray animation(const QUrl &) const override { return {}; }
    // Addresses in the order they were asked for, repeats included.
    QStringList fetched;

private:
    QImage m_image;
};

struct World
{
    // The steps build on one another: the service's address is set before the API clients start,
    // and Ada's token is needed to create the server.
    World()
    {
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), svc.base()}});
        testsupport::await(ApiConfig::initApiClients(svc.session.app()));
        ada = svc.signUp(QStringLiteral("ada"));
        const svctest::Raw created = svctest::request("POST", svc.base() + QStringLiteral("/servers"),
                                                      Json{{"name", "Tea House"}, {"api_url", ""}}, ada.access);
        // A reply without these fields leaves the strings empty instead of reading an empty
        // optional, so a failed creation shows up in the later requests.
        apiUrl = json::text(created.body["server"]["api_url"]).value_or(QString());
        serverId = json::text(created.body["server"]["id"]).value_or(QString());
        adaId = svc.userId(ada);
        svc.useSession(ada);
        images = std::make_shared<InstantImages>(QImage::fromData(png(800, 400)));
        svc.session.app().ui().setImages(images);
    }
    // The body runs while `svc` still exists, so the pictures and the chooser can be taken back
    // out of its app before that is destroyed.
    ~World()
    {
        svc.session.app().ui().setImages(nullptr);
        shellHooks(svc.session.app()).pictureFilePicker = {};
        EnvFile::unload();
    }
    SessionContext &session() { return svc.session.session(); }
    server_settings::ServerScope &scope()
    {
        return session().serverScopes().scopeFor(CommunityTarget::atUrl(apiUrl, serverId), adaId);
    }
    svctest::Raw community(const QByteArray &verb, const QString &path, const std::optional<Json> &body = std::nullopt)
    {
        return svctest::request(verb, apiUrl + path, body, ada.access);
    }
    Json settings() { return community("GET", QStringLiteral("/settings")).body; }
    // The picture chooser answers `file` (none: the user cancels).
    void pickerGives(std::optional<DroppedFile> file)
    {
        // The answer is captured by value, so the chooser gives the same one each time until this
        // is called again.
        shellHooks(svc.session.app()).pictureFilePicker =
            [file](QWidget *) -> QCoro::Task<std::optional<DroppedFile>> { co_return file; };
    }

    svctest::ServiceFixture svc;
    svctest::Account ada;
    QString apiUrl, serverId, adaId;
    std::shared_ptr<InstantImages> images;
};

// A dialog's page host: the page fills a slot inside the toast host.
struct Host
{
    // Members are initialised in the order they are declared, and each needs the one before: the
    // toast host wraps `slot`, and the context refers to the host. Moving the fields would break
    // this.
    explicit Host(World &world) : slot(new QWidget), host(slot, false), ctx{world.session(), world.scope(), host}
    {
        layout = new QVBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        host.resize(720, 820);
    }
    // The page is built from `ctx` as it stands, so fields such as `server` have to be set before
    // this call.
    template <typename Page> Page *open()
    {
        auto *page = new Page(ctx, slot);
        layout->addWidget(page);
        host.show();
        return page;
    }
    // Holds at most one text, that of the toast now on show; the list is empty when there is none.
    QStringList toasts()
    {
        QStringList seen;
        if (ToastMessenger *m = ToastMessenger::of(&host))
            if (m->current())
                seen << m->current()->text();
        return seen;
    }
    QWidget *slot;
    DialogToastHost host;
    server_settings::TabPageContext ctx;
    QVBoxLayout *layout;
};

// The visible dialog of that type under `parent`, once it shows.
template <typename D = QDialog> D *waitForDialog(QWidget *parent, const QString &name = {}, int timeoutMs = 5000)
{
    D *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            // The loop does not stop at the first hit, so with several visible matches the last
            // one found is returned. On a timeout the result is null, which callers have to check.
            for (D *d : parent->findChildren<D *>(name))
                if (d->isVisible())
                    found = d;
            return found != nullptr;
        },
        timeoutMs);
    return found;
}

// False when the dialog does not show, has no such button or is still visible 2 s after the click,
// so a true also means that it closed.
inline bool answer(QWidget *parent, const QString &dialogName, const QString &button)
{
    QDialog *dialog = waitForDialog(parent, dialogName);
    if (!dialog)
        return false;
    auto *b = dialog->findChild<QPushButton *>(button);
    if (!b)
        return false;
    b->click();
    return QTest::qWaitFor([&] { return !dialog->isVisible(); }, 2000);
}

} // namespace pictures_test
