#pragma once
// The composer's "+" button: in a wide window, with one of "add a file" and "create a poll" it
// runs that at once and with both a menu over the button asks which. In a narrow window it is
// always a menu, which also holds the GIF, sticker and emoji pickers.
class MessageInput;
class QToolButton;

void openPlusMenu(MessageInput &input, QToolButton &plus);
