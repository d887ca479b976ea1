// The painted labels as screen readers and other accessibility clients see
// them: named static-text children of the main window's client area, as
// STATIC controls would be. Nothing of it is loaded until a client asks.
#pragma once

#include <windows.h>

#include <span>
#include <string>

#include "ui/layout.h"

namespace ui::win32 {

// A label the window draws itself, as the form library's graphic controls
// are drawn: no window of its own.
struct PaintedLabel {
  std::wstring text;
  Place at;    // at 96 pixels per inch
  RECT place;  // in the client area at the window's DPI, fitted to the text
};

class AccessibleLabels;

class LabelAccessibility {
 public:
  // The labels stay the window's; they are read on every question.
  LabelAccessibility(HWND window, std::span<const PaintedLabel> labels) noexcept
      : window_(window), labels_(labels) {}
  // Clients may hold the object longer: from here on it answers that it is
  // gone.
  ~LabelAccessibility();
  LabelAccessibility(const LabelAccessibility&) = delete;
  LabelAccessibility& operator=(const LabelAccessibility&) = delete;

  // The answer to WM_GETOBJECT: the client area's object, made with oleacc
  // on the first ask; 0 where the system's answer stands.
  LRESULT Answer(WPARAM wparam, LPARAM lparam);

 private:
  HWND window_;
  std::span<const PaintedLabel> labels_;
  AccessibleLabels* object_ = nullptr;
};

}  // namespace ui::win32
