#pragma once
// A browser for browser sign-in tests: installed as the link launcher, it records every URL it is
// asked to open and then does what the test scripts with it, usually one request to the loopback
// redirect address.
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

#include "await.h"
#include "core/api/http.h"
#include "core/utils/links/open_link.h"

namespace testsupport {

class FakeBrowser
{
public:
    // Called with each opened URL; may call visit().
    std::function<void(const QUrl &opened)> behaviour;
    QList<QUrl> opened;
    QList<QByteArray> answers; // what the loopback listener answered, one per visit
    bool launchFails = false;

    FakeBrowser()
    {
        links::setExternalLinkLauncher([this](QUrl url) { return launch(url); });
    }
    ~FakeBrowser() { links::setExternalLinkLauncher({}); }

    // The authorization URL's query of the latest open.
    QUrlQuery query() const { return QUrlQuery(opened.last()); }
    // Sends `head` (a raw request; "GET <target> HTTP/1.1" and a Host line when `raw` is false)
    // to the port of the latest open's redirect address.
    void visit(const QByteArray &target, bool raw = false)
    {
        const QUrl redirect(query().queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        auto socket = std::make_shared<QTcpSocket>();
        const QByteArray bytes =
            raw ? target : "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(redirect.port()) +
                               "\r\nUser-Agent: fake\r\n\r\n";
        const qsizetype slot = answers.size();
        answers.append(QByteArray());
        QObject::connect(socket.get(), &QTcpSocket::connected, socket.get(),
                         [s = socket.get(), bytes] { s->write(bytes); });
        QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(),
                         [this, s = socket.get(), slot] { answers[slot] += s->readAll(); });
        socket->connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        m_sockets.push_back(socket);
    }
    // The redirect target carrying this attempt's state and a code.
    QByteArray goodTarget(const QByteArray &code = "code-1") const
    {
        return "/?state=" + query().queryItemValue(QStringLiteral("state")).toLatin1() + "&code=" + code +
               "&scope=openid";
    }

    // A GET as a browser sends it, redirects not followed.
    static http::Result browse(const QUrl &url)
    {
        std::unique_ptr<QNetworkAccessManager> client(http::createHttpClient());
        QNetworkRequest req(url);
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        return await(http::send(client.get(), req, "GET", QByteArray(), std::chrono::seconds(10)));
    }
    // From now on each opened URL is a sign-in page that asks for an address: the browser loads
    // it, sends `address` as its form does ("login_hint") and follows the redirect to the
    // loopback listener. `pageSeen` counts the pages that held the address field.
    void walkPretendPage(const QString &address)
    {
        behaviour = [this, address](const QUrl &opened) {
            const http::Result page = browse(opened);
            if (page.status == 200 && page.body.contains("name=login_hint"))
                ++pagesSeen;
            QUrl typed = opened;
            QUrlQuery q(typed);
            q.addQueryItem(QStringLiteral("login_hint"), QString::fromLatin1(QUrl::toPercentEncoding(address)));
            typed.setQuery(q);
            const http::Result redirect = browse(typed);
            const QUrl location = QUrl::fromEncoded(redirect.header("location"));
            if (redirect.status != 302 || location.host() != QLatin1String("127.0.0.1"))
                return;
            // As a browser asks for it: an empty path is "/".
            const QByteArray path = location.path().isEmpty() ? QByteArray("/") : location.path().toUtf8();
            visit(path + '?' + location.query(QUrl::FullyEncoded).toLatin1());
        };
    }
    int pagesSeen = 0;

private:
    static QCoro::Task<bool> ready(bool value) { co_return value; }
    QCoro::Task<bool> launch(const QUrl &url)
    {
        opened.append(url);
        if (launchFails)
            return ready(false);
        if (behaviour)
            behaviour(url);
        return ready(true);
    }

    std::vector<std::shared_ptr<QTcpSocket>> m_sockets;
};

} // namespace testsupport
