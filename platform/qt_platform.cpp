// The desktop services as Qt provides them.
#include "platform/qt_platform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSpacerItem>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeView>
#include <algorithm>

#include "core/product.h"
#include "platform/key_effects.h"

namespace quorvane {
namespace {

// Notices that a message box was dismissed by Escape or by its close box rather than by a
// button, so that these answer Cancel even in a box that has only OK.
class dismissal_watch : public QObject {
 public:
  bool dismissed = false;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      dismissed = true;
    } else if (event->type() == QEvent::Close && event->spontaneous()) {
      dismissed = true;
    }
    return QObject::eventFilter(watched, event);
  }
};

// The help file's text: UTF-8 when valid, otherwise Latin-1.
QString help_text_of(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8(bytes);
  return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// Places a new help window fully on the screen that holds `beside` (the window the user asked
// for help from), centred over that window as far as the screen allows, and no larger than the
// screen. The frame the desktop adds is taken to be as wide as that of `beside`.
void place_help_window(QWidget* help, QSize size, const QWidget* beside) {
  QScreen* screen = beside != nullptr ? beside->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    help->resize(size);
    return;
  }
  QMargins frame;
  QRect centre_of = screen->availableGeometry();
  if (beside != nullptr) {
    const QRect inner = beside->geometry();
    const QRect outer = beside->frameGeometry();
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                     outer.right() - inner.right(), outer.bottom() - inner.bottom());
    centre_of = inner;
  }
  const QRect area = screen->availableGeometry().marginsRemoved(frame);
  QRect place(QPoint(0, 0), size.boundedTo(area.size()));
  place.moveCenter(centre_of.center());
  place.moveLeft(std::clamp(place.left(), area.left(), area.right() + 1 - place.width()));
  place.moveTop(std::clamp(place.top(), area.top(), area.bottom() + 1 - place.height()));
  help->setGeometry(place);
}

}  // namespace

