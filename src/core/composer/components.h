#pragma once
// The rules behind the controls of a bot message: where a link button may go, what a select shows
// before a choice, and which required fields of a bot's form are still blank.
#include <QMap>
#include <QSet>
#include <QString>

#include "core/models/ephemeral_response.h"

namespace components {

enum class LinkAction {
    none,   // no address: the press does nothing
    launch, // http, https or mailto: handed to the desktop's launcher (links::openUrl)
    copy,   // anything else: links::openUrl copies it to the clipboard, never launches it
};
LinkAction linkActionFor(const QString &url);

// The select's hint: its placeholder, else "Choose an option".
QString selectHint(const SelectComponent &select);

// Custom ids of the required fields whose text is blank after trimming.
QSet<QString> missingRequired(const InteractionModal &modal, const QMap<QString, QString> &texts);

} // namespace components
