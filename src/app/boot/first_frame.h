#pragma once
// Calls back once, after `window` has painted for the first time.
#include <QWidget>

#include <functional>

void whenFirstFrameDrawn(QWidget *window, std::function<void()> drawn);