std::unique_ptr<QMessageBox> make_message_box(const QString& text, message_style style,
                                              const QString& title, QWidget* parent) {
  QString shown = text;
  shown.replace("\n\r", "\n");
  shown.replace("\r\n", "\n");
  shown.remove('\r');

  auto box = std::make_unique<QMessageBox>(parent);
  box->setObjectName("message_box");
  box->setWindowTitle(title);
  box->setTextFormat(Qt::PlainText);
  box->setText(shown);

  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool with_cancel = false;
  bool cancel_default = false;
  switch (style) {
    case message_style::stop:
      icon = QMessageBox::Critical;
      break;
    case message_style::question:
      icon = QMessageBox::Question;
      with_cancel = true;
      break;
    case message_style::exclamation:
      icon = QMessageBox::Warning;
      break;
    case message_style::information:
      icon = QMessageBox::Information;
      break;
    case message_style::question_cancel:
      icon = QMessageBox::Question;
      with_cancel = true;
      cancel_default = true;
      break;
  }
  box->setIcon(icon);
  // Wide enough for its title: the desktop cuts a title longer than the box ("Qu…ne"). Room for
  // the title bar's own icon and buttons beside the title in a bold face.
  QFont title_font = box->font();
  title_font.setBold(true);
  const int title_width = QFontMetrics(title_font).horizontalAdvance(title) + 160;
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    grid->addItem(new QSpacerItem(title_width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  QPushButton* ok = box->addButton(QMessageBox::Ok);
  if (with_cancel) {
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setEscapeButton(cancel);
    box->setDefaultButton(cancel_default ? cancel : ok);
  } else {
    box->setEscapeButton(ok);
    box->setDefaultButton(ok);
  }
  return box;
}

QStringList name_filters_of(const QString& filter) {
  QStringList parts = filter.split('|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      QString p = pattern.trimmed();
      if (p == "*.*") p = "*";
      if (!p.isEmpty()) patterns << p;
    }
    if (patterns.isEmpty()) patterns << "*";
    filters << QString("%1 (%2)").arg(description, patterns.join(' '));
  }
  return filters;
}

qt_platform::qt_platform() = default;

qt_platform::~qt_platform() {
  delete help_window_.data();
  if (busy_pointer_) QApplication::restoreOverrideCursor();
}

message_answer qt_platform::show_message(const QString& text, message_style style,
                                         const QString& title) {
  std::unique_ptr<QMessageBox> box =
      make_message_box(text, style, title, QApplication::activeWindow());
  dismissal_watch watch;
  box->installEventFilter(&watch);
  box->exec();
  if (watch.dismissed || box->clickedButton() != box->button(QMessageBox::Ok)) {
    return message_answer::cancel;
  }
  return message_answer::ok;
}

bool qt_platform::show_file_dialog(file_dialog& dialog, QWidget* parent) {
  // Qt's own dialog, the same on every desktop: it has no read-only check box and no limit on
  // the length of a name.
  QFileDialog box(parent, dialog.DialogTitle);
  box.setObjectName("file_dialog");
  box.setOption(QFileDialog::DontUseNativeDialog);
  box.setAcceptMode(dialog.for_saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // The windows ask their own question before they replace a file.
  box.setOption(QFileDialog::DontConfirmOverwrite);
  box.setFileMode(QFileDialog::AnyFile);  // a file that does not exist yet is accepted
  box.setFilter(box.filter() & ~QDir::CaseSensitive);
  QStringList filters = name_filters_of(dialog.Filter);
  if (!filters.isEmpty()) {
    box.setNameFilters(filters);
    const qsizetype first = dialog.FilterIndex >= 1 && dialog.FilterIndex <= filters.size()
                                ? dialog.FilterIndex - 1
                                : 0;
    box.selectNameFilter(filters[first]);
  }
  // The detailed list sizes its columns for short sizes, types and dates of another locale, and
  // cuts today's ("2.1 KiB", "plain text document", a date with seconds): size, type and date
  // take the width of their entries, the name what is left.
  if (auto* details = box.findChild<QTreeView*>("treeView")) {
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column) {
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
  }
  // Appended by the dialog to a chosen name that holds no point.
  box.setDefaultSuffix(dialog.DefaultExt);
  box.setDirectory(dialog.InitDir.isEmpty() ? QDir::currentPath() : dialog.InitDir);
  // A name with a folder opens in that folder, before InitDir.
  if (!dialog.FileName.isEmpty()) box.selectFile(dialog.FileName);

  const bool accepted = box.exec() == QDialog::Accepted;
  box.hide();
  // Without a window manager nothing would give the activation back to the window below.
  if (parent != nullptr && parent->isVisible()) parent->activateWindow();
  if (!accepted) return false;
  QStringList chosen = box.selectedFiles();
  if (chosen.isEmpty()) return false;
  QFileInfo file(chosen.first());
  dialog.FileName = QDir::cleanPath(file.absoluteFilePath());
  if (const qsizetype chosen_filter = filters.indexOf(box.selectedNameFilter()); chosen_filter >= 0)
    dialog.FilterIndex = static_cast<int>(chosen_filter) + 1;
  QDir::setCurrent(file.absolutePath());
  return true;
}

std::optional<QString> qt_platform::ask_text(const QString& prompt, const QString& initial,
                                             const QString& title) {
  QInputDialog box(QApplication::activeWindow());
  box.setObjectName("text_question");
  box.setWindowTitle(title);
  box.setLabelText(prompt);
  box.setInputMode(QInputDialog::TextInput);
  box.setTextValue(initial);
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  return box.textValue();
}

void qt_platform::help_contents(const QString& help_file) {
  QFile file(help_file);
  if (!QFileInfo(help_file).isFile() || !file.open(QIODevice::ReadOnly)) {
    show_message("Cannot open the help file:\n\r" + help_file, message_style::exclamation,
                 product_name);
    return;
  }
  QString text = help_text_of(file.readAll());

  auto* browser = qobject_cast<QTextBrowser*>(help_window_.data());
  if (browser == nullptr) {
    browser = new QTextBrowser;
    browser->setObjectName("help_window");
    browser->setAttribute(Qt::WA_DeleteOnClose);
    // Ends in the program's name, so that the desktop adds nothing behind it.
    browser->setWindowTitle(QString("Help — ") + product_name);
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr) browser->setWindowIcon(active->windowIcon());
    place_help_window(browser, QSize(560, 480), active);
    // Read and done: Escape closes it, as it closes a dialog.
    auto* close_key = new QShortcut(QKeySequence(Qt::Key_Escape), browser);
    QObject::connect(close_key, &QShortcut::activated, browser, &QWidget::close);
    help_window_ = browser;
  }
  browser->setSearchPaths({QFileInfo(help_file).absolutePath()});
  if (Qt::mightBeRichText(text)) {
    browser->setHtml(text);
  } else {
    browser->setPlainText(text);
  }
  browser->show();
  browser->raise();
  browser->activateWindow();
}

void qt_platform::help_quit(const QString&) {
  if (help_window_) help_window_->close();
  help_window_ = nullptr;
}

void qt_platform::send_keys(const QString& keys) { post_key_effects(keys); }

void qt_platform::set_pointer(pointer_kind kind) {
  if (kind == pointer_kind::busy) {
    if (!busy_pointer_) QApplication::setOverrideCursor(Qt::WaitCursor);
    busy_pointer_ = true;
  } else if (busy_pointer_) {
    QApplication::restoreOverrideCursor();
    busy_pointer_ = false;
  }
}

QString qt_platform::current_directory() { return QDir::currentPath(); }

bool qt_platform::change_directory(const QString& path) { return QDir::setCurrent(path); }

}  // namespace quorvane
