/*
 * Gives adapter tests a server made of callbacks that all lead back to one object. A request or
 * upload is first noted in sent, then answer() takes the next script entry, waits at the gate if
 * there is one, and returns or throws. Replies and failures share one queue, so they must be
 * scripted in the order in which the requests will come. The callbacks hold a pointer to the fake,
 * which has to outlive the adapter using them.
 */
#pragma once
// A stand-in for the call's server: records every request and answers with the next scripted
// reply or failure; `gate`, when set, holds every answer until it completes.
#include <QStringList>

#include <deque>
#include <functional>
#include <variant>

#include "core/activities/game_server.h"
#include "core/base/async.h"

namespace testsupport {

// Equal as JSON values, whatever the order of their keys.
inline bool sameJson(const Json &a, const Json &b)
{
    // Going through text into plain nlohmann::json, which keeps object keys sorted, removes
    // differences of key order. The order inside arrays still counts.
    return nlohmann::json::parse(a.dump()) == nlohmann::json::parse(b.dump());
}

// The arguments appear twice in the expansion, so they should have no side effects. On a mismatch
// both values are printed.
#define VEBRIN_COMPARE_JSON(actual, expected)                                                                          \
    QVERIFY2(testsupport::sameJson((actual), (expected)),                                                              \
             qPrintable(QString::fromStdString((actual).dump() + " != " + Json(expected).dump())))

struct FakeGameServer
{
    struct Sent
    {
        QString verb;
        QString path;
        activities::GameServer::Query query;
        std::optional<Json> body;
        QByteArray bytes;
        QString fileName;
        std::optional<QString> mime;
    };
    using Answer = std::function<Json()>; // returns the reply or throws

    activities::GameServer server()
    {
        activities::GameServer s;
        s.request = [this](QByteArray verb, QString path, activities::GameServer::Query query,
                           std::optional<Json> body) -> QCoro::Task<Json> {
            sent.push_back(
                Sent{QString::fromLatin1(verb), std::move(path), std::move(query), std::move(body), {}, {}, {}});
            return answer();
        };
        s.upload = [this](QString path, QByteArray bytes, QString fileName,
                          std::optional<QString> mime) -> QCoro::Task<Json> {
            sent.push_back(Sent{QStringLiteral("UPLOAD"),
                                std::move(path),
                                {},
                                std::nullopt,
                                std::move(bytes),
                                std::move(fileName),
                                std::move(mime)});
            return answer();
        };
        s.baseUrl = [] { return QStringLiteral("http://game.test"); };
        return s;
    }

    QCoro::Task<Json> answer()
    {
        // Taken on arrival and not after the gate, so held requests keep the answers matching
        // their sending order. With nothing scripted the reply is an empty object.
        Answer next = answers.empty() ? Answer([] { return Json::object(); }) : answers.front();
        if (!answers.empty())
            answers.pop_front();
        if (gate)
            co_await gate->wait();
        // Counted before next() runs, since that may throw: a scripted failure is an answer too.
        ++answered;
        co_return next();
    }

    void reply(Json value)
    {
        answers.push_back([value] { return value; });
    }
    template <typename E> void fail(E error)
    {
        // Thrown as its own type E, so an adapter's separate handlers for API, network and other
        // errors can be told apart.
        answers.push_back([error]() -> Json { throw error; });
    }

    std::vector<Sent> sent;
    int answered = 0; // requests whose answer came (past the gate)
    std::deque<Answer> answers;
    async::CompletionSignal *gate = nullptr;
};

} // namespace testsupport
