// Fuzzes the cutting loop and the extraction run against a plain reference of the output rules,
// and the run in chunks against the run on one thread.
//
// The input is a header, a field table and the data:
//   byte 0: bit 0 names wanted; bits 1-2 the separator (";", tab, none, "<\r\n>");
//           bit 3 the last field made uncuttable from its own two bytes: with bit 4 a start of
//           0 to -99 and a length of at least 1, without it a length of -1 to -100;
//           bits 5-7: the field table repeated 2^n times for the layout that --csv and --trim
//           cut (see check_shaped_wide_layout)
//   byte 1: read block size, byte 2: output buffer size (see block_size)
//   byte 3: how often the data is repeated: once below 200, then 32 times (byte - 199), at
//           most to 128 KiB, so that short inputs can pass the preview limit
//   byte 4: bits 0-3 the number of fields, 1 to 16; bit 4 columns counted in UTF-8 characters
//           (against a plain decoder of its own) instead of bytes
//   then 4 bytes per field: start, length (see field_of) and two name characters
//   the rest: the data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/compressed_input.h"
#include "core/cutting.h"
#include "core/field.h"
#include "core/run.h"
#include "tests/fuzz/fuzz_support.h"

namespace quorvane::fuzzing {
namespace {

constexpr std::size_t header_size = 5;
constexpr std::size_t field_size = 4;
// Enough to pass the preview limit, small enough to keep a run quick.
constexpr std::size_t max_data = std::size_t{128} << 10;
// The run's blocks grow with the data so that it makes at most about this many reads and
// writes: tiny blocks matter at line ends, not a hundred thousand times over.
constexpr std::size_t max_run_blocks = 1024;

struct cut_case {
  bool names = true;
  column_rule columns = column_rule::bytes;
  unsigned widening = 1;  // copies of the field table in the shaped wide layout
  std::string separator;
  bool bad_field = false;
  std::size_t read_block = 1;
  std::size_t write_block = 1;
  std::vector<typ_field> fields;
  std::string data;
};

// 1 to 240, then powers of two from 64 up to 1 MiB.
std::size_t block_size(std::uint8_t b) {
  return b < 240 ? std::size_t{b} + 1u : std::size_t{1} << (6 + (b - 240) % 15);
}

// A cuttable field: start 1 to 255 or 32767; length 0 to 254 or 32767.
typ_field field_of(const std::uint8_t* p) {
  typ_field f;
  f.start = p[0] == 255 ? 32767 : static_cast<std::int16_t>(p[0] + 1);
  f.length = p[1] == 255 ? 32767 : static_cast<std::int16_t>(p[1]);
  f.name = std::string{static_cast<char>(p[2]), static_cast<char>(p[3])} + std::string(8, ' ');
  return f;
}

bool parse(const std::uint8_t* data, std::size_t size, cut_case& c) {
  if (size < header_size) return false;
  const std::size_t count = data[4] % 16 + 1;
  if (size < header_size + count * field_size) return false;
  static const char* const separators[] = {";", "\t", "", "<\r\n>"};
  c.names = (data[0] & 1) != 0;
  c.columns = (data[4] & 16) != 0 ? column_rule::utf8 : column_rule::bytes;
  c.separator = separators[(data[0] >> 1) & 3];
  c.bad_field = (data[0] & 8) != 0;
  c.widening = 1u << (data[0] >> 5);
  c.read_block = block_size(data[1]);
  c.write_block = block_size(data[2]);
  const std::uint8_t* p = data + header_size;
  for (std::size_t i = 0; i < count; ++i, p += field_size) c.fields.push_back(field_of(p));
  const std::string part(reinterpret_cast<const char*>(p), data + size - p);
  std::size_t repeat = data[3] < 200 ? 1 : (data[3] - 199) * 32u;
  if (!part.empty()) repeat = std::min(repeat, std::max<std::size_t>(1, max_data / part.size()));
  for (std::size_t i = 0; i < repeat; ++i) c.data += part;
  if (c.bad_field) {
    const std::uint8_t* last = p - field_size;
    typ_field& f = c.fields.back();
    if (data[0] & 16) {
      f.start = static_cast<std::int16_t>(-(last[0] % 100));
      f.length = static_cast<std::int16_t>(std::max<int>(f.length, 1));
    } else {
      f.length = static_cast<std::int16_t>(-1 - last[1] % 100);
    }
  }
  return true;
}

// The bytes of the character at `i` of `s`, the plain way: a code point decoded from its lead
// and continuation bytes is a character when it is in the range its length encodes (no
// overlong form), not a surrogate and not past U+10FFFF; anything else is a byte of its own.
std::size_t reference_character(const std::string& s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n;
  char32_t point;
  char32_t least;
  if ((c & 0xE0) == 0xC0) {
    n = 2, point = c & 0x1F, least = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, point = c & 0x0F, least = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, point = c & 0x07, least = 0x10000;
  } else {
    return 1;
  }
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 1;
    point = (point << 6) | (b & 0x3F);
  }
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 1;
  return n;
}

// The piece of `line` at the 1-based column `start`, `length` columns long, under `columns`.
std::string reference_piece(const std::string& line, std::size_t start, std::size_t length,
                            column_rule columns) {
  if (length == 0) return {};
  if (columns == column_rule::bytes)
    return start <= line.size() ? line.substr(start - 1, length) : "";
  std::size_t from = line.size();
  std::size_t column = 1;
  for (std::size_t i = 0; i < line.size(); i += reference_character(line, i), ++column) {
    if (column == start) from = i;
    if (column == start + length) return line.substr(from, i - from);
  }
  return line.substr(std::min(from, line.size()));
}

struct expected_output {
  std::string bytes;
  std::vector<std::string> preview;
  std::int64_t written = 0;
  std::int64_t shown = 0;
};

// The output built the plain way: pieces by 1-based start and length, joined, CR LF after each
// line; a line enters the preview while the output, that line included, is at most the limit.
expected_output reference(const cut_case& c) {
  expected_output out;
  bool previewing = true;
  auto add = [&](const std::string& line, bool always_shown) {
    out.bytes += line + "\r\n";
    ++out.written;
    if (always_shown || (previewing && out.bytes.size() <= preview_limit)) {
      out.preview.push_back(line);
      out.shown = out.written;
    } else {
      previewing = false;
    }
  };
  if (c.names) {
    std::string line;
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      std::string name = c.fields[i].name;
      name.erase(name.find_last_not_of(' ') + 1);
      line += (i > 0 ? c.separator : "") + name;
    }
    add(line, true);
  }
  for (const std::string& input : reference_lines(c.data)) {
    std::string line;
    for (std::size_t i = 0; i < c.fields.size(); ++i) {
      const typ_field& f = c.fields[i];
      if (i > 0) line += c.separator;
      line += reference_piece(input, static_cast<std::size_t>(f.start),
                              static_cast<std::size_t>(f.length), c.columns);
    }
    add(line, false);
  }
  return out;
}

