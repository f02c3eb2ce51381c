#include "records/ui/vema_song_form.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QTime>
#include <QVBoxLayout>

#include "core/areas.h"
#include "core/console_interface.h"
#include "core/picker_interface.h"
#include "core/station.h"
#include "data/layouts.h"
#include "reports/layout.h"
#include "xbase/codepage.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace keld::records {

namespace {

QString shown(const std::string& cp949) {
  return QString::fromStdString(xbase::utf8(xbase::trim(cp949)));
}

// Box numbers are the Text<n> numbers of editor_boxes(). A box with no look-up gives nullopt, and
// box_left then stores its text as typed.
std::optional<EditorLookup> lookup_of(int box) {
  switch (box) {
    case 2:
      return EditorLookup::Customer;
    case 4:
      return EditorLookup::Site;
    case 7:
      return EditorLookup::Truck;
    case 12:
      return EditorLookup::Aggregate;
    case 14:
      return EditorLookup::Mix;
    case 22:
      return EditorLookup::Cement;
    case 18:
      return EditorLookup::MortarRatio;
    default:
      return std::nullopt;
  }
}

// MortarRatio falls to the default and shares the Mix picker; open_picker sets MOLTAL1 to tell the
// two apart.
PickerKind picker_of(EditorLookup l) {
  switch (l) {
    case EditorLookup::Customer:
      return PickerKind::Customer;
    case EditorLookup::Site:
      return PickerKind::Site;
    case EditorLookup::Truck:
      return PickerKind::Truck;
    case EditorLookup::Aggregate:
      return PickerKind::Aggregate;
    case EditorLookup::Cement:
      return PickerKind::Cement;
    default:
      return PickerKind::Mix;
  }
}

const EditorBox* box_def(int n) {
  for (const EditorBox& b : editor_boxes()) {
    if (b.text == n) return &b;
  }
  return nullptr;
}

}  // namespace

vema_song::vema_song(Station& station, QWidget* owner, Pickers* pickers, Requesters* requesters,
                     std::function<std::optional<int>()> active_set)
    : QWidget(nullptr, Qt::Window),
      station_(station),
      owner_(owner),
      pickers_(pickers),
      requesters_(requesters),
      active_set_(std::move(active_set)) {
  setObjectName("vema_song");
  setWindowTitle("송장관리");
  setAttribute(Qt::WA_DeleteOnClose);
  AppState& s = station_.state;
  correction_ = s.issue_modes.수정발행 == 1;
  s.form_handles.lsong_name = "vema_song";
  if (owner_) owner_->setEnabled(false);
  // The editor is its pickers' target from its opening.
  s.picker_protocol.FORM_chk = "vema_song";
  if (requesters_) requesters_->add("vema_song", this);
  station_.areas.select(area::kTicketBuf3);

  auto* layout = new QVBoxLayout(this);
  title = new QLabel("임 의 발 행", this);
  title->setObjectName("Label1");
  title->setAlignment(Qt::AlignCenter);
  QFont f = title->font();
  f.setPointSize(f.pointSize() + 4);
  f.setBold(true);
  title->setFont(f);
  layout->addWidget(title);

  auto* grid = new QGridLayout;
  int row = 0, col = 0;
  for (const EditorBox& b : editor_boxes()) {
    auto* e = new QLineEdit(this);
    e->setObjectName("Text" + QString::number(b.text));
    e->setReadOnly(b.shown_only);
    if (b.shown_only) e->setFocusPolicy(Qt::NoFocus);
    if (correction_ && std::string(b.field) == "CONO") {
      // A corrected ticket keeps its number: another number could repeat another ticket's.
      e->setReadOnly(true);
      e->setFocusPolicy(Qt::NoFocus);
    }
    if (std::string(b.field) == "AIR") e->hide();
    e->installEventFilter(this);
    boxes[b.text] = e;
    if (*b.label) {
      grid->addWidget(new QLabel(QString::fromUtf8(b.label), this), row, col * 2);
    }
    grid->addWidget(e, row, col * 2 + 1);
    if (++col == 2) {
      col = 0;
      ++row;
    }
  }
  boxes[16]->setToolTip("1: 일반송장        3:몰탈송장 ");
  boxes[19]->setToolTip("(자사 송장 : 0      타사송장 : 1)");
  kind = new QLineEdit(this);
  kind->setObjectName("kind");
  kind->setReadOnly(true);
  kind->setFocusPolicy(Qt::NoFocus);
  grid->addWidget(new QLabel("", this), row + 1, 0);
  grid->addWidget(kind, row + 1, 1);
  grid->addWidget(new QLabel("출하자", this), row + 1, 2);
  shipper = new QLineEdit(this);
  shipper->setObjectName("shipper");
  shipper->installEventFilter(this);
  grid->addWidget(shipper, row + 1, 3);
  layout->addLayout(grid);

  auto* buttons = new QHBoxLayout;
  preview = new QCheckBox("미리보기", this);
  preview->setObjectName("Check1");
  preview->setChecked(s.print_settings.송장인쇄 != 1);
  buttons->addWidget(preview);
  print_button = new QPushButton("송장 인쇄", this);
  print_button->setObjectName("Command1");
  buttons->addWidget(print_button);
  close_button = new QPushButton("닫기", this);
  close_button->setObjectName("Command2");
  close_button->setToolTip("임의 발행 종료");
  close_button->installEventFilter(this);
  buttons->addWidget(close_button);
  layout->addLayout(buttons);
  connect(print_button, &QPushButton::clicked, this, [this] { print(); });
  connect(close_button, &QPushButton::clicked, this, [this] { close_editor(); });
  print_button->installEventFilter(this);

  // Anything but 0 in "송장종류" is another company's ticket, and is stored as 1. A blank reads
  // as 0, as every number does: tickets are issued with a blank PRT and print on our own form.
  guarded(station_, "SONG3_PRT PRT", [&] {
    xbase::Table& buf = station_.areas.at(area::kTicketBuf3);
    buf.go(1);
    if (!buf.eof() && buf.integer("PRT") != 0) buf.replace("PRT", 1);
  });
  refresh();
  if (boxes[2]) boxes[2]->setFocus();
}

