// The one way the windows turn bytes into shown characters.
#include "ui/qt_text.h"

#include <string>

namespace quorvane {

// The lead byte sets the length, the first payload bits and the range allowed for the second byte;
// a failed check gives up only the lead, so the caller rereads the bytes after it.
shown_char shown_char_at(std::string_view b) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  const unsigned char lead = byte(0);
  int length = 0;
  char32_t code = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  // 0xc0 and 0xc1 are left out, as they could only begin overlong forms of ASCII.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0f;
    if (lead == 0xe0) low = 0xa0;   // no overlong forms
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;  // nothing above U+10FFFF
  } else {
    return {lead, 1};  // ASCII, or a byte that starts no UTF-8 sequence
  }
  const shown_char latin1{lead, 1};
  // Must come before the loop, since byte() does not check its index.
  if (b.size() < static_cast<std::size_t>(length)) return latin1;
  for (int i = 1; i < length; ++i) {
    const unsigned char c = byte(static_cast<std::size_t>(i));
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xbf)) return latin1;
    // E2 82 AC goes 0x2, 0x82, 0x20AC.
    code = (code << 6) | (c & 0x3f);
  }
  return {code, static_cast<std::uint8_t>(length)};
}

QString text_of_bytes(std::string_view bytes) {
  std::u32string codes;
  // Each character takes at least one byte, so this is always enough.
  codes.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const shown_char c = shown_char_at(bytes.substr(i));
    codes.push_back(c.code);
    // Never 0, so the loop ends: C3 28 gives U+00C3, then "(".
    i += c.length;
  }
  return QString::fromStdU32String(codes);
}

QString text_of_file_error(file_action action, const file_error& error) {
  return text_of_bytes(file_error_notice(action, error));
}

}  // namespace quorvane
