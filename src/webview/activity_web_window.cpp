/*
 * Runs each game page in its own QWidget window with its own web engine profile.
 * registerActivityScheme has to run first; makeActivityWindowHost then gives a WebHost whose open
 * builds a WebWindow and hands it over. Inside, the profile sends scheme requests to AssetHandler
 * and puts requests before OwnOrigin, while LockedPage decides on navigation, new windows and
 * permissions. The program reaches the page through evaluate, which runs scripts in the world
 * where the injected page object lives.
 */
#include "webview/activity_web_window.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QFile>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QWidget>

#include "core/activities/activity_protocol.h"
#include "core/activities/activity_window.h"

Q_LOGGING_CATEGORY(lcActivityWeb, "vebrin.activities.web")

// The pages are resources of the module, compiled in beside this file: pulled in by name.
static void initActivityPages()
{
    // The macro declares a function that lives outside any namespace, so it has to be expanded at
    // global scope, not inside webview.
    Q_INIT_RESOURCE(activities);
}

namespace webview {

namespace {

QByteArray schemeName()
{
    return QByteArray(kActivityScheme);
}

// The folder name becomes the host, and QUrl lower-cases hosts. AssetHandler and OwnOrigin compare
// the host with the name as given, so the folder name has to be lower case.
QUrl indexUrl(const QString &dir)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(kActivityScheme));
    url.setHost(dir);
    url.setPath(QStringLiteral("/index.html"));
    return url;
}

// Serves one game's folder and nothing else: no "..", no other host.
class AssetHandler final : public QWebEngineUrlSchemeHandler
{
public:
    AssetHandler(QString root, QString dir, QObject *parent)
        : QWebEngineUrlSchemeHandler(parent), m_root(std::move(root)), m_dir(std::move(dir))
    {}

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QUrl url = job->requestUrl();
        // Decoded before the checks, so that percent-encoded dots are seen as dots, and the same
        // string then names the file. A query is not part of it.
        const QString path = url.path(QUrl::FullyDecoded);
        if (job->requestMethod() != "GET" || url.host() != m_dir || path.contains(QLatin1String("..")) ||
            !path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        QFile file(m_root + QLatin1Char('/') + m_dir + path);
        if (!file.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        // The reply is read after this call returns, so the data needs a longer life than the file
        // object; as a child of the job the buffer goes away with it.
        auto *buffer = new QBuffer(job);
        buffer->setData(file.readAll());
        buffer->open(QIODevice::ReadOnly);
        const QByteArray mime = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name().toLatin1();
        job->reply(mime, buffer);
    }

private:
    QString m_root;
    QString m_dir;
};

// Only the page's own origin, data: and blob: URLs load.
class OwnOrigin final : public QWebEngineUrlRequestInterceptor
{
public:
    OwnOrigin(QString dir, QStringList media, QObject *parent)
        : QWebEngineUrlRequestInterceptor(parent), m_dir(std::move(dir)), m_media(std::move(media))
    {}
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        const bool own = scheme == QLatin1String(kActivityScheme) && url.host() == m_dir;
        if (!own && scheme != QLatin1String("data") && scheme != QLatin1String("blob") && !allowedMedia(info)) {
            qCInfo(lcActivityWeb).noquote() << "[Activity] refused a request of the page";
            info.block(true);
        }
    }

private:
    // A song or the lobby music of the game's server: a media GET under one of the given prefixes.
    bool allowedMedia(const QWebEngineUrlRequestInfo &info) const
    {
        // The media type stands for audio and video loads; a script's fetch of the same address
        // has another type and gets no exception.
        if (info.requestMethod() != "GET" || info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMedia)
            return false;
        const QString url = info.requestUrl().toString(QUrl::FullyEncoded);
        // An empty prefix is skipped because every URL starts with it. The comparison uses the
        // encoded URL, so the prefixes must be encoded too.
        for (const QString &prefix : m_media)
            if (!prefix.isEmpty() && url.startsWith(prefix) && !url.contains(QLatin1String("/../")))
                return true;
        return false;
    }

    QString m_dir;
    QStringList m_media;
};

class LockedPage final : public QWebEnginePage
{
public:
    LockedPage(QWebEngineProfile *profile, QUrl index, QObject *parent)
        : QWebEnginePage(profile, parent), m_index(std::move(index))
    {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
    }

protected:
    // Query and fragment are dropped before comparing, so index.html?a=1#b is still accepted in
    // the main frame.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // The main frame stays on its index; frames of its own get nothing else either.
        return isMainFrame && url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == m_index;
    }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    QUrl m_index;
};

