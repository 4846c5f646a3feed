#pragma once
// Input and focus on an X server of the test's own, through a connection of its own (XTest keys,
// a plain window that takes the focus). Kept apart from the Qt headers: Xlib's macros clash
// with them.
#include <QByteArray>

namespace voicee2e::xinput {

// Connects to `display`; false when it cannot be reached or lacks XTest.
bool open(const QByteArray &display);
void close();
// Presses or releases an X key code; flushed at once.
void key(int xKeycode, bool down);
// Maps a window of its own and gives it the focus; true when the server says it has it.
bool focusOwnWindow();
void dropOwnWindow();

} // namespace voicee2e::xinput