// The requesters hold a plain pointer to this window, so it must be taken out before the object
// goes.
vema_song::~vema_song() {
  if (requesters_) requesters_->remove("vema_song", this);
}

void vema_song::refresh() {
  guarded(station_, "SONG3_PRT", [&] {
    xbase::Table& buf = station_.areas.at(area::kTicketBuf3);
    buf.go(1);
    for (const EditorBox& b : editor_boxes()) {
      QLineEdit* e = boxes[b.text];
      const int i = buf.field_index(b.field);
      if (!e || i < 0) continue;
      const xbase::FieldDef& f = buf.fields()[std::size_t(i)];
      QString v;
      if (buf.eof()) {
        v.clear();
      } else if (f.type == xbase::FieldType::Numeric) {
        const xbase::Decimal d = buf.num(i);
        v = xbase::trim(buf.text(i)).empty() ? QString()
                                             : QString::fromStdString(d.to_string(f.decimals));
      } else if (f.type == xbase::FieldType::Date) {
        v = QString::fromStdString(buf.date(i).text());
      } else {
        v = shown(buf.text(i));
      }
      e->setText(v);
      shown_[b.text] = v;
    }
    const bool own = buf.eof() || buf.integer("PRT") == 0;
    kind->setText(own ? "자사송장" : "타사송장");
    if (xbase::Table* h = station_.areas.find(area::kHoching)) {
      h->go_top();
      const std::string field = data::hoching_field("출하자");
      if (!h->eof() && h->has_field(field)) shipper->setText(shown(h->text(field)));
    }
  });
}

void vema_song::set_box(int text_box, const std::string& cp949) {
  auto it = boxes.find(text_box);
  if (it == boxes.end()) return;
  const QString v = shown(cp949);
  it->second->setText(v);
  shown_[text_box] = v;
  // The boxes are bound to the buffer: a code the picker puts into a box is the buffer's too
  // (the aggregate and cement pickers leave the code to the box).
  const EditorBox* b = box_def(text_box);
  if (!b || text_box == 18) return;
  guarded(station_, "vema_song box", [&] {
    xbase::Table& buf = station_.areas.at(area::kTicketBuf3);
    buf.go(1);
    if (!buf.eof() && xbase::trim(buf.text(b->field)) != xbase::trim(cp949)) {
      buf.replace(b->field, cp949);
    }
  });
}

