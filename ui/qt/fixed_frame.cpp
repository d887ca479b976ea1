/*
 * Writes a five-word _MOTIF_WM_HINTS property onto the window over the X connection Qt already
 * holds. Off X11, or when the atom cannot be had, it returns with the window untouched.
 */
#include "ui/qt/fixed_frame.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <array>
#include <cstdint>

namespace {

// The Motif window manager hints, as window managers still read them.
constexpr std::uint32_t kHintsFunctions = 1u << 0;
constexpr std::uint32_t kHintsDecorations = 1u << 1;
constexpr std::uint32_t kFunctionMove = 1u << 2;
constexpr std::uint32_t kFunctionMinimize = 1u << 3;
constexpr std::uint32_t kFunctionClose = 1u << 5;
constexpr std::uint32_t kDecorationBorder = 1u << 1;
constexpr std::uint32_t kDecorationTitle = 1u << 3;
constexpr std::uint32_t kDecorationMenu = 1u << 4;
constexpr std::uint32_t kDecorationMinimize = 1u << 5;

}  // namespace

// The three masks come out as flags 3 (functions and decorations both given), functions 4 + 8 + 32
// = 44 and decorations 2 + 8 + 16 + 32 = 58. A bit left out is a thing not offered.
void AdvertiseFixedFrame(QWidget& window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* connection = x11->connection();
  static constexpr char kName[] = "_MOTIF_WM_HINTS";
  // Waits for the server's reply. The 0 creates the atom if no client has named it yet, and the
  // length leaves out the terminating null.
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  if (!atom) return;
  // flags, functions, decorations, input mode, status
  const std::array<std::uint32_t, 5> hints = {
      kHintsFunctions | kHintsDecorations, kFunctionMove | kFunctionMinimize | kFunctionClose,
      kDecorationBorder | kDecorationTitle | kDecorationMenu | kDecorationMinimize, 0, 0};
  // The property's type is the same atom as its name. With format 32 the length counts words, 5
  // here, not 20 bytes.
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()),
                      atom->atom, atom->atom, 32, hints.size(), hints.data());
  free(atom);
}
