#pragma once
// Table column types that several tests compiled together use, declared to Qt once.

#include <QMetaType>
#include <QString>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)
