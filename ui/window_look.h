// What the windows share in their looks: twips to pixels, the fonts, the window colours and the
// program's icon.
#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QPalette>
#include <QRect>
#include <QWidget>
#include <algorithm>

namespace quorvane {

// Positions and sizes are designed in twips; 15 twips make one pixel.
inline constexpr int twips_per_pixel = 15;

inline int pixels(int twips) { return twips / twips_per_pixel; }

inline QRect twips_rect(int left, int top, int width, int height) {
  return QRect(pixels(left), pixels(top), pixels(width), pixels(height));
}

// MS Sans Serif maps to the system's proportional face.
inline QFont sans_font(double points, bool bold = true, bool italic = false) {
  QString family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  if (family.isEmpty()) family = "Sans Serif";
  QFont font(family);
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

// Courier and Terminal map to the system's fixed-pitch face, so that columns line up.
inline QFont fixed_font(double points, bool bold = true) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

// Background and text in the system's window colours: those of text areas.
inline void use_window_colours(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Base));
  palette.setColor(QPalette::WindowText, palette.color(QPalette::Text));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// Widens a control whose caption does not fit its designed width in this desktop's font (the
// system face is wider than the one the sizes were designed for), within its parent; it keeps
// its place and height.
inline void fit_caption(QWidget* control) {
  int wanted = control->sizeHint().width();
  if (wanted <= control->width()) return;
  if (QWidget* parent = control->parentWidget()) {
    wanted = std::min(wanted, parent->width() - control->x());
  }
  control->resize(std::max(wanted, control->width()), control->height());
}

// The program's icon (a page cut into columns), from the program's resources.
inline QIcon program_icon() { return QIcon(QStringLiteral(":/quorvane.png")); }

}  // namespace quorvane
