// The progress line of a long run.
#include "cli/progress_meter.h"

#include <algorithm>
#include <cstdio>

#include "cli/options.h"

namespace quorvane {

// Builds the progress text for the caller to write, and keeps two things between calls: when a
// line was last made, which spaces the updates, and the widest line so far, which clear() has to
// blank.
std::optional<std::string> progress_meter::update(std::uint64_t done, std::uint64_t total,
                                                  clock::time_point now) {
  // With an unknown total the bytes done stand in for the size, so the line first appears once
  // more than 64,000,000 are done.
  const std::uint64_t size = total != 0 ? total : done;
  if (size <= min_bytes || now - last_ < interval) return std::nullopt;
  last_ = now;

  const double seconds = std::chrono::duration<double>(now - start_).count();
  const double rate = seconds > 0 ? static_cast<double>(done) / 1e6 / seconds : 0.0;
  char line[128];
  if (total != 0) {
    const unsigned percent = static_cast<unsigned>(done * 100 / total);
    std::snprintf(line, sizeof line, "%s: %u%%, %.1f MB/s", program_name, percent, rate);
  } else {
    std::snprintf(line, sizeof line, "%s: %.0f MB, %.1f MB/s", program_name,
                  static_cast<double>(done) / 1e6, rate);
  }
  std::string text = "\r";
  text += line;
  const std::size_t length = text.size() - 1;
  // After a 40-character line, one of 36 gets 4 spaces; drawn_ stays 40.
  if (length < drawn_) text.append(drawn_ - length, ' ');
  drawn_ = std::max(drawn_, length);
  return text;
}

std::string progress_meter::clear() {
  if (drawn_ == 0) return {};
  std::string text = "\r" + std::string(drawn_, ' ') + "\r";
  drawn_ = 0;
  return text;
}

}  // namespace quorvane
