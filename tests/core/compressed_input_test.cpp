// Tests of compressed inputs: data written by the compressors' own tools, read back through the
// reader and the decoding thread, whole, in pipes, damaged, interrupted.
#include "core/compressed_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/file_error.h"
#include "tests/support/files.h"

namespace quorvane {
namespace {

using testing::filtered_by;
using testing::temp_folder;
using testing::write_bytes;

struct compressor {
  compression kind;
  const char* command;  // reads standard input, writes standard output
};

const compressor compressors[] = {
    {compression::gzip, "gzip -c -n"},
    {compression::bzip2, "bzip2 -c"},
    {compression::xz, "xz -c"},
    {compression::zstd, "zstd -q -c"},
};

// Lines of fixed columns with CR LF ends, random enough that the compressed data spans several
// of the reader's compressed blocks (256 KiB).
std::string text_lines(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> letter(0, 63);
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    for (int c = 0; c < 60; ++c) text += alphabet[letter(random)];
    text += "\r\n";
  }
  return text;
}

// Every byte `read()` gives, `size` bytes asked at a time.
std::string read_all(input_reader& reader, std::size_t size) {
  std::string bytes;
  std::string block(size, '\0');
  while (const std::size_t n = reader.read(block.data(), size).value()) bytes.append(block, 0, n);
  return bytes;
}

// Every byte stream_input() hands over, with the given options.
std::string stream_all(file_descriptor& in, const stream_options& options = {}) {
  std::string bytes;
  const bool whole = stream_input(
      in, [&](const char* data, std::size_t n) { bytes.append(data, n); }, options);
  EXPECT_TRUE(whole);
  return bytes;
}

// A pipe whose read end the test reads while a thread writes `bytes` into the other and closes
// it.
class feeding_pipe {
 public:
  explicit feeding_pipe(std::string bytes) : bytes_(std::move(bytes)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    read_end_ = file_descriptor(fds[0], "pipe");
    writer_ = std::thread([this, fd = fds[1]] {
      file_descriptor out(fd, "pipe");
      // Small writes, so that the reader meets the start of the data in pieces too.
      for (std::size_t at = 0; at < bytes_.size(); at += 3) {
        out.write_all(bytes_.data() + at, std::min<std::size_t>(3, bytes_.size() - at));
        if (at > 30) {
          out.write_all(bytes_.data() + at + 3, bytes_.size() - at - 3);
          break;
        }
      }
    });
  }
  ~feeding_pipe() { writer_.join(); }
  file_descriptor& in() { return read_end_; }