class collecting_sink final : public byte_sink {
 public:
  explicit collecting_sink(std::size_t capacity) : capacity_(capacity) {}
  void write(const char* data, std::size_t size) override {
    require(size > 0 && size <= capacity_, "the cutter hands over at most one full buffer");
    bytes.append(data, size);
  }
  std::string bytes;

 private:
  std::size_t capacity_;
};

// The cutter fed in blocks whose sizes wander around the read block size.
void check_cutter(const cut_case& c, const expected_output& expected) {
  collecting_sink sink(c.write_block);
  cut_options options;
  options.separator = c.separator;
  options.columns = c.columns;
  line_cutter cutter(c.fields, options, sink, c.write_block);
  if (c.names) cutter.write_names();
  std::uint32_t state = static_cast<std::uint32_t>(c.read_block * 2654435761u) | 1u;
  for (std::size_t at = 0; at < c.data.size();) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const std::size_t n = std::min(c.data.size() - at, 1 + state % (2 * c.read_block));
    cutter.feed(c.data.data() + at, n);
    at += n;
  }
  cutter.finish();
  require(sink.bytes == expected.bytes, "the cutter's output matches the reference");
  require(cutter.output_size() == expected.bytes.size(), "output_size counts every byte");
  require(cutter.preview() == expected.preview, "the cutter's preview matches the reference");
  require(cutter.written() == expected.written, "the cutter counts the lines written");
  require(cutter.shown() == expected.shown, "the cutter counts the lines shown");
  std::size_t farthest = 0;
  for (const typ_field& f : c.fields)
    if (f.length > 0) farthest = std::max<std::size_t>(farthest, f.start - 1 + f.length);
  // Under the utf8 rule a column's bytes are known only once counted: see line_bytes_needed().
  require(cutter.carry_high_water() <=
              (c.columns == column_rule::utf8 ? cutter.line_bytes_needed() : farthest),
          "a held line is kept up to the farthest field");
}

