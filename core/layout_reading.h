// What the dictionary readers share, inside the core: refusals, numbers, words compared without
// regard to case, lines, and the checks every field passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/layout_source.h"

namespace quorvane::layout_reading {

// The most fields one layout may hold, and the farthest column a field may reach: a few bytes
// of dictionary (`V1 TO V999999999 1-999999999`) must not ask for gigabytes.
inline constexpr std::size_t most_fields = 100000;
inline constexpr std::uint64_t farthest_column = 0x7fffffff;

[[noreturn]] void refuse(const std::string& path, std::size_t line, const std::string& what);

bool is_digit(char c);
bool is_letter(char c);
bool is_space(char c);  // space, tab, form feed, vertical tab
// A SAS or Stata name: a letter or an underscore, then letters, digits and underscores.
bool is_name_start(char c);
bool is_name_character(char c);
char upper_char(char c);
std::string upper(std::string_view t);
bool same_word(std::string_view a, std::string_view b);  // ASCII letters in either case
bool starts_with_word(std::string_view t, std::string_view word);
std::string_view trimmed(std::string_view t);  // without spaces and tabs at either end

// The value of `digits` when it is made of decimal digits only and is at most farthest_column.
std::optional<std::uint64_t> whole_number(std::string_view digits);

// One line of a dictionary, without its line end (LF, CR LF or CR alone), numbered from 1.
struct text_line_ref {
  std::string_view text;
  std::size_t number;
};
std::vector<text_line_ref> lines_of(std::string_view bytes);

// Checks a field as a dictionary gave it and adds it: a start of at least 1, a length of at
// least 1, an end not past farthest_column, and no more than most_fields fields.
void add_field(layout& l, const std::string& path, std::size_t line, std::string name,
               std::uint64_t start, std::uint64_t length);
// Refuses a list of `count` more fields when the layout would then hold more than most_fields.
void check_room(const layout& l, const std::string& path, std::size_t line, std::uint64_t count);

// Adds `note` once.
void add_note(layout& l, const std::string& note);

// The fields of a list of names written `V1 TO V9` (SPSS) or `V1-V9` (SAS): the prefix and the
// number of the first and last name, digits as wide as the first name's. Refused when the two
// names do not share a prefix or count down, or when the list holds more than most_fields.
std::vector<std::string> numbered_names(const std::string& path, std::size_t line,
                                        std::string_view first, std::string_view last,
                                        std::string_view joiner);

// The readers of each dialect. Each gets the bytes of the dictionary (a leading UTF-8 byte
// order mark taken off) and throws layout_error naming `path`.
layout read_tab_layout(const std::string& path, std::string_view bytes);
layout read_spss_layout(const std::string& path, std::string_view bytes);
layout read_sas_layout(const std::string& path, std::string_view bytes);
layout read_stata_layout(const std::string& path, std::string_view bytes);
layout read_cds_layout(const std::string& path, std::string_view bytes,
                       const layout_read_options& options);
layout read_csv_schema_layout(const std::string& path, std::string_view bytes);

// Whether the bytes hold what each reader starts from; no parse beyond that.
bool looks_like_tab(std::string_view bytes);
bool looks_like_spss(std::string_view bytes);
bool looks_like_sas(std::string_view bytes);
bool looks_like_stata(std::string_view bytes);
bool looks_like_cds(std::string_view bytes);
bool looks_like_csv_schema(std::string_view bytes);

}  // namespace quorvane::layout_reading
