// The host of a run without a window: notices on standard error, questions answered from the
// command line, a progress line on a terminal.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "cli/progress_meter.h"
#include "core/run.h"

namespace quorvane {

class console_host final : public run_host {
 public:
  // `replace` answers the overwrite question OK (-f), else Cancel; `quiet` drops information
  // notices (-q); `terminal` allows the progress line.
  console_host(std::FILE* err, bool replace, bool quiet, bool terminal)
      : err_(err), replace_(replace), quiet_(quiet), terminal_(terminal) {}

  void tell(notice_kind kind, const std::string& text, const std::string& title) override;
  // Never waits for an answer: prints the question and what was decided when it is Cancel.
  bool ask(const std::string& text, const std::string& title) override;
  void busy(bool on) override;
  // The derived name shows in the closing notice; nothing to do here.
  void set_output_path(const std::string&) override {}
  void progress(std::uint64_t bytes_done, std::uint64_t bytes_total) override;

  // Blanks the progress line, if one is on screen.
  void clear_progress();

 private:
  void notice(const std::string& text, const std::string& title);

  std::FILE* err_;
  bool replace_;
  bool quiet_;
  bool terminal_;
  std::optional<progress_meter> meter_;
};

// A notice as printed: the program's name, the text with each LF CR pair made one line break,
// and the title in parentheses unless it is the program's own.
std::string notice_line(const std::string& text, const std::string& title);

}  // namespace quorvane
