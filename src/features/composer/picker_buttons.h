#pragma once
// The composer's three picker buttons: emoji (a panel anchored at the button in a wide window, a
// sheet in a narrow one), stickers and GIFs (sheets). What is picked goes to the host's handlers;
// the buttons change nothing themselves.
#include <QPointer>
#include <QWidget>

#include <functional>

#include "core/models/sticker.h"

class GlyphButton;
class SessionContext;

class PickerButtons : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNarrowWindow = 600; // px: below it the emoji picker comes as a sheet

    struct Handlers
    {
        std::function<void(const QString &emoji)> onEmoji;
        std::function<void(const Sticker &sticker)> onSticker;
        std::function<void(const QString &url)> onGif;
        bool isDm = false;
    };

    PickerButtons(SessionContext &session, Handlers handlers, QWidget *parent = nullptr);

    GlyphButton *emojiButton() const { return m_emoji; }
    GlyphButton *stickerButton() const { return m_sticker; }
    GlyphButton *gifButton() const { return m_gif; }

    void openEmoji();
    void openStickers();
    void openGifs();

private:
    QPointer<SessionContext> m_session;
    Handlers m_handlers;
    GlyphButton *m_emoji;
    GlyphButton *m_sticker;
    GlyphButton *m_gif;
};
