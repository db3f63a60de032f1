#pragma once
// The desktop's default beep, the program's answer to a command that cannot do anything.
#include <functional>

void SystemBeep();

// Replaces what SystemBeep does (an empty function restores the desktop's beep); for programs
// that embed the window and want to hear of the beeps themselves.
void SetSystemBeepHandler(std::function<void()> AHandler);
