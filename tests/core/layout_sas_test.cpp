// Tests of the SAS program reader: column and pointer input, informats as written in real load
// programs, user informats, INFILE's options, and what cannot be a one-line fixed layout.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/layout_source.h"
#include "tests/support/layouts.h"

namespace quorvane {
namespace {

using testing::expect_refused;
using testing::layout_of;
using testing::spans_of;

// Each row is a whole SAS program read from text, and its fields are compared as NAME:first-last,
// counted from 1 with both ends included, so the lone column in "C 6" comes out as 6-6. The loop
// also holds all rows to one format, one construct name and no skipped lines; a program with
// FIRSTOBS= therefore belongs in infile_options, not here.
TEST(layout_sas_test, forms_of_input) {
  const struct {
    const char* name;
    std::string text;
    std::string spans;
    // Counts the fields that have implied decimals, not the decimal places. "CASE 1-8 .2 W 9-12.1"
    // makes 2, while "Z 15-16 .0" adds nothing. Rows without such fields leave it at 0.
    std::size_t implied = 0;
  } cases[] = {
      {"column input, DATA; without a name", "DATA;\nINFILE 'x';\nINPUT ID 1-4 NAME $ 5-14;\n",
       "ID:1-4 NAME:5-14"},
      {"spaces optional around $ and -, one column alone",
       "data;\ninfile 'x';\ninput A$1-2 B $3 - 5 C 6 D$ 7-8;\nrun;\n", "A:1-2 B:3-5 C:6-6 D:7-8"},
      {"implied decimals in column input, with or without a space",
       "DATA x; INFILE 'x';\nINPUT CASE 1-8 .2 W 9-12.1 S $ 13-14 Z 15-16 .0;\n",
       "CASE:1-8 W:9-12 S:13-14 Z:15-16", 2},
      {"pointer input with $CHARw., w., w.d and $w.",
       "DATA x; INFILE 'x';\nINPUT @1 KEY 14. @15 NAME $CHAR10. @25 AMT 8.2 @33 CODE $3.;\n",
       "KEY:1-14 NAME:15-24 AMT:25-32 CODE:33-35", 1},
      {"odd spellings: $ set apart from its width, Zw.d with leading zeros",
       "DATA x; INFILE 'x';\nINPUT @1 A $   5. @6 B Z0012.4 @18 C $ CHAR2.;\n",
       "A:1-5 B:6-17 C:18-19", 1},
      {"a field without @ goes on from the one before; +n moves on",
       "DATA x; INFILE 'x';\nINPUT A 1-2 B $CHAR3. +2 C 4. @20 D 1-3 E $2.;\n",
       "A:1-2 B:3-5 C:8-11 D:1-3 E:4-5"},
      {"#1 is the case's first line", "DATA x; INFILE 'x';\nINPUT #1 A 1-2;\n", "A:1-2"},
      {"a list of names with its informats, taken in turn",
       "DATA x; INFILE 'x';\nINPUT (V1-V4) ($CHAR2. +1 1.) @20 (P Q) (2*$3.);\n",
       "V1:1-2 V2:4-4 V3:5-6 V4:8-8 P:20-22 Q:23-25"},
      {"comments: /* */, * statements, and statements read past",
       "/* header */\n* INPUT X 1-2;\nDATA x;\n  INFILE 'x';\n  LENGTH A $ 2;\n  ATTRIB A "
       "LABEL=\"a;b\";\n  FORMAT A $2.;\n  LABEL A='the A';\n  INPUT A $ 1-2 /* inline */ B 3-4;"
       "\nRUN;\n",
       "A:1-2 B:3-4"},
  };
  // Two rows worth tracing when the column pointer changes. After B ends at 5 the next free column
  // is 6, "+2" moves it to 8, and "C 4." takes 8-11. In "(V1-V4) ($CHAR2. +1 1.)" the informats
  // start over when they run out: V1 takes 1-2, column 3 is skipped, V2 takes 4, V3 takes 5-6,
  // column 7 is skipped and V4 takes 8.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const layout l = layout_of(c.text);
    EXPECT_EQ(l.format, layout_format::sas);
    EXPECT_EQ(l.construct, "SAS INPUT");
    EXPECT_EQ(spans_of(l), c.spans);
    EXPECT_EQ(l.implied_decimals, c.implied);
    EXPECT_EQ(l.skip_lines, 0u);
  }
}

TEST(layout_sas_test, infile_options) {
  const layout l =
      layout_of("DATA;\nINFILE \"d.txt\" LRECL = 47 FIRSTOBS=3 MISSOVER;\nINPUT A 1-2;\n");
  EXPECT_EQ(l.record_length, std::optional<std::uint64_t>(47));
  // FIRSTOBS= names the first line to read, so 3 leaves two lines to skip.
  EXPECT_EQ(l.skip_lines, 2u);
  // The value of &len is not known from the text. The program is still read, and the length stays
  // unset instead of becoming 0 or a refusal.
  const layout macro = layout_of("DATA;\nINFILE \"d.txt\" LRECL=&len;\nINPUT A 1-2;\n");
  EXPECT_EQ(macro.record_length, std::nullopt) << "a record length in a macro variable";
}

// Load programs read numbers with informats of their own: PROC FORMAT's INVALUE tells their
// width; an informat the file does not define takes the gap to the next @, or to LRECL.
TEST(layout_sas_test, user_informats) {
  // Shared by the first two rows, once ahead of the data step and once behind it. Each informat
  // gets its width another way: N12P2F from its 12-character value, N5PF from DEFAULT=5 in spite
  // of MAX=9 and the shorter '-9', ONLYOTHER from the 7. under OTHER, and $SEXF from 'FEMALE',
  // which is 6 long and puts S in 27-32. The one implied decimal of the first row comes from the
  // 12.2 in N12P2F.
  const std::string formats =
      "PROC FORMAT;\n"
      "  INVALUE N2PF\n    '-9' = .\n    '-8' = .A\n    OTHER = (|2.|)\n  ;\n"
      "  INVALUE N12P2F\n    '-99999999.99' = .\n    OTHER = (|12.2|)\n  ;\n"
      "  INVALUE N5PF (DEFAULT=5 MAX=9)\n    '-9' = .\n  ;\n"
      "  INVALUE ONLYOTHER\n    OTHER = (|7.|)\n  ;\n"
      "  INVALUE $SEXF\n    'MALE', 'FEMALE' = 'M'\n    OTHER = 'X'\n  ;\n"
      "RUN;\n";
  const struct {
    const char* name;
    std::string text;
    std::string spans;
    std::size_t implied = 0;
    std::vector<std::string> notes = {};
  } cases[] = {
      {"widths from the longest value, DEFAULT= and OTHER=",
       formats + "DATA x;\nINFILE 'x' LRECL=40;\nINPUT @1 A N2PF. @3 B N12P2F. @15 C N5PF. "
                 "@20 D ONLYOTHER. @27 S $SEXF.;\n",
       "A:1-2 B:3-14 C:15-19 D:20-26 S:27-32", 1},
      {"informats defined after the data step",
       "DATA x;\nINFILE 'x';\nINPUT @1 A N2PF.;\n" + formats, "A:1-2"},
      {"undefined informats: the gap to the next @, the last to LRECL",
       "DATA x;\nINFILE 'x' LRECL = 30;\nINPUT @1 A N3PF. @4 B N8P2F. @12 C $CHAR5. @17 D N9F.;\n",
       "A:1-3 B:4-11 C:12-16 D:17-30",
       0,
       {"3 fields take their width from the gap to the next field (informat not defined in the "
        "file)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const layout l = layout_of(c.text);
    EXPECT_EQ(spans_of(l), c.spans);
    EXPECT_EQ(l.implied_decimals, c.implied);
    // Compared as a whole list, so the first two rows also prove that a defined informat leaves no
    // note about gaps. In the third row A runs from 1 up to the @4, and D from 17 to LRECL 30. The
    // digits in an undefined name count for nothing: N9F gets 14 columns, and N8P2F adds no
    // implied decimal.
    EXPECT_EQ(l.notes, c.notes);
  }
}

// Two IF statements recode to missing, yet the note appears once. The order of the notes is part
// of the expectation.
TEST(layout_sas_test, value_labels_and_missing_value_recodes_are_noted) {
  const layout l = layout_of(
      "PROC FORMAT; VALUE SEXF 1='M' 2='F'; RUN;\nDATA; INFILE 'x'; INPUT A 1-2;\n"
      "IF A = 99 THEN A = .;\nIF A = 98 THEN A = .A;\n");
  EXPECT_EQ(l.notes,
            (std::vector<std::string>{"value labels ignored", "missing-value codes ignored"}));
  // The same VALUE statement inside a comment must leave no note, so comments have to be gone
  // before statements are searched for.
  EXPECT_TRUE(layout_of("/* PROC FORMAT; VALUE SEXF 1='M'; */\nDATA; INFILE 'x'; INPUT A 1-2;\n")
                  .notes.empty());
}

TEST(layout_sas_test, refusals_name_the_line_and_the_construct) {
  const struct {
    const char* name;
    std::string text;
    // The line where the offending construct stands, counted from 1, not where its statement
    // begins: "#2" is reported at 4 although INPUT is on 3, and DSD at 3 although INFILE is on 2.
    std::size_t line;
    std::string part;
  } cases[] = {
      {"a second line: #2", "DATA;\nINFILE 'x';\nINPUT A 1-2\n #2 B 1-2;\n", 4, "#2"},
      {"a second line: /", "DATA;\nINFILE 'x';\nINPUT A 1-2 /\n B 1-2;\n", 3, "/"},
      {"list input", "DATA;\nINFILE 'x';\nINPUT A B C;\n", 3, "list input"},
      {"list input with a modifier", "DATA;\nINFILE 'x';\nINPUT A : $10.;\n", 3, "list input"},
      {"a delimiter", "DATA;\nINFILE 'x.csv' DLM=',';\nINPUT A $ B $;\n", 2, "DLM"},
      {"DSD, on a line of its own", "DATA;\nINFILE 'x.csv'\n DSD;\nINPUT A $ B $;\n", 3, "DSD"},
      {"two INPUT statements", "DATA;\nINFILE 'x';\nINPUT A 1-2 @;\nINPUT B 3-4;\n", 3,
       "ending in @"},
      {"two INPUT statements without a held line",
       "DATA;\nINFILE 'x';\nINPUT A 1-2;\nDATA;\nINPUT B 3-4;\n", 5, "first is at line 3"},
      {"a trailing @@", "DATA;\nINFILE 'x';\nINPUT A 1-2 @@;\n", 3, "@@"},
      {"@(expression)", "DATA;\nINFILE 'x';\nINPUT @(P+1) A 1-2;\n", 3, "expression"},
      {"@ a variable", "DATA;\nINFILE 'x';\nINPUT P 1-2 @P A $5.;\n", 3, "@P"},
      {"an undefined informat without a later @ or LRECL",
       "DATA;\nINFILE 'x';\nINPUT @1 A N2PF.;\n", 3, "N2PF."},
      {"an undefined informat followed by a field without @",
       "DATA;\nINFILE 'x' LRECL=20;\nINPUT @1 A N2PF. B $3.;\n", 3, "width of A"},
      {"an @ that does not lie beyond the open field",
       "DATA;\nINFILE 'x';\nINPUT @5 A N2PF. @3 B $1.;\n", 3, "beyond column 5"},
      {"columns that end before they begin", "DATA;\nINFILE 'x';\nINPUT A 5-2;\n", 3, "5-2"},
      {"a numbered list of names that is none", "DATA;\nINFILE 'x';\nINPUT (A1-B2) ($1.);\n", 3,
       "A1-B2"},
  };
  // The rows with N2PF mark the limits of taking a width from the gap. Without a later @ or LRECL
  // the field has no end, a following field without @ has no known start, and "@3" after a field
  // opened at 5 leaves no gap at all.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_refused(c.text, c.line, c.part);
  }
}

}  // namespace
}  // namespace quorvane
