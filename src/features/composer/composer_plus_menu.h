#pragma once
// The composer's "+" button: with one of "add a file" and "create a poll" it runs that at once;
// with both a menu over the button asks which.
class MessageInput;
class QToolButton;

void openPlusMenu(MessageInput &input, QToolButton &plus);
