#pragma once
// Which of the user's servers could be given a clan tag for the shared world game: the ones the
// user owns whose tag is missing or not three capitals or digits.
#include <QList>
#include <QString>

#include <optional>

#include "core/models/server.h"

namespace activities {

QList<Server> untaggedServersOfMine(const QList<Server> &servers, const std::optional<QString> &me);

} // namespace activities
