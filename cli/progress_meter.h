// The progress line of a long run: when to draw it, what it says and how to blank it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

class progress_meter {
 public:
  using clock = std::chrono::steady_clock;
  // Inputs up to this size get no progress line.
  static constexpr std::uint64_t min_bytes = 64'000'000;
  // At most four lines a second.
  static constexpr std::chrono::milliseconds interval{250};

  explicit progress_meter(clock::time_point start) : start_(start), last_(start) {}

  // The text to write to the terminal now ("\r", the line, spaces over the rest of a longer
  // earlier line), or nothing: the input is not over min_bytes or the last line is too recent.
  // `total` is 0 when the input's size is unknown; the line then shows the bytes done.
  std::optional<std::string> update(std::uint64_t done, std::uint64_t total, clock::time_point now);

  // The text that blanks the line drawn last and puts the cursor back at its start; empty when
  // nothing is on screen. Afterwards nothing is.
  std::string clear();

 private:
  clock::time_point start_;
  clock::time_point last_;
  std::size_t drawn_ = 0;
};

}  // namespace quorvane