// --csv and --trim, the reference way: spaces off both ends, then double quotes around a piece
// that holds a double quote, CR, LF or the separator, each double quote doubled.
std::string shaped(std::string piece, const std::string& separator, bool csv, bool trim) {
  if (trim) {
    piece.erase(0, std::min(piece.size(), piece.find_first_not_of(' ')));
    piece.erase(piece.find_last_not_of(' ') + 1);
  }
  if (!csv || (piece.find_first_of("\"\r\n") == std::string::npos &&
               (separator.empty() || piece.find(separator) == std::string::npos))) {
    return piece;
  }
  std::string quoted = "\"";
  for (const char ch : piece) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
  return quoted + "\"";
}

// The field table copied `widening` times (up to 2048 fields, many of them 32767 bytes long,
// so that a line's widest output passes the output buffer many times over) and cut with --csv,
// --trim or both, through small and large output buffers, against the reference.
void check_shaped_wide_layout(const cut_case& c) {
  std::vector<typ_field> fields;
  for (unsigned i = 0; i < c.widening; ++i)
    fields.insert(fields.end(), c.fields.begin(), c.fields.end());
  // Each data line gives at most its length per field: keep the output to a few MB.
  const std::string data =
      c.data.substr(0, std::max<std::size_t>(64, (4u << 20) / fields.size() / 8));
  for (const auto& [csv, trim] : {std::pair{true, false}, {false, true}, {true, true}}) {
    std::string expected;
    std::vector<std::string> preview;
    bool previewing = true;
    auto add = [&](const std::string& line, bool always_shown) {
      expected += line + "\r\n";
      if (always_shown || (previewing && expected.size() <= preview_limit)) {
        preview.push_back(line);
      } else {
        previewing = false;
      }
    };
    std::string names;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::string name = fields[i].name;
      name.erase(name.find_last_not_of(' ') + 1);
      names += (i > 0 ? c.separator : "") + shaped(name, c.separator, csv, trim);
    }
    add(names, true);
    for (const std::string& input : reference_lines(data)) {
      std::string line;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string piece =
            reference_piece(input, static_cast<std::size_t>(fields[i].start),
                            static_cast<std::size_t>(fields[i].length), c.columns);
        line += (i > 0 ? c.separator : "") + shaped(piece, c.separator, csv, trim);
      }
      add(line, false);
    }
    cut_options options;
    options.separator = c.separator;
    options.csv = csv;
    options.trim = trim;
    options.columns = c.columns;
    for (const std::size_t buffer : {c.write_block, std::size_t{1} << 20}) {
      collecting_sink sink(buffer);
      line_cutter cutter(fields, options, sink, buffer);
      cutter.write_names();
      for (std::size_t at = 0; at < data.size(); at += c.read_block)
        cutter.feed(data.data() + at, std::min(c.read_block, data.size() - at));
      cutter.finish();
      require(sink.bytes == expected, "a wide layout is shaped as the reference shapes it");
      require(cutter.preview() == preview, "a wide layout's preview matches the reference");
    }
  }
}

class answering_host final : public run_host {
 public:
  void tell(notice_kind kind, const std::string&, const std::string&) override {
    kinds.push_back(kind);
  }
  bool ask(const std::string&, const std::string&) override {
    ++questions;
    return true;
  }
  void busy(bool) override {}
  void set_output_path(const std::string&) override { ++paths_set; }

  std::vector<notice_kind> kinds;
  int questions = 0;
  int paths_set = 0;
};

