#pragma once
// The question before an over-long text goes as a file: its length against the limit, cancel or
// send as file. It opens over `parent`; `onSend` gets the text as it was when asked.
#include <QString>

#include <functional>

class QWidget;

void offerSendAsFile(QWidget *parent, const QString &kept, std::function<void(const QString &)> onSend);