 private:
  std::string bytes_;
  file_descriptor read_end_;
  std::thread writer_;
};

TEST(compressed_input_test, each_format_is_told_by_its_first_bytes_and_text_is_not) {
  for (const compressor& c : compressors) {
    EXPECT_EQ(compression_of(filtered_by(c.command, "ABC\r\n")), c.kind) << c.command;
    EXPECT_EQ(compression_of(filtered_by(c.command, "")), c.kind) << c.command << ", empty";
  }
  struct case_row {
    const char* name;
    std::string head;
    compression kind;
  };
  const case_row rows[] = {
      {"a zstd skippable frame first", std::string("\x5a\x2a\x4d\x18\x04\0\0\0", 8),
       compression::zstd},
      {"text that starts like bzip2", "BZh91 DUPONT  1520", compression::none},
      {"a bzip2 start cut short", "BZh91AY&S", compression::none},
      {"gzip magic with another method", "\x1f\x8b\x07\x00", compression::none},
      {"an xz start cut short",
       "\xfd"
       "7zXZ",
       compression::none},
      {"empty", "", compression::none},
      {"fixed columns", "A001  Dupont    1520.50\r\n", compression::none},
  };
  for (const case_row& row : rows) EXPECT_EQ(compression_of(row.head), row.kind) << row.name;
}

TEST(compressed_input_test, decompressed_bytes_are_the_original_at_every_read_size) {
  temp_folder dir;
  const std::string text = text_lines(8000, 1);
  for (const compressor& c : compressors) {
    const std::string once = filtered_by(c.command, text);
    // Streams written one after the other read as one, as the tools read them; an empty one
    // between them adds nothing.
    const std::string twice = once + filtered_by(c.command, "") + once;
    for (const auto& [data, want, label] :
         {std::tuple{once, text, "one stream"}, std::tuple{twice, text + text, "two streams"}}) {
      const std::string path = dir / "input";
      ASSERT_TRUE(write_bytes(path, data));
      for (const std::size_t size : {std::size_t{1} << 20, std::size_t{65536}, std::size_t{7}}) {
        SCOPED_TRACE(std::string(c.command) + ", " + label + ", reads of " + std::to_string(size));
        file_descriptor in = file_descriptor::open_for_reading(path);
        input_reader reader(in);
        EXPECT_EQ(read_all(reader, size), want);
        EXPECT_EQ(reader.kind(), c.kind);
        EXPECT_EQ(reader.bytes_in(), data.size());
      }
      file_descriptor in = file_descriptor::open_for_reading(path);
      stream_options small_blocks;
      small_blocks.block_size = 4093;
      EXPECT_EQ(stream_all(in, small_blocks), want) << c.command << ", " << label << ", streamed";
    }
  }
}

TEST(compressed_input_test, a_pipe_is_read_from_its_first_byte_on) {
  const std::string text = text_lines(2000, 2);
  struct case_row {
    const char* name;
    std::string bytes;
    std::string want;
  };
  const case_row rows[] = {
      {"plain text", text, text},
      {"plain text shorter than a signature", "AB\r\n", "AB\r\n"},
      {"nothing", "", ""},
      {"gzip", filtered_by("gzip -c -n", text), text},
      {"zstd", filtered_by("zstd -q -c", text), text},
  };
  for (const case_row& row : rows) {
    {
      feeding_pipe pipe(row.bytes);
      EXPECT_EQ(stream_all(pipe.in()), row.want) << row.name << ", streamed";
    }
    {
      feeding_pipe pipe(row.bytes);
      input_reader reader(pipe.in());
      EXPECT_EQ(read_all(reader, 4096), row.want) << row.name << ", read";
    }
  }
}

TEST(compressed_input_test, damaged_data_fails_naming_the_file_and_the_library_reason) {
  temp_folder dir;
  const std::string text = text_lines(3000, 3);
  struct case_row {
    std::string name;
    std::string bytes;
    std::string reason;  // empty: any reason the format's library gives
  };
  std::vector<case_row> rows;
  for (const compressor& c : compressors) {
    const std::string data = filtered_by(c.command, text);
    const std::string name = compression_name(c.kind);
    const std::string early = name + " data: unexpected end of file";
    rows.push_back({name + " cut in the middle", data.substr(0, data.size() / 2), early});
    rows.push_back({name + " without its last byte", data.substr(0, data.size() - 1), early});
    rows.push_back({name + " with only its signature", data.substr(0, signature_size), early});
    std::string flipped = data;
    flipped[flipped.size() / 2] ^= 0x55;
    rows.push_back({name + " with a byte changed in the middle", flipped, ""});
    rows.push_back({name + " then bytes that are no stream", data + "garbage\r\n", ""});
  }
  // The CRC-32 at the end of a gzip member is checked: a change there alone is caught.
  std::string crc = filtered_by("gzip -c -n", text);
  crc[crc.size() - 8] ^= 1;
  rows.push_back({"gzip with a wrong CRC", crc, "gzip data: incorrect data check"});

  for (const case_row& row : rows) {
    const std::string path = dir / "damaged";
    ASSERT_TRUE(write_bytes(path, row.bytes));
    const std::string format = compression_name(compression_of(row.bytes));
    auto check = [&](const file_error& e, const char* how) {
      EXPECT_EQ(e.path(), path) << row.name << how;
      if (row.reason.empty()) {
        EXPECT_TRUE(e.reason().starts_with(format + " data: ")) << row.name << how << e.reason();
      } else {
        EXPECT_EQ(e.reason(), row.reason) << row.name << how;
      }
    };
    try {
      file_descriptor in = file_descriptor::open_for_reading(path);
      input_reader reader(in);
      read_all(reader, 1 << 16);
      ADD_FAILURE() << row.name << ", read: no error";
    } catch (const file_error& e) {
      check(e, ", read");
    }
    try {
      file_descriptor in = file_descriptor::open_for_reading(path);
      stream_input(in, [](const char*, std::size_t) {}, {});
      ADD_FAILURE() << row.name << ", streamed: no error";
    } catch (const file_error& e) {
      check(e, ", streamed");
    }
  }
}

// Progress counts what was read of the file: against its size it tells how much is left. The
// text is so repetitive that its decompressed bytes would pass the file's size many times over.
TEST(compressed_input_test, progress_counts_compressed_bytes) {
  temp_folder dir;
  std::string text;
  for (int i = 0; i < 40000; ++i) text += "A001  Dupont    1520.50\r\n";
  for (const compressor& c : compressors) {
    const std::string data = filtered_by(c.command, text);
    ASSERT_LT(data.size() * 20, text.size()) << c.command;
    ASSERT_TRUE(write_bytes(dir / "input", data));
    std::vector<std::uint64_t> reported;
    stream_options options;
    options.block_size = 1 << 16;
    options.progress_interval = std::chrono::milliseconds(0);
    options.progress = [&](std::uint64_t done) { reported.push_back(done); };
    file_descriptor in = file_descriptor::open_for_reading(dir / "input");
    EXPECT_EQ(stream_all(in, options), text) << c.command;
    ASSERT_FALSE(reported.empty()) << c.command;
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end())) << c.command;
    EXPECT_LE(reported.back(), data.size()) << c.command;
    EXPECT_GT(reported.back(), 0u) << c.command;
  }
}

