#pragma once
// Physical keys and mouse buttons as USB HID usages: the usage page in the high 16 bits and the
// usage id in the low 16 bits (the A key is 0x00070004). Stored key bindings and the global hot-key
// hook both speak this form, so a binding survives keyboard layouts and machines.
#include <QtGlobal>

namespace hid {

constexpr quint32 kKeyboardPage = 0x07;
constexpr quint32 kButtonPage = 0x09;
constexpr quint32 kConsumerPage = 0x0C;

constexpr quint32 usage(quint32 page, quint32 id)
{
    return (page << 16) | (id & 0xFFFF);
}
constexpr quint32 pageOf(quint32 usage)
{
    return usage >> 16;
}

// 0 stands for "no usage": the key is not in the table.
constexpr quint32 kNoUsage = 0;

// A Linux input (evdev) key code.
quint32 usageForEvdevKey(int evdevCode);
// An X11 key code: the evdev code plus 8 on every X server that uses the evdev or libinput driver
// (and the same for the key codes that Qt reports as native scan codes on xcb and Wayland).
quint32 usageForXKeycode(int xKeycode);
// An X11 pointer button: 1 left, 2 middle, 3 right, 8 back, 9 forward, 10 and up further side
// buttons. The wheel (4 to 7) has no usage. Left, right and middle become buttons 1, 2 and 3 of
// the HID button page, back and forward 4 and 5.
quint32 usageForXButton(int xButton);

} // namespace hid
