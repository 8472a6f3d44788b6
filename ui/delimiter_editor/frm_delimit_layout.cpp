// The delimiter editor's Layout menu: the list replaced by the fields of a dictionary, and the
// list written in the forms other programs read.
#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/field.h"
#include "core/file_descriptor.h"
#include "core/file_error.h"
#include "core/layout_source.h"
#include "core/output_file.h"
#include "core/program_state.h"
#include "core/text.h"
#include "ui/application.h"
#include "ui/delimiter_editor/frm_delimit.h"
#include "ui/qt_text.h"

namespace quorvane {

namespace {

// The dictionaries Import offers first; the second filter shows every file, since providers
// name their setup files as they like (.txt, .inc, ReadMe).
constexpr char import_filter[] = "Layout|*.tab;*.sps;*.sas;*.dct;*.do;*.csv;*.txt;ReadMe*|All|*.*";

// The forms Export writes, in the order of its filters, each with the extension given to a
// name typed without one.
struct export_form {
  const char* description;
  const char* extension;
  export_format format;
};
constexpr std::array<export_form, 7> export_forms{{
    {"Delimiter file", "tab", export_format::tab},
    {"SPSS syntax", "sps", export_format::spss},
    {"SAS program", "sas", export_format::sas},
    {"Stata dictionary", "dct", export_format::stata},
    {"CSV schema", "csv", export_format::csv},
    {"R readr call", "R", export_format::readr},
    {"Python pandas call", "py", export_format::pandas},
}};

QString export_filter() {
  QStringList parts;
  for (const export_form& form : export_forms) {
    parts << form.description << QString("*.") + form.extension;
  }
  return parts.join('|');
}

std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// A dictionary's failure in the terms of a file that cannot be read: its line and what stands
// there, as the reader tells it.
file_error read_failure(const std::string& path, const layout_error& error) {
  std::string reason = error.reason();
  if (error.line() > 0) reason = "line " + std::to_string(error.line()) + ": " + reason;
  return file_error(path, reason);
}

// What Import tells beside the fields it put in the list; empty when there is nothing more to
// say than the list shows.
std::string import_notice(const layout& l, std::size_t shortened) {
  if (shortened == 0 && l.skip_lines == 0 && l.implied_decimals == 0 && l.notes.empty()) {
    return {};
  }
  std::string text = layout_summary(l) + ".";
  if (shortened > 0) {
    text += "\n\r" + plural(shortened, "name was", "names were") +
            " shortened to 10 characters, each kept unique.";
  }
  if (l.skip_lines > 0) {
    text += "\n\rThe dictionary skips " + plural(l.skip_lines, "header line", "header lines") +
            " at the start of the data: Options > Skip first lines is set to " +
            std::to_string(l.skip_lines) + ".";
  }
  return text;
}

}  // namespace

void frm_delimit::create_layout_menu() {
  auto* mnu_layout = new QMenu("&Layout", this);
  mnu_layout->setObjectName("mnu_layout");
  menuBar()->insertMenu(findChild<QAction*>("mnu_return"), mnu_layout);
  QAction* mnu_import = mnu_layout->addAction("&Import...");
  mnu_import->setObjectName("mnu_import");
  connect(mnu_import, &QAction::triggered, this, &frm_delimit::mnu_import_click);
  QAction* mnu_export = mnu_layout->addAction("&Export...");
  mnu_export->setObjectName("mnu_export");
  connect(mnu_export, &QAction::triggered, this, &frm_delimit::mnu_export_click);
}

void frm_delimit::mnu_import_click() {
  platform_services& platform = app_.platform();
  program_state& state = app_.state();
  CMDLG_layout_.DialogTitle = "Import layout";
  CMDLG_layout_.for_saving = false;
  CMDLG_layout_.Filter = import_filter;
  CMDLG_layout_.FilterIndex = 1;
  CMDLG_layout_.DefaultExt.clear();
  CMDLG_layout_.InitDir = path_of_bytes(state.dir_tab);
  const bool confirmed = platform.show_file_dialog(CMDLG_layout_, this);
  state.dir_tab = bytes_of_path(platform.current_directory());
  if (!confirmed || CMDLG_layout_.FileName.isEmpty()) return;

  const std::string path = bytes_of_path(CMDLG_layout_.FileName);
  // Qualified: inside the window, `layout` names QWidget::layout().
  quorvane::layout l;
  std::vector<typ_field> fields;
  std::size_t shortened = 0;
  try {
    layout_read_options options;
    // A CDS ReadMe describes several files: the sample's name picks its table.
    options.input_name = sample_path_.substr(sample_path_.rfind('/') + 1);
    l = read_layout_file(path, options);
    fields = fields_of_layout(l, &shortened);
  } catch (const file_error& error) {
    tell_file_error(file_action::read, error);
    return;
  } catch (const layout_error& error) {
    tell_file_error(file_action::read, read_failure(path, error));
    return;
  }
  if (fields.empty()) {
    platform.show_message("The layout holds no field.", message_style::exclamation, "Delimiter");
    return;
  }
  if (!lines_.empty() &&
      platform.show_message(QString("Replace the current fields with the %1 fields of this layout?")
                                .arg(fields.size()),
                            message_style::question, "Delimiter") == message_answer::cancel) {
    return;
  }
  std::vector<std::string> lines;
  lines.reserve(fields.size());
  for (const typ_field& f : fields) lines.push_back(line_of_entry(f));
  replace_fields(lines);
  // The list comes from no delimiter file: Save asks for a name.
  txt_entree_->clear();
  // The data's header lines are left out of the run and the guess, as the batch tool leaves
  // them out of a run with this dictionary.
  if (l.skip_lines > 0) {
    state.options.skip_lines = l.skip_lines;
    app_.run_options_changed();
  }
  const std::string notice = import_notice(l, shortened);
  if (!notice.empty()) {
    platform.show_message(text_of_bytes(notice), message_style::information, "Delimiter");
  }
}

void frm_delimit::replace_fields(const std::vector<std::string>& lines) {
  clear_lines();
  for (const std::string& line : lines) append_line(line);
  flg_modified_ = 1;
  lst_field_->setEnabled(true);
  // The first line becomes current and fills the boxes, as a click on it does.
  if (!lines_.empty()) select_line(0);
}

void frm_delimit::mnu_export_click() {
  platform_services& platform = app_.platform();
  program_state& state = app_.state();
  // The list as a layout: blank lines are left out, as Save leaves them out.
  quorvane::layout l;
  try {
    const std::vector<typ_field> entries = entries_of_lines(lines_);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (is_blank(lines_[i])) continue;
      const typ_field& e = entries[i];
      if (e.start < 1 || e.length < 0) {
        platform.show_message(QString("Line %1: field %2 cannot be exported: start %3, length %4.")
                                  .arg(i + 1)
                                  .arg(text_of_bytes(trim_right(e.name)))
                                  .arg(e.start)
                                  .arg(e.length),
                              message_style::exclamation, "Delimiter");
        return;
      }
      l.fields.push_back({std::string(trim_right(e.name)), static_cast<std::uint32_t>(e.start),
                          static_cast<std::uint32_t>(e.length)});
    }
  } catch (const layout_line_error& error) {
    platform.show_message(
        QString("Line %1: ").arg(error.line()) + QString::fromStdString(error.range_text()),
        message_style::exclamation, "Delimiter");
    return;
  }

