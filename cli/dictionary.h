// The dictionary of -l: read once, and the layout it gives for each input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/interrupt.h"
#include "core/layout_source.h"
#include "core/run.h"

namespace quorvane {

// No dictionary of any dialect comes near this size; a file that does (a device, a data file
// given by mistake) is refused before it takes more memory.
inline constexpr std::size_t most_dictionary_bytes = std::size_t{64} << 20;

// The bytes of the dictionary at `path`, read in blocks; nullopt when `*interrupt` was set (by
// a signal handler) before its end, also while an open or a read waits on a pipe. Throws
// file_error, with the reason "larger than 64 MiB: ..." for a file past most_dictionary_bytes.
std::optional<std::string> read_dictionary(const std::string& path,
                                           const interrupt_flag* interrupt);

// The layout of one dictionary for the inputs it describes. Every dialect but a CDS ReadMe
// gives one layout for every input; a ReadMe gives the table that names the input's file.
class dictionary {
 public:
  dictionary(std::string path, std::string bytes, std::optional<layout_format> format,
             std::string table);

  // The layout for the data file `input` ("-" or empty: none named). Throws layout_error.
  const layout& layout_for(const std::string& input);

 private:
  std::string path_;
  std::string bytes_;
  layout_read_options options_;
  std::optional<layout> last_;
};

// A layout's error as the batch tool prints it: "setup.sps: line 12: ...". An error about the
// layout as a whole (it names no file) is put after `path`.
std::string layout_error_text(const layout_error& e, const std::string& path);

// Tells what was read from the dictionary at `path`: its summary, as information (-q drops it).
void tell_layout(const std::string& path, const layout& l, run_host& host);

}  // namespace quorvane
