#pragma once
// A 1 x 1 animated GIF for the avatar tests (Qt writes no GIF): one frame per colour index, each
// shown `delayCs` hundredths of a second, looping forever. The palette is red, blue.
#include <QByteArray>

#include <initializer_list>

inline QByteArray tinyGif(std::initializer_list<int> frames, int delayCs = 3)
{
    QByteArray gif("GIF89a");
    gif.append("\x01\x00\x01\x00\x80\x00\x00", 7);                 // 1 x 1, a global table of two colours
    gif.append("\xff\x00\x00\x00\x00\xff", 6);                     // red, blue
    gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop forever
    for (int index : frames) {
        gif.append("\x21\xf9\x04\x00", 4);
        gif.append(char(delayCs & 0xff)).append(char(delayCs >> 8)).append("\x00\x00", 2);
        gif.append("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        // LZW, minimum code size 2: clear, the index, end; packed into two bytes.
        gif.append("\x02\x02", 2).append(char(0x44 + 8 * index)).append("\x01\x00", 2);
    }
    gif.append('\x3b');
    return gif;
}
