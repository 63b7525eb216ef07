// The race viewer's display: the window (or the whole screen), the render
// device in a mode, the message pump with the viewer's keys, and the front
// buffer as a TGA. Headless runs open the same device on the dummy video
// driver.
#pragma once

#include <cstdint>
#include <string>

// 0 with a message on failure. window: a window of the size, else the
// whole screen in that mode.
int raceview_DisplayOpen(uint32_t width, uint32_t height, bool window, std::string* error);
void raceview_DisplayClose();
// Handles pending window messages; false once the viewer should end
// (Escape or the window closed). *cycles counts the presses of the camera
// key (C) since the last pump.
bool raceview_DisplayPump(uint32_t* cycles);
// The last presented frame as a 24-bit TGA.
bool raceview_WriteFrontBuffer(const std::string& path);