void vema_song::open_picker(EditorLookup which) {
  if (!pickers_) return;
  AppState& s = station_.state;
  // The protocol fields are set before the picker opens, as they tell it which form asked and,
  // through MOLTAL1, whether mortar ratios are wanted.
  s.picker_protocol.HEAD = 1;
  s.picker_protocol.FORM_chk = "vema_song";
  s.picker_protocol.MOLTAL1 = which == EditorLookup::MortarRatio ? 1 : 0;
  const std::string result = pickers_->open(picker_of(which));
  // An empty result means that no truck was chosen, and the ticket keeps its truck. Otherwise
  // number and name are written together, so they stay a pair.
  if (which == EditorLookup::Truck && !result.empty()) {
    // The truck form is modal: its choice is the truck master's current row.
    xbase::Table& t = station_.areas.at(area::kTruck);
    xbase::Table& buf = station_.areas.at(area::kTicketBuf3);
    buf.go(1);
    buf.replace(xbase::Assignments{{"CNO", t.text("CNO")}, {"NAME", t.text("NAME")}});
  }
  refresh();
}

void vema_song::box_left(int n) {
  const EditorBox* b = box_def(n);
  QLineEdit* e = boxes[n];
  if (!b || !e || e->isReadOnly()) return;
  // Tabbing through a box changes nothing and looks nothing up: a corrected ticket's empty
  // aggregate or cement code is not a request for a picker.
  if (e->text() == shown_[n]) return;
  if (std::string(b->field) == "DATE") {
    const std::string typed = e->text().trimmed().toStdString();
    if (!xbase::Date::from_text(typed)) {
      station_.dialogs().ok("일자 확인", "일자를 2026.12.26 처럼 년.월.일로 입력하세요.",
                            Dialogs::Icon::Exclamation);
      refresh();
      return;
    }
  }
  guarded(station_, "vema_song box", [&] {
    xbase::Table& buf = station_.areas.at(area::kTicketBuf3);
    buf.go(1);
    if (buf.eof()) {
      buf.append_blank();
      buf.go(1);
    }
    const std::string typed = station_.stored_text(e->text().trimmed());
    if (std::string(b->field) == "PRT") {
      // Anything but 0 is another company's ticket; a blank is 0.
      buf.replace("PRT", xbase::val(typed).is_zero() ? 0 : 1);
    } else if (const std::optional<EditorLookup> l = lookup_of(n)) {
      if (*l != EditorLookup::MortarRatio) buf.replace(b->field, typed);
      if (editor_lookup(station_, *l, typed) == Lookup::Picker) {
        QMetaObject::invokeMethod(
            this, [this, w = *l] { open_picker(w); }, Qt::QueuedConnection);
      }
    } else {
      buf.replace(b->field, typed);
    }
  });
  refresh();
}

void vema_song::print() {
  if (!station_.dialogs().yes_no("종료 확인", "송장 인쇄 하시겠습니까?", Dialogs::Icon::Question)) {
    print_button->setFocus();
    return;
  }
  EditorPrint r;
  TicketActionHooks hooks;
  hooks.active_set = active_set_;
  guarded(station_, "vema_song print",
          [&] { r = editor_print(station_, preview->isChecked(), with_copy, hooks); });
  refresh();
  // closeEvent does the rest of the clearing and wakes the owner. close_editor is not used here,
  // so this path sets no FORM_chk itself.
  if (r.close) {
    closing_ = true;
    station_.state.issue_modes.임의발행 = 0;
    close();
    return;
  }
  // The preview was another window: the editor takes the keys back for the next ticket.
  raise();
  activateWindow();
  print_button->setFocus();
}

