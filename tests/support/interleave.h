#pragma once
// Orders of two overlapping chains of one state: a state that awaits and then writes (a reload, a
// join, a rejoin's wait, a save, a preview) meets a second request, or the user moving on, while
// it waits. A test names each step by one letter (a chain starting, an answer coming, a wait
// ending, the user moving elsewhere) and lists the orders as rows; whatever the order, the older
// chain's late end changes nothing and a loop stops.
//
//   void reloads_data() { testsupport::addInterleaveColumn(); newRow("newer first") << "abBA"; }
//   void reloads() { QFETCH(QString, order); ... testsupport::interleave(order, {{'a', ...}, ...}); }
#include <QHash>
#include <QString>
#include <QtTest>

#include <functional>

namespace testsupport {

inline void addInterleaveColumn()
{
    QTest::addColumn<QString>("order");
}

// Runs the steps `order` names, left to right (spaces are skipped). False, with the test failed,
// when a letter names no step.
[[nodiscard]] inline bool interleave(const QString &order, const QHash<QChar, std::function<void()>> &steps)
{
    for (const QChar c : order) {
        if (c == QLatin1Char(' '))
            continue;
        const auto step = steps.constFind(c);
        if (step == steps.constEnd()) {
            QTest::qFail(qPrintable(QStringLiteral("no step named %1").arg(c)), __FILE__, __LINE__);
            return false;
        }
        (*step)();
        if (QTest::currentTestFailed())
            return false;
    }
    return true;
}

} // namespace testsupport
