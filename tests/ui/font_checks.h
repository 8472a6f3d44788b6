// Checks of the fonts the windows use, as a user sees them.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QString>

namespace quorvane {

// True when every character a field line or an output line commonly holds takes the same
// width, so that lines of a list line up in columns. This is what matters on screen; a font's
// own fixed-pitch flag is not enough, since fontconfig marks some monospaced faces as "dual".
inline bool columns_line_up(const QFont& font) {
  const QFontMetricsF metrics(font);
  const QString sample = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz;-.,";
  const qreal width = metrics.horizontalAdvance(sample.front());
  for (QChar c : sample) {
    if (metrics.horizontalAdvance(c) != width) return false;
  }
  return width > 0;
}

}  // namespace quorvane
