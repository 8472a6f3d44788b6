// Conversions at the windows' edge between the core's bytes and the text that Qt shows.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QLineEdit>
#include <QString>
#include <QStringDecoder>
#include <QVariant>
#include <string>
#include <string_view>

namespace quorvane {

// Bytes as shown: UTF-8 where the whole text is valid UTF-8, otherwise Latin-1, where every
// byte is one character, so that a line of any code page still shows all its bytes.
inline QString text_of_bytes(std::string_view bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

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
