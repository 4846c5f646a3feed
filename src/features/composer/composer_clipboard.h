#pragma once
// Ctrl+V in the composer: local files go to the host as files, a picture as an attachment (made a
// PNG when it is not one of the known formats), anything else as text at the caret.
#include <QPointer>

#include <qcoro/qcorotask.h>

#include "features/composer/message_input.h"

QCoro::Task<> pasteClipboard(QPointer<MessageInput> self);