void check_run(const cut_case& c, const expected_output& expected, const scratch_folder& folder) {
  run_request request;
  request.separator = c.separator;
  request.input_path = folder / "in.txt";
  request.output_path = folder / "out.txt";
  request.names_wanted = c.names;
  request.fields = c.fields;
  request.columns = c.columns;
  write_bytes(request.input_path, c.data);
  std::filesystem::remove(request.output_path);
  answering_host host;
  run_tuning tuning;
  tuning.read_block = std::max(c.read_block, c.data.size() / max_run_blocks);
  tuning.write_block = std::max(c.write_block, expected.bytes.size() / max_run_blocks);
  const run_result result = run_extraction(request, host, tuning);
  require(host.questions == 0 && host.paths_set == 0, "a new, named output needs no question");
  if (c.bad_field) {
    require(result.outcome == run_outcome::refused_bad_field, "an uncuttable field is refused");
    require(host.kinds == std::vector<notice_kind>{notice_kind::warning}, "one warning");
    require(!std::filesystem::exists(request.output_path), "a refused run writes nothing");
    return;
  }
  require(result.outcome == run_outcome::done, "the run is done");
  require(host.kinds == std::vector<notice_kind>{notice_kind::information},
          "one notice at the end");
  require(result.output_path == request.output_path, "the output path as given");
  require(read_bytes(request.output_path) == expected.bytes, "the run's output matches");
  require(result.preview == expected.preview, "the run's preview matches the reference");
  require(result.written == expected.written, "the run counts the lines written");
  require(result.shown == expected.shown, "the run counts the lines shown");
}

struct run_seen {
  run_result result;
  std::string output;
  std::vector<notice_kind> kinds;
};

run_seen run_file(const run_request& request, const run_tuning& tuning) {
  std::filesystem::remove(request.output_path);
  answering_host host;
  run_seen seen;
  seen.result = run_extraction(request, host, tuning);
  seen.output = read_bytes(request.output_path);
  seen.kinds = host.kinds;
  return seen;
}

// The same input cut in chunks, by several workers, and by the calling thread alone, gives the
// same result, line counts and line-end facts included. The chunk size, the number of workers
// and their output buffers come from the case's own bytes, so that a crash replays.
void check_chunks(const cut_case& c, const scratch_folder& folder) {
  std::uint32_t state = 2166136261u;
  for (const char ch : c.data) state = (state ^ static_cast<std::uint8_t>(ch)) * 16777619u;
  state |= 1u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  run_request request;
  request.separator = c.separator;
  request.input_path = folder / "in.txt";
  request.output_path = folder / "out.txt";
  request.names_wanted = c.names;
  request.fields = c.fields;
  request.columns = c.columns;
  request.count_line_feeds = true;
  request.jobs = 1;
  run_tuning tuning;
  tuning.read_block = std::max(c.read_block, c.data.size() / max_run_blocks);
  tuning.write_block = std::max(c.write_block, c.data.size() / max_run_blocks);
  const run_seen single = run_file(request, tuning);

  // Chunks of a few bytes put every line end and CR LF pair on an edge; larger ones let a line
  // cross many of them. At most about max_run_blocks chunks keep a run quick.
  const std::size_t chunk = next() % 2 == 0 ? 1 + next() % 64 : 1 + next() % (c.data.size() + 1);
  request.jobs = 2 + next() % 7;
  tuning.chunk_size = std::max(chunk, c.data.size() / max_run_blocks);
  tuning.chunk_output = next() % 2 == 0 ? 0 : 1 + next() % 256;
  const run_seen chunked = run_file(request, tuning);

  require(single.result.outcome == run_outcome::done, "the single-thread run is done");
  require(chunked.output == single.output, "chunks: the same output");
  require(chunked.kinds == single.kinds, "chunks: the same notices");
  require(chunked.result == single.result, "chunks: the same result, counts included");
}

}  // namespace
}  // namespace quorvane::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane::fuzzing;
  static const scratch_folder folder;
  cut_case c;
  if (!parse(data, size, c)) return 0;
  if (c.bad_field) {
    check_run(c, {}, folder);
    return 0;
  }
  const expected_output expected = reference(c);
  check_cutter(c, expected);
  // A file that begins as a compressed stream does is read decompressed; the cutter's check
  // above covers its bytes as plain text.
  if (quorvane::compression_of(c.data) == quorvane::compression::none) {
    check_run(c, expected, folder);
    check_chunks(c, folder);
  }
  check_shaped_wide_layout(c);
  return 0;
}
