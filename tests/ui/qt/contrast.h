// How well the window's drawing stands out, read from its pixels: WCAG 2's
// relative luminance and contrast ratio of sRGB colours.
#pragma once

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace ui::testing {

inline double RelativeLuminance(const QColor& colour) {
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
         0.0722 * linear(colour.blue());
}

inline double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour in area that stands out most from background: the core of a
// glyph's strokes, where antialiasing has not mixed the two.
inline QColor InkColour(const QImage& image, const QRect& area, const QColor& background) {
  QColor ink = background;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (ContrastRatio(pixel, background) > ContrastRatio(ink, background)) ink = pixel;
    }
  }
  return ink;
}

inline QString Rgb(const QColor& colour) {
  return QStringLiteral("%1,%2,%3").arg(colour.red()).arg(colour.green()).arg(colour.blue());
}

// What the client area shows, read from an image of the whole window at one
// device pixel per pixel, and how it measures against the palette.
struct ClientColours {
  QColor background;  // between the rule and the first label
  QColor rule;        // if the rule's row is all of one colour; else invalid
  QColor labels[2];   // the ink of Label1 and Label2
};

inline ClientColours ReadClientColours(const QImage& image, const QWidget& form) {
  const QWidget* client = form.findChild<QWidget*>(QStringLiteral("centralwidget"));
  const QPoint origin = client->mapTo(&form, QPoint(0, 0));
  ClientColours seen;
  seen.background = image.pixelColor(origin + QPoint(2, 20));
  seen.rule = image.pixelColor(origin);
  for (int x = 0; x < client->width(); ++x) {
    if (image.pixelColor(origin + QPoint(x, 0)) != seen.rule) seen.rule = QColor();
  }
  int i = 0;
  for (const char* name : {"Label1", "Label2"}) {
    const QWidget* label = form.findChild<QWidget*>(QString::fromLatin1(name));
    seen.labels[i++] = InkColour(image, QRect(label->mapTo(&form, QPoint(0, 0)), label->size()),
                                 seen.background);
  }
  return seen;
}

// Empty when the client area is drawn as Qt's own widgets draw: the button
// face behind, the window text colour for the labels and the rule, readable
// (text at 4.5:1, the rule as a graphic at 3:1); else what is wrong. Says
// the figures either way.
inline QString ReadabilityFaults(const ClientColours& seen, const QPalette& palette) {
  const QColor face = palette.color(QPalette::Button), text = palette.color(QPalette::WindowText);
  QString report = QStringLiteral("background %1 (palette's button %2), window text %3;")
                       .arg(Rgb(seen.background), Rgb(face), Rgb(text));
  QString faults;
  if (seen.background != face) faults += QStringLiteral(" the background is not the button face;");
  if (!seen.rule.isValid()) {
    faults += QStringLiteral(" the rule's row is not of one colour;");
  } else {
    const double ratio = ContrastRatio(seen.rule, seen.background);
    report += QStringLiteral(" rule %1 at %2:1;").arg(Rgb(seen.rule)).arg(ratio, 0, 'f', 2);
    if (seen.rule != text) faults += QStringLiteral(" the rule is not in the window text colour;");
    if (ratio < 3.0) faults += QStringLiteral(" the rule is under 3:1;");
  }
  for (int i = 0; i < 2; ++i) {
    const double ratio = ContrastRatio(seen.labels[i], seen.background);
    report += QStringLiteral(" Label%1 %2 at %3:1;").arg(i + 1).arg(Rgb(seen.labels[i])).arg(ratio, 0, 'f', 2);
    if (seen.labels[i] != text) faults += QStringLiteral(" Label%1 is not in the window text colour;").arg(i + 1);
    if (ratio < 4.5) faults += QStringLiteral(" Label%1 is under 4.5:1;").arg(i + 1);
  }
  qInfo("%s", qPrintable(report));
  return faults.isEmpty() ? QString() : report + faults;
}

}  // namespace ui::testing
