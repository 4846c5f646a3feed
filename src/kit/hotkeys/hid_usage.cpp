/*
 * Translates Linux key codes, X11 key codes and X11 pointer buttons into the packed page-and-id
 * form. A constant table, ordered by evdev code and checked at compile time, serves both keyboard
 * lookups: the X11 one only shifts its code and asks the evdev one. Pointer buttons are computed
 * without the table. Input that has no counterpart gives kNoUsage, which cannot clash with a
 * result because each result has a nonzero page. Nothing here keeps state, so the order of calls
 * does not matter.
 */
#include "kit/hotkeys/hid_usage.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>
#include <utility>

namespace hid {
namespace {

// Puts the keyboard page above the id: 0x29 becomes 0x00070029.
constexpr quint32 key(quint32 id)
{
    return usage(kKeyboardPage, id);
}
// Media keys live on a page of their own, so the same id can occur twice in the table: 0xB6 is
// 0x000C00B6 here for the previous-song key but 0x000700B6 for the keypad's left parenthesis.
constexpr quint32 consumer(quint32 id)
{
    return usage(kConsumerPage, id);
}

// evdev key code -> HID usage, sorted by key code.
constexpr std::array kEvdevToHid = std::to_array<std::pair<int, quint32>>({
    {KEY_ESC, key(0x29)},
    {KEY_1, key(0x1E)},
    {KEY_2, key(0x1F)},
    {KEY_3, key(0x20)},
    {KEY_4, key(0x21)},
    {KEY_5, key(0x22)},
    {KEY_6, key(0x23)},
    {KEY_7, key(0x24)},
    {KEY_8, key(0x25)},
    {KEY_9, key(0x26)},
    {KEY_0, key(0x27)},
    {KEY_MINUS, key(0x2D)},
    {KEY_EQUAL, key(0x2E)},
    {KEY_BACKSPACE, key(0x2A)},
    {KEY_TAB, key(0x2B)},
    {KEY_Q, key(0x14)},
    {KEY_W, key(0x1A)},
    {KEY_E, key(0x08)},
    {KEY_R, key(0x15)},
    {KEY_T, key(0x17)},
    {KEY_Y, key(0x1C)},
    {KEY_U, key(0x18)},
    {KEY_I, key(0x0C)},
    {KEY_O, key(0x12)},
    {KEY_P, key(0x13)},
    {KEY_LEFTBRACE, key(0x2F)},
    {KEY_RIGHTBRACE, key(0x30)},
    {KEY_ENTER, key(0x28)},
    {KEY_LEFTCTRL, key(0xE0)},
    {KEY_A, key(0x04)},
    {KEY_S, key(0x16)},
    {KEY_D, key(0x07)},
    {KEY_F, key(0x09)},
    {KEY_G, key(0x0A)},
    {KEY_H, key(0x0B)},
    {KEY_J, key(0x0D)},
    {KEY_K, key(0x0E)},
    {KEY_L, key(0x0F)},
    {KEY_SEMICOLON, key(0x33)},
    {KEY_APOSTROPHE, key(0x34)},
    {KEY_GRAVE, key(0x35)},
    {KEY_LEFTSHIFT, key(0xE1)},
    {KEY_BACKSLASH, key(0x31)},
    {KEY_Z, key(0x1D)},
    {KEY_X, key(0x1B)},
    {KEY_C, key(0x06)},
    {KEY_V, key(0x19)},
    {KEY_B, key(0x05)},
    {KEY_N, key(0x11)},
    {KEY_M, key(0x10)},
    {KEY_COMMA, key(0x36)},
    {KEY_DOT, key(0x37)},
    {KEY_SLASH, key(0x38)},
    {KEY_RIGHTSHIFT, key(0xE5)},
    {KEY_KPASTERISK, key(0x55)},
    {KEY_LEFTALT, key(0xE2)},
    {KEY_SPACE, key(0x2C)},
    {KEY_CAPSLOCK, key(0x39)},
    {KEY_F1, key(0x3A)},
    {KEY_F2, key(0x3B)},
    {KEY_F3, key(0x3C)},
    {KEY_F4, key(0x3D)},
    {KEY_F5, key(0x3E)},
    {KEY_F6, key(0x3F)},
    {KEY_F7, key(0x40)},
    {KEY_F8, key(0x41)},
    {KEY_F9, key(0x42)},
    {KEY_F10, key(0x43)},
    {KEY_NUMLOCK, key(0x53)},
    {KEY_SCROLLLOCK, key(0x47)},
    {KEY_KP7, key(0x5F)},
    {KEY_KP8, key(0x60)},
    {KEY_KP9, key(0x61)},
    {KEY_KPMINUS, key(0x56)},
    {KEY_KP4, key(0x5C)},
    {KEY_KP5, key(0x5D)},
    {KEY_KP6, key(0x5E)},
    {KEY_KPPLUS, key(0x57)},
    {KEY_KP1, key(0x59)},
    {KEY_KP2, key(0x5A)},
    {KEY_KP3, key(0x5B)},
    {KEY_KP0, key(0x62)},
    {KEY_KPDOT, key(0x63)},
    {KEY_ZENKAKUHANKAKU, key(0x94)},
    {KEY_102ND, key(0x64)},
    {KEY_F11, key(0x44)},
    {KEY_F12, key(0x45)},
    {KEY_RO, key(0x87)},
    {KEY_KATAKANA, key(0x92)},
    {KEY_HIRAGANA, key(0x93)},
    {KEY_HENKAN, key(0x8A)},
    {KEY_KATAKANAHIRAGANA, key(0x88)},
    {KEY_MUHENKAN, key(0x8B)},
    {KEY_KPJPCOMMA, key(0x8C)},
    {KEY_KPENTER, key(0x58)},
    {KEY_RIGHTCTRL, key(0xE4)},
    {KEY_KPSLASH, key(0x54)},
    {KEY_SYSRQ, key(0x46)},
    {KEY_RIGHTALT, key(0xE6)},
    {KEY_HOME, key(0x4A)},
    {KEY_UP, key(0x52)},
    {KEY_PAGEUP, key(0x4B)},
    {KEY_LEFT, key(0x50)},
    {KEY_RIGHT, key(0x4F)},
    {KEY_END, key(0x4D)},
    {KEY_DOWN, key(0x51)},
    {KEY_PAGEDOWN, key(0x4E)},
    {KEY_INSERT, key(0x49)},
    {KEY_DELETE, key(0x4C)},
    {KEY_MUTE, key(0x7F)},
    {KEY_VOLUMEDOWN, key(0x81)},
    {KEY_VOLUMEUP, key(0x80)},
    {KEY_POWER, key(0x66)},
    {KEY_KPEQUAL, key(0x67)},
    {KEY_PAUSE, key(0x48)},
    {KEY_KPCOMMA, key(0x85)},
    {KEY_HANGEUL, key(0x90)},
    {KEY_HANJA, key(0x91)},
    {KEY_YEN, key(0x89)},
    {KEY_LEFTMETA, key(0xE3)},
    {KEY_RIGHTMETA, key(0xE7)},
    {KEY_COMPOSE, key(0x65)},
    {KEY_STOP, key(0x78)},
    {KEY_AGAIN, key(0x79)},
    {KEY_PROPS, key(0x76)},
    {KEY_UNDO, key(0x7A)},
    {KEY_FRONT, key(0x77)},
    {KEY_COPY, key(0x7C)},
    {KEY_OPEN, key(0x74)},
    {KEY_PASTE, key(0x7D)},
    {KEY_FIND, key(0x7E)},
    {KEY_CUT, key(0x7B)},
    {KEY_HELP, key(0x75)},
    {KEY_NEXTSONG, consumer(0xB5)},
    {KEY_PLAYPAUSE, consumer(0xCD)},
    {KEY_PREVIOUSSONG, consumer(0xB6)},
    {KEY_STOPCD, consumer(0xB7)},
    {KEY_KPLEFTPAREN, key(0xB6)},
    {KEY_KPRIGHTPAREN, key(0xB7)},
    {KEY_F13, key(0x68)},
    {KEY_F14, key(0x69)},
    {KEY_F15, key(0x6A)},
    {KEY_F16, key(0x6B)},
    {KEY_F17, key(0x6C)},
    {KEY_F18, key(0x6D)},
    {KEY_F19, key(0x6E)},
    {KEY_F20, key(0x6F)},
    {KEY_F21, key(0x70)},
    {KEY_F22, key(0x71)},
    {KEY_F23, key(0x72)},
    {KEY_F24, key(0x73)},
});

// Runs only in the compiler, as a guard for the binary search in usageForEvdevKey. A row added in
// the wrong place would otherwise make some keys silently unfindable.
constexpr bool sortedByCode()
{
    for (std::size_t i = 1; i < kEvdevToHid.size(); ++i) {
        // Equal codes fail as well as descending ones, because the search would only ever reach
        // the first of two rows with the same code.
        if (kEvdevToHid[i - 1].first >= kEvdevToHid[i].first)
            return false;
    }
    return true;
}
static_assert(sortedByCode(), "the evdev table must be sorted by key code, without duplicates");

// evdev key codes sit 8 below X11 key codes.
constexpr int kXKeycodeOffset = 8;

} // namespace

// Finds the row by binary search, which is why new rows must go in by key code and not by usage.
quint32 usageForEvdevKey(int evdevCode)
{
    const auto it = std::lower_bound(kEvdevToHid.begin(), kEvdevToHid.end(), evdevCode,
                                     [](const std::pair<int, quint32> &row, int code) { return row.first < code; });
    // The search yields the first row not below the code, which need not be a match. Code 84 lies
    // in a gap and lands on the row for 85, so the codes are compared; a code above KEY_F24 lands
    // on the end, which must be tested before it is read.
    return (it != kEvdevToHid.end() && it->first == evdevCode) ? it->second : kNoUsage;
}

// X11 code 38 becomes evdev code 30, KEY_A, and so 0x00070004.
quint32 usageForXKeycode(int xKeycode)
{
    // Codes up to 8 would give zero or a negative evdev code, which names no key.
    return xKeycode > kXKeycodeOffset ? usageForEvdevKey(xKeycode - kXKeycodeOffset) : kNoUsage;
}

// X11 counts the middle button before the right one and HID the other way round, so 2 and 3 swap.
// From 8 on the number drops by 4: 8 gives 0x00090004 and 9 gives 0x00090005. The upper bound
// stops at 65539, which becomes 0xFFFF, the last id that fits in the low 16 bits; a larger one
// would be cut off and name another button.
quint32 usageForXButton(int xButton)
{
    switch (xButton) {
    case 1:
        return usage(kButtonPage, 1);
    case 2:
        return usage(kButtonPage, 3);
    case 3:
        return usage(kButtonPage, 2);
    default:
        break;
    }
    // 4..7 are the wheel's steps; 8 (back) and up are the side buttons, HID buttons 4 and up.
    return xButton >= 8 && xButton < 8 + 0xFFFC ? usage(kButtonPage, quint32(xButton - 4)) : kNoUsage;
}

} // namespace hid