  CMDLG_layout_.DialogTitle = "Export layout";
  CMDLG_layout_.for_saving = true;
  CMDLG_layout_.Filter = export_filter();
  CMDLG_layout_.DefaultExt.clear();
  CMDLG_layout_.InitDir = path_of_bytes(state.dir_tab);
  const bool confirmed = platform.show_file_dialog(CMDLG_layout_, this);
  state.dir_tab = bytes_of_path(platform.current_directory());
  if (!confirmed || CMDLG_layout_.FileName.isEmpty()) return;
  const int index = CMDLG_layout_.FilterIndex;
  const export_form& form =
      export_forms[index >= 1 && index <= static_cast<int>(export_forms.size())
                       ? static_cast<std::size_t>(index - 1)
                       : 0];
  QString name = CMDLG_layout_.FileName;
  // The filter chose the form; a name typed without extension takes the form's own.
  if (QFileInfo(name).suffix().isEmpty()) name += QString(".") + form.extension;
  const std::string path = bytes_of_path(name);
  if (file_exists(path) &&
      platform.show_message("Warning, this file already exists, continue...",
                            message_style::question,
                            path_of_bytes(upper_case(path))) == message_answer::cancel) {
    return;
  }
  export_context context;
  context.data_path = sample_path_;
  const std::string text = write_layout(l, form.format, context);
  try {
    output_file out(path);
    out.write(text.data(), text.size());
    out.commit();
  } catch (const file_error& error) {
    tell_file_error(file_action::write, error);
  } catch (const broken_pipe&) {
    tell_file_error(file_action::write, file_error::from_errno(path, EPIPE));
  }
}

}  // namespace quorvane
