// The delimiter editor (to be filled in: for now an empty window captioned "Delimiter").
#include "ui/delimiter_editor/frm_delimit.h"

#include "ui/application.h"

namespace quorvane {

frm_delimit::frm_delimit(application& app, QWidget* parent) : QMainWindow(parent), app_(app) {
  setObjectName("frm_delimit");
  setWindowTitle("Delimiter");
  setAttribute(Qt::WA_DeleteOnClose);
}

frm_delimit::~frm_delimit() = default;

void frm_delimit::fill_from_committed_table() {}

void frm_delimit::sbr_svas() {}

}  // namespace quorvane