class WindowWidget final : public QWidget
{
public:
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        QWidget::closeEvent(event);
        if (onClosed) {
            // Moved to a local and cleared before the call, so the callback runs once and its
            // function object stays alive even if the call destroys this widget.
            const auto f = std::move(onClosed);
            onClosed = nullptr;
            f();
        }
    }
};

class WebWindow final : public activities::ActivityWindow
{
public:
    WebWindow(const QString &root, const activities::ActivityWindowConfig &config) : m_index(indexUrl(config.assetDir))
    {
        m_widget = new WindowWidget;
        m_widget->setWindowTitle(config.title);
        m_widget->resize(config.width, config.height);
        m_profile = new QWebEngineProfile(m_widget); // no storage name: off the record
        m_profile->installUrlSchemeHandler(schemeName(), new AssetHandler(root, config.assetDir, m_profile));
        m_profile->setUrlRequestInterceptor(new OwnOrigin(config.assetDir, config.mediaPrefixes, m_profile));
        QObject::connect(m_profile, &QWebEngineProfile::downloadRequested, m_profile,
                         [](QWebEngineDownloadRequest *download) { download->cancel(); });
        m_page = new LockedPage(m_profile, m_index, m_widget);
        m_page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        m_page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        QWebEngineScript object;
        object.setName(QStringLiteral("vebrin-activity"));
        object.setSourceCode(QString::fromLatin1(activities::kActivityPageObject));
        // Injected before the page's own scripts run and into their world, otherwise they could
        // not find the object when they start. For the same reason it is inserted before the load.
        object.setInjectionPoint(QWebEngineScript::DocumentCreation);
        object.setWorldId(QWebEngineScript::MainWorld);
        object.setRunsOnSubFrames(false);
        m_page->scripts().insert(object);
        auto *view = new QWebEngineView(m_widget);
        view->setPage(m_page);
        auto *layout = new QVBoxLayout(m_widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        m_page->load(m_index);
        m_widget->show();
    }
    ~WebWindow() override
    {
        if (!m_widget)
            return;
        // From here on nothing in the teardown can report a close. The page is deleted by hand
        // because Qt deletes children in the order they were added, and the profile was added
        // first.
        m_widget->onClosed = nullptr;
        delete m_page; // before its profile
        delete m_widget;
    }

    // Asynchronous: done gets the result as text, so 3 arrives as "3", or nullopt when the script
    // yields undefined or the page has left its index. If the page is already gone at the call,
    // done is not called.
    void evaluate(const QString &script, std::function<void(std::optional<QString>)> done) override
    {
        if (!m_page)
            return;
        // The lambda holds a weak pointer and copies, not `this`, because the window may be gone
        // when the result comes.
        QPointer<QWebEnginePage> page = m_page;
        const QUrl index = m_index;
        m_page->runJavaScript(script, QWebEngineScript::MainWorld, [page, index, done](const QVariant &result) {
            if (!done)
                return;
            // What a page says counts only while it shows its own index.
            if (!page || page->url().adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) != index || !result.isValid()) {
                done(std::nullopt);
                return;
            }
            done(result.toString());
        });
    }
    // Closing hides the widget but does not delete it; the page stays until the destructor runs.
    void close() override
    {
        if (m_widget)
            m_widget->close();
    }
    void setOnClosed(std::function<void()> onClosed) override
    {
        if (m_widget)
            m_widget->onClosed = std::move(onClosed);
    }

private:
    QUrl m_index;
    QPointer<WindowWidget> m_widget;
    QWebEngineProfile *m_profile = nullptr;
    QPointer<QWebEnginePage> m_page;
};

class WebHost final : public activities::ActivityWindowHost
{
public:
    explicit WebHost(QString root) : m_root(std::move(root)) {}
    // Answers before returning; the callback takes ownership of a window that is already shown and
    // loading.
    void open(const activities::ActivityWindowConfig &config, Opened opened) override
    {
        opened(std::make_unique<WebWindow>(m_root, config));
    }

private:
    QString m_root;
};

} // namespace

void registerActivityScheme()
{
    QWebEngineUrlScheme scheme(schemeName());
    // Host syntax gives URLs a host and no port, which lets the folder name tell one game's origin
    // from another's. SecureScheme makes the pages a secure context.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

std::unique_ptr<activities::ActivityWindowHost> makeActivityWindowHost(QString assetsRoot)
{
    // Registers the compiled-in pages before a window can read them; a root that is a resource
    // path depends on it.
    initActivityPages();
    return std::make_unique<WebHost>(std::move(assetsRoot));
}

} // namespace webview
