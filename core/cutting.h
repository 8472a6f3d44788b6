// The cutting loop behind run_extraction, open to the benchmarks and to tests of its limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/field.h"
#include "core/line_reader.h"
#include "core/run.h"

namespace quorvane {

// Where the cutter hands its output, one full buffer at a time (never per line).
class byte_sink {
 public:
  virtual ~byte_sink() = default;
  virtual void write(const char* data, std::size_t size) = 0;
};

// Turns blocks of input bytes into data lines: cuts every field out of every line, joins the
// pieces with the separator, ends each line in CR LF and collects the preview. Input may be
// fed in blocks of any size; a line that is not whole in one block is kept only up to the
// farthest field end, so memory stays bounded whatever the line length.
class line_cutter {
 public:
  // `fields` must all be cuttable: a length of 0, or a start of at least 1 and a length above 0.
  line_cutter(const std::vector<typ_field>& fields, std::string_view separator, byte_sink& sink,
              std::size_t out_capacity = std::size_t{1} << 20);
  line_cutter(const line_cutter&) = delete;
  line_cutter& operator=(const line_cutter&) = delete;

  // Writes the name line; it always enters the preview.
  void write_names();
  // Cuts the lines of the next block of input.
  void feed(const char* data, std::size_t size);
  // The input has ended: cuts a last line without line end and hands over all output.
  void finish();

  std::vector<std::string>& preview() { return preview_; }
  std::int64_t written() const { return written_; }
  std::int64_t shown() const { return shown_; }
  // Output bytes so far, those still in the buffer included.
  std::uint64_t output_size() const { return flushed_ + out_len_; }
  // The most bytes of one line ever held across blocks; never above the farthest field end.
  std::size_t carry_high_water() const { return reader_.carry_high_water(); }

 private:
  struct span {
    std::size_t offset;  // 0-based position of the field's first character
    std::size_t length;
  };

  void emit(const char* line, std::size_t size, const char* readable_end);
  void emit_slow(const char* line, std::size_t size);
  void append(const char* data, std::size_t size);
  void add_preview(const char* line, std::size_t size);
  void flush();

  std::vector<span> spans_;
  std::string separator_;
  std::string name_line_;                    // trim_right of each name, joined by the separator
  std::unique_ptr<char[]> separator_steps_;  // the separator with room to copy it in steps
  byte_sink& sink_;
  std::size_t farthest_end_;      // bytes of a line any field can reach
  line_reader reader_;            // keeps a line that spans blocks up to farthest_end_
  std::size_t max_line_out_ = 0;  // longest possible data line with its CR LF
  std::unique_ptr<char[]> out_;
  std::size_t out_capacity_;
  std::size_t out_len_ = 0;
  std::uint64_t flushed_ = 0;
  bool previewing_ = true;
  std::vector<std::string> preview_;
  std::int64_t written_ = 0;
  std::int64_t shown_ = 0;
};

// Buffer sizes of a run, and what it reports about its memory; run_extraction uses the
// defaults. Tests make the blocks small to put line ends on block boundaries.
struct run_tuning {
  std::size_t read_block = std::size_t{1} << 20;
  std::size_t write_block = std::size_t{1} << 20;
  // When set, receives the cutter's carry_high_water() at the end of the run.
  std::size_t* carry_high_water = nullptr;
};

run_result run_extraction(const run_request& request, run_host& host, const run_tuning& tuning);

}  // namespace quorvane
