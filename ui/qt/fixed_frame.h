// What the window manager is told of a window that cannot be resized.
#pragma once

class QWidget;

// Advertises the window's frame as fixed: moving, minimising and closing,
// no resizing or maximising, neither as functions nor as decorations. Qt
// offers resizing to X11 window managers even when the minimum and maximum
// sizes are equal, and some draw resize handles for it. Call before the
// window is mapped (from its show event); does nothing off X11.
void AdvertiseFixedFrame(QWidget& window);
