#pragma once
// The member area's mode choice: a mode's tile (preview, icon, label, description; the "new" pill
// and its extra line for the newest game), the sheet that lists the tiles of the offered modes in
// a touch layout, and the mode button's menu elsewhere.
#include <QDialog>
#include <QList>
#include <QWidget>

#include <optional>

#include "core/voice_view/room_modes.h"

class QMenu;
class QToolButton;

class VoiceModeTile : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize kPreview{112, 63};

    VoiceModeTile(voice_view::VoiceViewMode mode, bool current, bool offgrid, QWidget *parent = nullptr);
    voice_view::VoiceViewMode mode() const { return m_mode; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void chosen(voice_view::VoiceViewMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    voice_view::VoiceViewMode m_mode;
    bool m_current;
    bool m_offgrid;
};

// The sheet: the tiles of `modes` in order, `shown` highlighted; a tile closes it with its mode.
class VoiceModeSheet : public QDialog
{
    Q_OBJECT
public:
    VoiceModeSheet(const QList<voice_view::VoiceViewMode> &modes, voice_view::VoiceViewMode shown, bool offgrid,
                   QWidget *parent = nullptr);
    VoiceModeTile *tile(voice_view::VoiceViewMode mode) const;
    std::optional<voice_view::VoiceViewMode> choice() const { return m_choice; }

private:
    QList<VoiceModeTile *> m_tiles;
    std::optional<voice_view::VoiceViewMode> m_choice;
};

// The mode button's menu: one tile per offered mode (entries "voice_view_mode_<name>").
QMenu *voiceModeMenu(const QList<voice_view::VoiceViewMode> &modes, voice_view::VoiceViewMode shown, bool offgrid,
                     std::function<void(voice_view::VoiceViewMode)> choose, QWidget *parent);