// The calling thread stops, and the decoding thread with it, when the flag rises or the
// consumer fails; memory stays a few blocks however far the decoder could run ahead.
TEST(compressed_input_test, the_consumer_stops_the_decoding_thread) {
  temp_folder dir;
  const std::string text = text_lines(20000, 4);
  ASSERT_TRUE(write_bytes(dir / "input", filtered_by("zstd -q -c", text)));
  stream_options options;
  options.block_size = 4096;
  interrupt_flag flag = 0;
  options.interrupt = &flag;

  std::size_t blocks = 0;
  file_descriptor in = file_descriptor::open_for_reading(dir / "input");
  EXPECT_FALSE(stream_input(
      in,
      [&](const char*, std::size_t) {
        if (++blocks == 3) flag = 1;
      },
      options));
  EXPECT_EQ(blocks, 3u);

  flag = 0;
  blocks = 0;
  file_descriptor again = file_descriptor::open_for_reading(dir / "input");
  EXPECT_THROW(stream_input(
                   again,
                   [&](const char*, std::size_t) {
                     if (++blocks == 2) throw std::runtime_error("disk full");
                   },
                   options),
               std::runtime_error);
  EXPECT_EQ(blocks, 2u);
}

// A pipe that delivers the start of a compressed stream and then nothing: the decoding thread
// waits on it, and the interrupt still ends the run rather than a wait for the writer.
TEST(compressed_input_test, a_stalled_pipe_does_not_hold_up_the_interrupt) {
  const std::string data = filtered_by("gzip -c -n", text_lines(20000, 5));
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  file_descriptor in(fds[0], "pipe");
  file_descriptor writer(fds[1], "pipe");
  writer.write_all(data.data(), 4096);
  interrupt_flag flag = 0;
  stream_options options;
  options.interrupt = &flag;
  std::thread raiser([&flag] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    flag = 1;
  });
  EXPECT_FALSE(stream_input(
      in, [](const char*, std::size_t) {}, options));
  raiser.join();
}

}  // namespace
}  // namespace quorvane
