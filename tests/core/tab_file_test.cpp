// Tests of delimiter files: completed names, round trips, and files that cannot be read or written.
#include "core/tab_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/file_error.h"
#include "tests/support/files.h"

namespace quorvane {
namespace {

using testing::expect_file_error;
using testing::read_bytes;
using testing::temp_folder;
using testing::write_bytes;
using lines = std::vector<std::string>;

// Expects `action` to throw a file_error naming `path` with `reason`.
template <typename Action>
void expect_reason(Action action, const std::string& path, const std::string& reason) {
  try {
    action();
    // Without this, an action that returns normally would pass the check unnoticed.
    ADD_FAILURE() << path << ": no error";
  } catch (const file_error& e) {
    EXPECT_EQ(e.path(), path);
    EXPECT_EQ(e.reason(), reason);
  }
}

TEST(tab_file_test, complete_tab_name) {
  struct case_row {
    const char* name;
    std::string typed;
    std::optional<std::string> completed;
  };
  // The extension is added only when there is no point anywhere in the typed text, folders
  // included, which is why "/home/my.dir/LAYOUT" and "./LAYOUT" stay as typed. A star, an empty
  // text or one of spaces only gives nullopt; a tab counts as a character.
  const case_row rows[] = {
      {"no point gets the extension", "LAYOUT", "LAYOUT.tab"},
      {"own extension kept", "LAYOUT.TXT", "LAYOUT.TXT"},
      {"point in a folder name", "/home/my.dir/LAYOUT", "/home/my.dir/LAYOUT"},
      {"point at the end", "LAYOUT.", "LAYOUT."},
      {"relative folder", "./LAYOUT", "./LAYOUT"},
      {"star refused", "LAY*", std::nullopt},
      {"star in a folder refused", "/tmp/*/LAYOUT.tab", std::nullopt},
      {"empty refused", "", std::nullopt},
      {"spaces only refused", "   ", std::nullopt},
      {"tab is not blank", "\t", "\t.tab"},
      {"surrounding spaces kept", " A ", " A .tab"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(complete_tab_name(row.typed), row.completed) << row.name;
  }
}

TEST(tab_file_test, written_file_holds_the_non_blank_lines_with_cr_lf) {
  temp_folder dir;
  std::string path = dir / "layout.tab";
  // Lines that are empty or hold only spaces are left out. The others keep their bytes, leading
  // and trailing spaces included, and the last one gets a CR LF as well.
  write_tab_file(
      path, {"CLIENT        1    8    8", "", "   ", "AMOUNT        9   12   20", " untrimmed  "});
  EXPECT_EQ(read_bytes(path),
            "CLIENT        1    8    8\r\nAMOUNT        9   12   20\r\n untrimmed  \r\n");
}

TEST(tab_file_test, all_blank_list_writes_an_empty_file) {
  temp_folder dir;
  std::string path = dir / "layout.tab";
  write_tab_file(path, {"", "    "});
  // The file is still created, with no bytes in it; read_bytes() finds no stray line end.
  EXPECT_EQ(read_bytes(path), "");
}

TEST(tab_file_test, blank_lines_are_read_and_dropped_when_written_back) {
  temp_folder dir;
  std::string path = dir / "layout.tab";
  write_bytes(path, "A             1    2    2\r\n\r\n   \r\nB             3    4    6\r\n");
  lines read = read_tab_file(path);
  // Reading keeps blank lines, so B is the fourth line here; after writing back it is the second.
  EXPECT_EQ(read, (lines{"A             1    2    2", "", "   ", "B             3    4    6"}));
  write_tab_file(path, read);
  EXPECT_EQ(read_tab_file(path), (lines{"A             1    2    2", "B             3    4    6"}));
}

TEST(tab_file_test, lines_are_read_as_they_stand) {
  temp_folder dir;
  struct case_row {
    const char* name;
    std::string bytes;
    lines expected;
    tab_line_ends ends;
  };
  const auto cr = tab_line_ends::cr;
  const auto lf_alone = tab_line_ends::lf_alone;
  // One CR anywhere makes CR the line end for the whole file: a LF right after a CR belongs to it,
  // and other LF are data. Thus "a\r\r\n" is "a" and an empty line, while "a\n\rb" is "a\n" and
  // "b". Only a file with LF and no CR is split at LF. A line end at the end of the file opens no
  // further line, and a file without line ends reports cr.
  const case_row rows[] = {
      {"empty file", "", {}, cr},
      {"last line without line end", "A\r\nB", {"A", "B"}, cr},
      {"short and long lines",
       "X\r\n" + std::string(40, 'y') + "\r\n",
       {"X", std::string(40, 'y')},
       cr},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}, cr},
      {"CR alone ends a line", "a\rb\r", {"a", "b"}, cr},
      {"LF before CR stays", "a\n\r\nb", {"a\n", "b"}, cr},
      {"a LF stays in its line when the file holds a CR, also the last byte",
       "a\nb\nc\rd\n",
       {"a\nb\nc", "d\n"},
       cr},
      {"blank lines", "\r\n\r\n  \r\n", {"", "", "  "}, cr},
      {"CR CR LF", "a\r\r\n", {"a", ""}, cr},
      {"LF CR", "a\n\rb", {"a\n", "b"}, cr},
      {"no line end at all", "A    1", {"A    1"}, cr},
      {"LF alone, no CR anywhere: lines at LF", "A    1\nB    2\n", {"A    1", "B    2"}, lf_alone},
      {"LF alone, blank lines and no last line end", "a\n\n  \nb", {"a", "", "  ", "b"}, lf_alone},
      {"LF alone, one line", "a\n", {"a"}, lf_alone},
  };
  for (const auto& row : rows) {
    write_bytes(dir / "in.tab", row.bytes);
    // Set to the opposite of what is expected, so that a reader that leaves it untouched fails the
    // check.
    tab_line_ends ends = row.ends == cr ? lf_alone : cr;
    EXPECT_EQ(read_tab_file(dir / "in.tab", &ends), row.expected) << row.name;
    EXPECT_EQ(ends, row.ends) << row.name;
    EXPECT_EQ(tab_lines_of(row.bytes), row.expected) << row.name << " (from bytes)";
    // The layout reader must split the same bytes into the same lines; the null pointer means that
    // no interrupt flag is given.
    const auto starts = read_layout_lines(dir / "in.tab", nullptr, &ends);
    ASSERT_TRUE(starts.has_value()) << row.name;
    // Stops the test on a mismatch, since the loop below indexes both lists with the same number.
    ASSERT_EQ(starts->size(), row.expected.size()) << row.name;
    for (std::size_t i = 0; i < starts->size(); ++i) {
      // At most the first 25 bytes are kept, but the length is that of the full line: the line of
      // 40 letters gives 25 bytes and length 40.
      EXPECT_EQ((*starts)[i].bytes, row.expected[i].substr(0, 25)) << row.name;
      EXPECT_EQ((*starts)[i].length, row.expected[i].size()) << row.name;
    }
    EXPECT_EQ(ends, row.ends) << row.name << " (layout lines)";
  }
}

TEST(tab_file_test, unreadable_file_is_reported_with_path_and_reason) {
  temp_folder dir;
  struct case_row {
    const char* name;
    std::string path;
    int err;
  };
  // On Linux a folder can be opened for reading and only the read fails with EISDIR, so errors
  // after a successful open count too.
  const case_row rows[] = {
      {"missing file", dir / "missing.tab", ENOENT},
      {"missing folder", dir / "nowhere/layout.tab", ENOENT},
      {"folder", dir.path(), EISDIR},
  };
  for (const auto& row : rows) {
    expect_file_error([&] { read_tab_file(row.path); }, row.path, row.err, row.name);
  }
}

TEST(tab_file_test, failed_write_is_reported_and_leaves_no_stray_file) {
  temp_folder dir;
  // Needed for the second case: without a folder in that place the write would succeed.
  ASSERT_EQ(::mkdir((dir / "folder.tab").c_str(), 0777), 0);
  struct case_row {
    const char* name;
    std::string path;
    int err;
  };
  // On Linux /dev/full opens normally and fails each write with ENOSPC, which tests an error that
  // comes after the file was opened.
  const case_row rows[] = {
      {"missing folder", dir / "nowhere/layout.tab", ENOENT},
      {"folder in the file's place", dir / "folder.tab", EISDIR},
      {"full device", "/dev/full", ENOSPC},
  };
  for (const auto& row : rows) {
    try {
      write_tab_file(row.path, {"A             1    2    2"});
      ADD_FAILURE() << row.name << ": no error";
    } catch (const file_error& e) {
      // The error has to name the path the caller gave, whatever other file the writing may
      // involve.
      EXPECT_EQ(e.path(), row.path) << row.name;
      EXPECT_EQ(e.reason(), std::strerror(row.err)) << row.name;
    }
  }
  // Only the folder made above may remain; a leftover helper file or a partly written one would
  // show up in this set.
  EXPECT_EQ(dir.names(), std::set<std::string>{"folder.tab"});
}

TEST(tab_file_test, save_replaces_an_earlier_file_and_keeps_its_mode) {
  temp_folder dir;
  std::string path = dir / "layout.tab";
  write_bytes(path, "OLD           1    1    1\r\n");
  // Under the common umask 022 a new file would get 0644, so 0640 shows that the mode was taken
  // over from the old file. chmod() itself is not subject to the umask.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  write_tab_file(path, {"NEW           2    2    3"});
  EXPECT_EQ(read_bytes(path), "NEW           2    2    3\r\n");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permission bits with set-user-ID, set-group-ID
  // and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.names(), std::set<std::string>{"layout.tab"});
}

TEST(tab_file_test, line_ends_across_block_boundaries) {
  // The reader takes 64 KiB at a time: put CR LF pairs and lines across that edge.
  const std::size_t block = 64 * 1024;
  temp_folder dir;
  // The four offsets put the pair at the end of the first block, split it with CR as last byte and
  // LF as first byte of the next, put it at the start of the second block, and let the line itself
  // run one byte over the edge.
  for (std::size_t cr_at : {block - 2, block - 1, block, block + 1}) {
    std::string first(cr_at, 'a');
    std::string bytes = first + "\r\nnext\r\n";
    write_bytes(dir / "in", bytes);
    EXPECT_EQ(read_tab_file(dir / "in"), (lines{first, "next"})) << "CR at offset " << cr_at;
  }
  // At 196613 bytes, starting at offset 2, this line touches four blocks and must be put together
  // from all of them.
  std::string longest(3 * block + 5, 'z');
  write_bytes(dir / "in", "x\r" + longest + "\r\n");
  EXPECT_EQ(read_tab_file(dir / "in"), (lines{"x", longest})) << "a line longer than a block";
  // The file is exactly one block long and no LF follows, so the reader meets the end of the file
  // while it may still expect one. No empty second line may result.
  write_bytes(dir / "in", std::string(block - 1, 'a') + "\r");
  EXPECT_EQ(read_tab_file(dir / "in").size(), 1u) << "CR as the last byte of a full block";
}

// A field table counts at most 32767 entries: a longer file is refused as it is read, whatever
// its lines hold, so that a huge file of blank lines takes no memory to speak of.
TEST(tab_file_test, more_than_32767_lines_are_refused) {
  temp_folder dir;
  std::string most;
  // 32767 blank lines, the largest number accepted; blank lines count like others.
  for (int i = 0; i < 32767; ++i) most += "\r\n";
  write_bytes(dir / "most.tab", most);
  EXPECT_EQ(read_tab_file(dir / "most.tab").size(), 32767u);
  write_bytes(dir / "more.tab", most + "x");
  // 20 MiB of CR are about 21 million empty lines, far past the limit.
  write_bytes(dir / "blank.tab", std::string(20 << 20, '\r'));
  const std::string most_at_lf(32767, '\n');
  write_bytes(dir / "most_lf.tab", most_at_lf);
  EXPECT_EQ(read_tab_file(dir / "most_lf.tab").size(), 32767u);
  write_bytes(dir / "more_lf.tab", most_at_lf + "x");
  write_bytes(dir / "blank_lf.tab", std::string(20 << 20, '\n'));
  for (const char* name : {"more.tab", "blank.tab", "more_lf.tab", "blank_lf.tab"}) {
    expect_reason([&] { read_tab_file(dir / name); }, dir / name, "more than 32767 field lines");
  }
  // Many LF are no reason to refuse a file whose lines end at CR, even when its first CR comes
  // only after them (in a later block).
  write_bytes(dir / "late_cr.tab", std::string(100000, '\n') + "\r\n");
  // The first block alone holds 65536 LF, more than the limit, yet the CR at offset 100000 turns
  // them all into data of one line. Too many LF can therefore be judged only once the rest of the
  // file is known to hold no CR.
  EXPECT_EQ(read_tab_file(dir / "late_cr.tab"), lines{std::string(100000, '\n')});
}

// The batch tool's layout holds of each line only the bytes an entry is made of, and its length.
TEST(tab_file_test, layout_lines_keep_what_a_field_line_uses) {
  temp_folder dir;
  // Exactly 25 bytes, the part that is kept of a line, so "tail" below is dropped from the bytes
  // but counted in the length: 25 + 4 = 29.
  const std::string field = "CLIENT        1    8    8";
  const std::string longest(3 * 64 * 1024 + 7, 'z');  // spans blocks
  // Mixes CR LF with a CR alone and ends without a line end; the last line must still be reported.
  write_bytes(dir / "in.tab", field + "tail\r\n\r\nshort\r" + longest + "\r\n" + field);
  const auto read = read_layout_lines(dir / "in.tab", nullptr);
  ASSERT_TRUE(read.has_value());
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {field, field.size() + 4},
      {"", 0},
      {"short", 5},
      {longest.substr(0, 25), longest.size()},
      {field, field.size()}};
  ASSERT_EQ(read->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*read)[i].bytes, expected[i].first) << "line " << i + 1;
    EXPECT_EQ((*read)[i].length, expected[i].second) << "line " << i + 1;
  }
  write_bytes(dir / "blank.tab", std::string(20 << 20, '\r'));
  expect_reason([&] { read_layout_lines(dir / "blank.tab", nullptr); }, dir / "blank.tab",
                "more than 32767 field lines");
  // Raised before the call, so the read has to give up: it returns no value instead of throwing or
  // handing back a part of the lines.
  interrupt_flag stop{1};
  EXPECT_FALSE(read_layout_lines(dir / "in.tab", &stop).has_value()) << "the flag stops it";
}

}  // namespace
}  // namespace quorvane
