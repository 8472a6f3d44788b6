// Readable GoogleTest output for Qt's text types and the platform's values.
#pragma once

#include <QString>
#include <ostream>

#include "platform/platform.h"

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace quorvane {

inline void PrintTo(message_style style, std::ostream* out) {
  *out << "message style " << static_cast<int>(style);
}

inline void PrintTo(message_answer answer, std::ostream* out) {
  *out << (answer == message_answer::ok ? "OK" : "Cancel") << " (" << static_cast<int>(answer)
       << ")";
}

inline void PrintTo(pointer_kind kind, std::ostream* out) {
  *out << "pointer kind " << static_cast<int>(kind);
}

// A style or a pointer kind as the scripted platform records it among a call's arguments.
template <class E>
QString number_of(E value) {
  return QString::number(static_cast<int>(value));
}

}  // namespace quorvane
