// The host of a run without a window.
#include "cli/console_host.h"

#include "cli/options.h"
#include "core/product.h"

namespace quorvane {

// "a", LF, CR, "b" comes out as "a", LF, "b". A CR that doesn't follow an LF is kept.
std::string notice_line(const std::string& text, const std::string& title) {
  std::string line = program_name;
  line += ": ";
  // The run's texts break their lines with LF CR, as the message boxes of the windows expect.
  for (std::size_t i = 0; i < text.size(); ++i) {
    line += text[i];
    if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == '\r') ++i;
  }
  if (title != product_name) line += " (" + title + ")";
  line += '\n';
  return line;
}

void console_host::notice(const std::string& text, const std::string& title) {
  // The progress line goes first, or the notice would be printed onto it.
  clear_progress();
  std::fputs(notice_line(text, title).c_str(), err_);
  std::fflush(err_);
}

void console_host::tell(notice_kind kind, const std::string& text, const std::string& title) {
  // Even a dropped notice takes the progress line off the screen. Warnings and stops are printed
  // despite -q.
  if (kind == notice_kind::information && quiet_) {
    clear_progress();
    return;
  }
  notice(text, title);
}

bool console_host::ask(const std::string& text, const std::string& title) {
  // With -f nothing is printed. Otherwise both lines go through notice() and not tell(), so -q
  // doesn't hide why the run stopped.
  if (replace_) return true;
  notice(text, title);
  notice("not replaced (-f replaces it)", product_name);
  return false;
}

void console_host::busy(bool on) {
  if (on) {
    meter_.emplace(progress_meter::clock::now());
  } else {
    // Must come before the reset: without a meter clear_progress() returns at once and the line
    // would stay on screen.
    clear_progress();
    meter_.reset();
  }
}

void console_host::progress(std::uint64_t bytes_done, std::uint64_t bytes_total) {
  if (!terminal_ || !meter_) return;
  // The meter decides from the clock and the counts whether there is anything to print; no text
  // means the screen is left as it is.
  if (auto text = meter_->update(bytes_done, bytes_total, progress_meter::clock::now())) {
    std::fputs(text->c_str(), err_);
    std::fflush(err_);
  }
}

void console_host::clear_progress() {
  if (!meter_) return;
  const std::string text = meter_->clear();
  if (!text.empty()) {
    std::fputs(text.c_str(), err_);
    std::fflush(err_);
  }
}

}  // namespace quorvane
