#pragma once
// Synthetic input through the XTest extension, on a connection of its own to $DISPLAY.
namespace xtest {

// True when $DISPLAY is reachable and has XTest.
bool available();
// Presses or releases an X key code / pointer button; flushed at once.
void key(int xKeycode, bool down);
void button(int xButton, bool down);

} // namespace xtest