// Opens the common layout song30 first, then offers for each of the two units to copy it over that
// unit's own layout and to open the result.
void vema_song::layout_maintenance() {
  if (!station_.dialogs().yes_no(
          "송장 내용 수정", "송장 인쇄 내용을 수정하는 화면입니다.\n임의로 하지읺으시길 바람니다.",
          Dialogs::Icon::Stop)) {
    print_button->setFocus();
    return;
  }
  if (xbase::trim(station_.state.print_settings.prt_use) == "DOS") {
    // The text page is part of the program: there is no layout to edit.
    station_.status().set_text8(
        "텍스트 송장(DOS)은 프로그램에 들어 있어 편집할 레이아웃이 없습니다.");
    print_button->setFocus();
    return;
  }
  const QString designer = designer_program;
  // Tells the user and returns false if no designer is set or it does not start. startDetached
  // does not wait, so the questions below appear while the designer may still be open.
  auto open = [&](const char* stored) {
    const QString file =
        QString::fromStdString(reports::layout_path(station_.paths(), stored).string());
    if (designer.isEmpty() || !QProcess::startDetached(designer, {file})) {
      station_.dialogs().ok("송장 내용 수정", "레이아웃 편집기가 설정되지 않았습니다: " + file,
                            Dialogs::Icon::Exclamation);
      return false;
    }
    return true;
  };
  if (!open("print\\song30")) {
    print_button->setFocus();
    return;
  }
  struct Unit {
    const char* title;
    const char* text;
    const char* target;
  } units[] = {{"인쇄 위치 수정(30->10 COPY)", "1호기 송장 인쇄 위치 수정", "print\\song10"},
               {"인쇄 위치 수정(30->20 COPY)", "2호기 송장 인쇄 위치 수정", "print\\song20"}};
  for (const Unit& u : units) {
    const auto answer =
        QMessageBox::warning(this, QString::fromUtf8(u.title), QString::fromUtf8(u.text),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Cancel skips this unit and goes on to the next. No opens the unit's layout without copying,
    // and Yes copies first; after a failed copy the layout is not opened.
    if (answer == QMessageBox::Cancel) continue;
    bool ok = true;
    if (answer == QMessageBox::Yes) {
      ok = guarded(station_, "song30 copy",
                   [&] { copy_ticket_layout(station_, "print\\song30", u.target); });
    }
    if (ok) open(u.target);
  }
  activateWindow();
  print_button->setFocus();
}

void vema_song::close_editor() {
  AppState& s = station_.state;
  // FORM_chk must be set before close(), because closeEvent zeroes the modes tested here. If both
  // are 1, the second line wins.
  if (s.issue_modes.수정발행 == 1) s.picker_protocol.FORM_chk = "수정";
  if (s.issue_modes.임의발행 == 1) s.picker_protocol.FORM_chk = "임의";
  close();
}

// Closing from the window frame arrives here directly, without close_editor, so the modes are
// cleared and the owner enabled here. The owner is enabled first because a disabled widget cannot
// take the focus.
void vema_song::closeEvent(QCloseEvent* e) {
  AppState& s = station_.state;
  s.issue_modes.수정발행 = 0;
  s.issue_modes.임의발행 = 0;
  if (owner_) {
    owner_->setEnabled(true);
    owner_->activateWindow();
    // Back to the console's schedule grid, or to the form that opened this one.
    if (auto* console = dynamic_cast<ConsoleInterface*>(owner_)) {
      console->focus_after_issue(1);
    } else {
      owner_->setFocus();
    }
  }
  e->accept();
}

bool vema_song::eventFilter(QObject* watched, QEvent* event) {
  auto* box = qobject_cast<QLineEdit*>(watched);
  if (box && event->type() == QEvent::FocusIn && box == boxes[17]) {
    title->setText(correction_ ? "수정발행" : "임의발행");
  }
  if (box && event->type() == QEvent::FocusOut) {
    if (box == shipper) {
      guarded(station_, "출하자", [&] {
        xbase::Table& h = station_.areas.at(area::kHoching);
        h.go_top();
        if (!h.eof())
          h.replace(data::hoching_field("출하자"), station_.stored_text(shipper->text()));
      });
    } else {
      for (auto& [n, e] : boxes) {
        if (e == box) box_left(n);
      }
    }
  }
  if (watched == print_button && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    layout_maintenance();
    return true;
  }
  if (event->type() == QEvent::MouseButtonDblClick && box) {
    if (box == boxes[6] && !box->isReadOnly()) {
      box->setText(QTime::currentTime().toString("hhmm"));
      box_left(6);
      return true;
    }
    for (auto& [n, e] : boxes) {
      if (e != box || n == 14) continue;
      if (const auto l = lookup_of(n)) {
        station_.state.picker_protocol.LOOK_CODE = station_.stored_text(box->text().trimmed());
        open_picker(*l);
        return true;
      }
    }
  }
  if (event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Escape) {
      close_editor();
      return true;
    }
    if (box && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
      focusNextChild();
      return true;
    }
    // Enter on a button presses it, as Space does.
    if ((watched == print_button || watched == close_button) &&
        (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
      static_cast<QPushButton*>(watched)->click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace keld::records
