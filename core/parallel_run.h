// Cutting a regular input file in chunks on several cores, the output written in input order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/file_descriptor.h"
#include "core/file_error.h"
#include "core/output_file.h"
#include "core/run.h"

namespace quorvane {

// How many workers cut at once and in what pieces.
struct chunk_plan {
  unsigned workers = 1;
  std::size_t chunk_size = 0;       // bytes of input per chunk
  std::size_t output_capacity = 0;  // bytes of each worker's output buffer
};

// The workers for `jobs` (0: one per core the program may run on, at most 8), the chunk size
// (0: 1 MiB for up to 4 workers, 512 KiB for more, so that eight stay within a few MB) and the
// output buffer (0: a chunk and a quarter, room for data lines somewhat longer than the input
// lines). Never more workers than chunks of an input of `input_size` bytes.
chunk_plan plan_chunks(unsigned jobs, std::uint64_t input_size, std::size_t chunk_size = 0,
                       std::size_t output_capacity = 0);

// What a run in chunks came to.
struct chunked_stream {
  bool whole = false;        // every chunk was cut and written
  bool reader_gone = false;  // the reader of the output pipe went away (a quiet end)
  std::optional<file_error> read_error;
  std::optional<file_error> write_error;
  std::vector<std::string> preview;
  std::int64_t written = 0;
  std::int64_t shown = 0;
  line_counts counts;
  std::size_t carry_high_water = 0;
};

// Cuts the lines of `in`, a regular file of `size` bytes, that start at `from` (a line start)
// or later into `out` with `plan.workers` threads, the name line first when the request wants
// it. Each worker takes the next chunk, reads it with the
// bytes around it that tell where its lines start and end, cuts the lines that start in it into
// its own output buffer and writes that buffer when the chunks before it are written. The
// output, the counters and the preview are those of reading the file in one stream. Workers
// stop at the first failure (the first one is kept) or when the request's interrupt flag is
// set. `progress` is called about every 100 ms on the calling thread, which only waits. An
// unforeseen exception of a worker is thrown again on the calling thread.
chunked_stream cut_in_chunks(const run_request& request, file_descriptor& in, std::uint64_t from,
                             std::uint64_t size, output_file& out, const chunk_plan& plan,
                             const std::function<void(std::uint64_t bytes_done)>& progress);

}  // namespace quorvane
