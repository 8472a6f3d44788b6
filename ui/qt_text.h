// Conversions at the windows' edge between the core's bytes and the text that Qt shows.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QLineEdit>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/file_error.h"

namespace quorvane {

// One character of bytes as the windows show it: a valid UTF-8 sequence is its character, and
// every other byte its Latin-1 character, so that text of any code page still shows all its
// bytes and a stray byte spoils nothing around it. The lists and boxes (text_of_bytes) and the
// sample pane (column by column) show bytes only this way.
struct shown_char {
  char32_t code = 0;
  std::uint8_t length = 1;  // bytes taken, 1 to 4
};

// The shown character at the start of `bytes`, which must not be empty.
shown_char shown_char_at(std::string_view bytes);

// Bytes as shown, character by character as shown_char_at reads them.
QString text_of_bytes(std::string_view bytes);

// What the user is told of a failed file (file_error_notice), as shown.
QString text_of_file_error(file_action action, const file_error& error);

inline std::string bytes_of(const QByteArray& b) {
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Text typed into a box, as bytes in the local 8-bit encoding.
inline std::string bytes_of_text(const QString& text) { return bytes_of(text.toLocal8Bit()); }

// A path typed or chosen, as the bytes the file system knows it by.
inline std::string bytes_of_path(const QString& path) { return bytes_of(QFile::encodeName(path)); }

// A path held as bytes, as Qt's file functions take it.
inline QString path_of_bytes(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// The name of the property that keeps the bytes behind a box's text.
inline constexpr char kept_bytes_property[] = "quorvane_bytes";

// Shows `bytes` in `box` and keeps them behind it, so that passing the box on unchanged gives
// back the same bytes even where they are not valid UTF-8.
inline void set_box_bytes(QLineEdit* box, std::string_view bytes) {
  box->setText(text_of_bytes(bytes));
  box->setProperty(kept_bytes_property,
                   QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// Sets a box's text typed or chosen by the user; no bytes are kept behind it.
inline void set_box_text(QLineEdit* box, const QString& text) {
  box->setText(text);
  box->setProperty(kept_bytes_property, QVariant());
}

// The bytes of a box holding a path: the kept bytes while the box still shows them, otherwise
// its text as a path.
inline std::string box_path_bytes(const QLineEdit* box) {
  QVariant kept = box->property(kept_bytes_property);
  if (kept.isValid()) {
    QByteArray b = kept.toByteArray();
    if (text_of_bytes(std::string_view(b.constData(), static_cast<std::size_t>(b.size()))) ==
        box->text()) {
      return bytes_of(b);
    }
  }
  return bytes_of_path(box->text());
}

}  // namespace quorvane
