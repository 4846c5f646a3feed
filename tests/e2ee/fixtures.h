#pragma once
// The e2ee fixture files (tests/fixtures/e2ee/) and small byte helpers for the e2ee tests.
#include <QByteArray>
#include <QFile>
#include <QString>

#include "core/base/json.h"

namespace e2eetest {

inline Json fixture(const char *name)
{
    QFile file(qEnvironmentVariable("VEBRIN_TEST_FIXTURES") + QStringLiteral("/e2ee/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("fixture missing: ") + name);
    return Json::parse(file.readAll().toStdString());
}

inline QByteArray hexOf(const Json &value)
{
    return QByteArray::fromHex(QByteArray::fromStdString(value.get<std::string>()));
}

inline QString textOf(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

} // namespace e2eetest
