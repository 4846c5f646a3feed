#pragma once
// Tells the rewards views that the user's rewards changed (a feedback reward granted, say). The
// rewards feature listens; this side only announces.
#include <QObject>

class RewardService : public QObject
{
    Q_OBJECT
public:
    // One per application context (AppContext::rewards()).
    // Emits `changed`; when `granted`, also asks for the reward celebration.
    void notifyChanged(bool granted)
    {
        Q_EMIT changed(granted);
        if (granted)
            Q_EMIT celebrationRequested();
    }

Q_SIGNALS:
    void changed(bool granted);
    void celebrationRequested();
};
