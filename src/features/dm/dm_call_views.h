#pragma once
// The pieces of a direct conversation that are not messages: a one-line band (an icon on a fill,
// a text and at most one action), the call panel shown above the conversation while the user is
// in its call, and the card that announces an incoming call.
#include <QColor>
#include <QFrame>
#include <QStringList>

#include <functional>

#include "kit/controls/buttons/glyph.h"

class GlyphButton;
class QLabel;
class QPushButton;

namespace dm_view {

inline constexpr Glyph kCallGlyph{0xe0b0};
inline constexpr Glyph kCallEndGlyph{0xe0b1};
inline constexpr Glyph kVideoGlyph{0xe04b};
inline constexpr Glyph kMissedCallGlyph{0xe61c};
inline constexpr Glyph kBlockGlyph{0xe14b};
inline constexpr Glyph kLockGlyph{0xe897};
inline constexpr Glyph kLockOpenGlyph{0xe898};
inline constexpr Glyph kShieldWarnGlyph{0xe002};
inline constexpr Glyph kPersonOffGlyph{0xe510};
inline constexpr Glyph kTimerGlyph{0xe425};
inline constexpr Glyph kExpandGlyph{0xe5cf};

// A full-width band: an icon, the text taking the row, and an optional text button last. The fill
// and the colours are read when painting.
class DmBand : public QFrame
{
    Q_OBJECT
public:
    using ColorRole = std::function<QColor()>;
    DmBand(const QString &objectName, QWidget *parent = nullptr);

    void present(Glyph icon, const QString &text, ColorRole fill, const QString &action = {});
    QLabel *label() const { return m_text; }
    QPushButton *actionButton() const { return m_action; }
    // The colour of icon, text and action: readable on the fill.
    QColor ink() const;

Q_SIGNALS:
    void actionClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_icon;
    QLabel *m_text;
    QPushButton *m_action;
    Glyph m_glyph;
    ColorRole m_fill;
};

// Above a conversation while the user is in its call: who is being rung, then the call's room
// (VoiceChannel, with its own controls), which the panel takes.
class DmCallPanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kMaxRingingAvatars = 4;

    // `ringing`: the names of the participants being rung, in conversation order.
    explicit DmCallPanel(QWidget *voiceView, QWidget *parent = nullptr);
    void setRinging(const QStringList &names);
    QLabel *ringingLine() const { return m_ringing; }
    QWidget *voiceView() const { return m_voice; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_ringingRow;
    QLabel *m_ringing;
    QList<QLabel *> m_avatars;
    QWidget *m_voice;
};

// The floating card of an incoming call: who calls, and decline, accept with video and accept.
class IncomingCallCard : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 340; // px
    static constexpr int kAvatarRadius = 32;

    IncomingCallCard(const QString &callerName, const QString &subtitle, QWidget *parent = nullptr);
    // The letter in the round avatar: the name's first character in upper case, "?" without a name.
    static QString initialOf(const QString &name);
    QPushButton *declineButton() const { return m_decline; }
    QPushButton *acceptButton() const { return m_accept; }
    QPushButton *acceptVideoButton() const { return m_acceptVideo; }
    QLabel *headline() const { return m_headline; }

Q_SIGNALS:
    void declined();
    void accepted(bool video);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_initial;
    QLabel *m_headline;
    QPushButton *m_decline;
    QPushButton *m_acceptVideo;
    QPushButton *m_accept;
};

} // namespace dm_view
