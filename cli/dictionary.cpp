// Reading the dictionary of -l and choosing its layout for each input.
#include "cli/dictionary.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "core/file_descriptor.h"
#include "core/file_error.h"
#include "core/product.h"
#include "core/text.h"

namespace quorvane {

std::optional<std::string> read_dictionary(const std::string& path,
                                           const interrupt_flag* interrupt) {
  file_descriptor in = file_descriptor::open_for_reading(path);
  std::string bytes;
  // A known size only saves regrowing the buffer. The loop still reads to the end, and the cap
  // keeps a huge file from reserving its whole size before it is refused.
  if (const std::optional<std::uint64_t> size = in.regular_size()) {
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*size, most_dictionary_bytes)));
  }
  constexpr std::size_t block_size = 64 * 1024;
  const std::unique_ptr<char[]> block(new char[block_size]);
  for (;;) {
    // Checked before each block too, so that a signal also stops a long read that never waits.
    // What was read so far is dropped.
    if (interrupt_raised(interrupt)) return std::nullopt;
    const std::optional<std::size_t> n = in.read_some(block.get(), block_size, interrupt);
    if (!n) return std::nullopt;
    if (*n == 0) return bytes;
    // Tested before the append, so the buffer never passes the limit. A file of exactly 64 MiB is
    // accepted.
    if (bytes.size() + *n > most_dictionary_bytes) {
      throw file_error(path, "larger than 64 MiB: no dictionary is that large");
    }
    bytes.append(block.get(), *n);
  }
}

dictionary::dictionary(std::string path, std::string bytes, std::optional<layout_format> format,
                       std::string table)
    : path_(std::move(path)), bytes_(std::move(bytes)) {
  options_.format = format;
  options_.table = std::move(table);
}

// The reference points into last_, and for a CDS ReadMe the next call replaces what it refers to.
// Copy the layout to keep or change it, as run_export does.
const layout& dictionary::layout_for(const std::string& input) {
  // Only a CDS ReadMe chooses by the input's name; every other layout is read once.
  if (last_ && last_->format != layout_format::cds) return *last_;
  const std::size_t slash = input.rfind('/');
  // Only the file name is passed on: "data/x.dat" gives "x.dat". Without a slash rfind returns
  // npos, npos + 1 wraps to 0 and the whole name is taken.
  options_.input_name = input == "-" ? std::string() : input.substr(slash + 1);
  last_ = read_layout(path_, bytes_, options_);
  return *last_;
}

std::string layout_error_text(const layout_error& e, const std::string& path) {
  // An error that carries a path already has it in what(), so adding `path` would name a file
  // twice.
  return e.path().empty() ? quoted_name(path) + ": " + e.reason() : e.what();
}

void tell_layout(const std::string& path, const layout& l, run_host& host) {
  host.tell(notice_kind::information, quoted_name(path) + ": " + layout_summary(l), product_name);
}

}  // namespace quorvane
