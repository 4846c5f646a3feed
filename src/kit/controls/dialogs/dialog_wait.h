#pragma once
// Waiting for a dialog or any other window-like widget to end, from a coroutine.
#include <QDialog>
#include <QObject>
#include <qcoro/qcorotask.h>

namespace dialogs {

// Hands on the end of something exactly once: QCoro resumes a signal's awaiter through a queued
// call, so a second emission (the dialog destroyed after it finished) would resume a frame that
// has already moved on.
class EndOnce : public QObject
{
    Q_OBJECT
public:
    void end(int result)
    {
        if (m_ended)
            return;
        m_ended = true;
        emit ended(result);
    }

signals:
    void ended(int result);

private:
    bool m_ended = false;
};

// Opens `dialog` (window-modal) and waits until it finishes; its result, or -1 when it was
// destroyed first.
QCoro::Task<int> openAndWait(QDialog *dialog);

} // namespace dialogs
