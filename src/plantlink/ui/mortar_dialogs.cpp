/*
 * Two small dialogs collect a mortar addition or a return load and pass it to MortarOps, which
 * decides whether it is accepted. In MolDialog, leaving the ratio box looks up the matching mix,
 * and the outcome fills the grade and code boxes, opens the mix picker or cancels the addition.
 * The picker writes its choice back through set_box(). Once an entry is accepted, both dialogs
 * queue the return to the console's code cell and close themselves. If it is refused, they stay
 * open with the quantity selected and the reason in the message line.
 */
#include "plantlink/ui/mortar_dialogs.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>

#include "core/picker_interface.h"
#include "core/station.h"
#include "plantlink/queues.h"
#include "xbase/codepage.h"
#include "xbase/text.h"

namespace keld::plantlink {

namespace {

// The dialog is registered with the requesters under this name, and the picker protocol carries
// the same name in FORM_chk, so the two must stay equal for a choice to come back here.
constexpr const char* kMolName = "mol";

QString q(const char* utf8) { return QString::fromUtf8(utf8); }
// Trailing padding is cut from the CP949 bytes before they are converted, so the box shows the
// text without the field's fill.
QString from_table(const std::string& cp949) {
  return QString::fromStdString(xbase::utf8(xbase::rtrim(cp949)));
}

// A focus change the clerk did not make: the picker, a message box, a menu.
bool incidental(Qt::FocusReason r) {
  return r == Qt::PopupFocusReason || r == Qt::ActiveWindowFocusReason;
}

// The validator admits at most one digit before the point and two after it: "1.25", ".5" and
// "9.99" can be typed, "12" cannot. An empty box or a lone point also passes, which quantity() has
// to cope with.
QLineEdit* quantity_box(QWidget* parent) {
  auto* e = new QLineEdit("1.00", parent);
  e->setObjectName("Text4");
  e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]?(\\.[0-9]{0,2})?"), e));
  e->setAttribute(Qt::WA_InputMethodEnabled, false);
  return e;
}

xbase::Decimal quantity(const QLineEdit* box) {
  // A text that does not parse, such as an empty box, becomes a default Decimal. No error is
  // raised here; MortarOps judges the value.
  const std::optional<xbase::Decimal> v =
      xbase::Decimal::parse(box->text().trimmed().toStdString());
  return v ? *v : xbase::Decimal();
}

QPushButton* confirm_button(QWidget* parent) {
  auto* b = new QPushButton(parent);
  b->setObjectName("Command1");
  b->setIcon(parent->style()->standardIcon(QStyle::SP_DialogOkButton));
  b->setToolTip(q("임의 발행 종료"));
  // Enter on the button confirms, as its message line "확인" says (not only Space); it is no
  // dialog default, so Enter in a box does not confirm before the box is left.
  b->setAutoDefault(true);
  return b;
}

}  // namespace

void hand_to_code_cell(Station& station, QWidget* console,
                       const std::function<void(int unit)>& code_entry);

// ------------------------------------------------------------------ mol

MolDialog::MolDialog(Station& station, Pickers* pickers, records::Requesters& forms,
                     std::function<void(int unit)> code_entry, QWidget* parent)
    : QDialog(parent),
      station_(station),
      pickers_(pickers),
      forms_(forms),
      code_entry_(std::move(code_entry)),
      ops_(station) {
  setObjectName("mol");
  setWindowTitle(q("몰탈추가  생산 입력"));
  // No close box: the dialog closes by its button or by the ratio 0.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_DeleteOnClose);

  Text4 = quantity_box(this);
  Text1 = new QLineEdit("1", this);
  Text1->setObjectName("Text1");
  // The left side of the ratio is fixed at 1, so the clerk types just the right side: the default
  // 5 in Text2 reads as 1 : 5.
  Text1->setEnabled(false);
  Text1->setFixedWidth(24);
  Text2 = new QLineEdit("5", this);
  Text2->setObjectName("Text2");
  Text2->setMaxLength(1);
  Text2->setFixedWidth(24);
  Text2->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]?"), Text2));
  Text2->setAttribute(Qt::WA_InputMethodEnabled, false);
  Text3 = new QLineEdit(this);
  Text3->setObjectName("Text3");
  // Text3 and Text5 cannot be typed in. They are filled by the ratio look-up or by the picker
  // through set_box(), and confirm() reads them back from the boxes.
  Text3->setEnabled(false);
  Text5 = new QLineEdit(this);
  Text5->setObjectName("Text5");
  Text5->setEnabled(false);
  Command1 = confirm_button(this);

  auto* g = new QGridLayout(this);
  g->addWidget(new QLabel(q("몰 탈 량"), this), 0, 0);
  g->addWidget(Text4, 0, 1, 1, 3);
  g->addWidget(new QLabel(q("몰탈 비율"), this), 1, 0);
  g->addWidget(Text1, 1, 1);
  g->addWidget(new QLabel(":", this), 1, 2);
  g->addWidget(Text2, 1, 3);
  g->addWidget(new QLabel(q("규격명"), this), 2, 0);
  g->addWidget(Text3, 2, 1, 1, 3);
  g->addWidget(new QLabel(q("규격코드"), this), 3, 0);
  g->addWidget(Text5, 3, 1, 1, 3);
  g->addWidget(Command1, 0, 4, 4, 1);
  setTabOrder(Text4, Text2);
  setTabOrder(Text2, Command1);
  for (QWidget* w : {static_cast<QWidget*>(Text4), static_cast<QWidget*>(Text2),
                     static_cast<QWidget*>(Command1)}) {
    w->installEventFilter(this);
  }
  connect(Command1, &QPushButton::clicked, this, [this] { confirm(); });
  forms_.add(kMolName, this);
  station_.state.form_handles.mol_name = kMolName;
}

// The registration goes first, so that the requesters keep no pointer to a destroyed dialog. The
// handle is cleared only while it still holds this dialog's name, because HoyDialog writes its own
// name into the same field.
MolDialog::~MolDialog() {
  forms_.remove(kMolName, this);
  if (station_.state.form_handles.mol_name == kMolName)
    station_.state.form_handles.mol_name.clear();
}

// Boxes 2, 3 and 5 are the ones a picker may fill; any other number is ignored. Setting the ratio
// this way runs no look-up, since that hangs on the box losing focus.
void MolDialog::set_box(int text_box, const std::string& cp949) {
  if (text_box == 3) Text3->setText(from_table(cp949));
  if (text_box == 5) Text5->setText(from_table(cp949));
  if (text_box == 2) Text2->setText(from_table(cp949));
}

bool MolDialog::event(QEvent* e) {
  // While the dialog has the focus a mix chosen in the picker comes here.
  if (e->type() == QEvent::WindowActivate && !closing_) {
    station_.state.picker_protocol.MOLTAL1 = 1;
  }
  return QDialog::event(e);
}

bool MolDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    if (watched == Text4) station_.status().set_text8(q("몰탈량을 입력하세요."));
    if (watched == Text2) {
      station_.state.picker_protocol.FORM_chk = kMolName;
      station_.status().set_text8(
          q("몰탈 비율을 입력하세요. 『0』: 취소   (일반이면 『9』로 표시됨) -- 『더블클릭』 "
            "배합등록 자료보기"));
    }
    if (watched == Command1) {
      station_.status().set_text8(q("확인 -- 몰탈추가 취소하려면 몰탈비율을『0』로 하세요. --"));
    }
  } else if (event->type() == QEvent::FocusOut && watched == Text2 &&
             !incidental(static_cast<QFocusEvent*>(event)->reason()) && !closing_) {
    // After the focus change has settled: the picker may open, or the dialog close.
    QTimer::singleShot(0, this, [this] { ratio_left(); });
  } else if (event->type() == QEvent::MouseButtonDblClick && watched == Text2) {
    ratio_double_click();
    // The double click ends here, so the line edit does not go on to select the word under the
    // pointer.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// The protocol fields are set before the picker opens, so that it starts from the typed ratio and
// knows which form asked. Without a Pickers object the fields are still set but no window opens.
void MolDialog::open_picker() {
  PickerProtocol& p = station_.state.picker_protocol;
  p.HEAD = 1;
  p.LOOK_CODE = xbase::trim(Text2->text().toStdString());
  p.FORM_chk = kMolName;
  p.isEditing = false;
  p.MOLTAL1 = 1;
  p.ED_name = picker_form_name(PickerKind::Mix);
  if (pickers_) guarded(station_, "bhap", [&] { pickers_->open(PickerKind::Mix); });
}

// Runs from a zero timer after the ratio box has lost the focus. If the look-up fails, the dialog
// and its boxes stay as they were.
void MolDialog::ratio_left() {
  MortarOps::RatioLookup r;
  const std::string typed = Text2->text().toStdString();
  if (!guarded(station_, "mol", [&] { r = ops_.ratio_left(typed); })) return;
  switch (r.kind) {
    case MortarOps::RatioLookup::Kind::Cancel:
      guarded(station_, "mol", [&] { ops_.cancel(); });
      // This must be set before close(): a closing QDialog goes through reject(), which this class
      // lets through only when the flag is set. It also stops the focus loss during closing from
      // starting another look-up.
      closing_ = true;
      back_to_code_cell();
      close();
      return;
    case MortarOps::RatioLookup::Kind::Keep:
      return;
    case MortarOps::RatioLookup::Kind::Found:
      Text3->setText(from_table(r.type));
      Text5->setText(from_table(r.bcode));
      return;
    case MortarOps::RatioLookup::Kind::Picker:
      open_picker();
      return;
  }
}

// The picker opens whatever the look-up finds. A match just fills the grade and code first, so
// they are already right if the clerk picks nothing.
void MolDialog::ratio_double_click() {
  MortarOps::RatioLookup r;
  const std::string typed = Text2->text().toStdString();
  guarded(station_, "mol", [&] { r = ops_.find_mortar_mix(typed); });
  if (r.kind == MortarOps::RatioLookup::Kind::Found) {
    Text3->setText(from_table(r.type));
    Text5->setText(from_table(r.bcode));
  }
  open_picker();
}

// All four values are read from the boxes as they stand. An error inside the guarded call and a
// refusal both leave the dialog open, but only the refusal moves the focus and shows a message.
void MolDialog::confirm() {
  MortarOps::Result r;
  const xbase::Decimal m3 = quantity(Text4);
  const std::string ratio = Text2->text().toStdString();
  const std::string spec = station_.stored_text(Text3->text());
  const std::string code = station_.stored_text(Text5->text());
  if (!guarded(station_, "mol", [&] { r = ops_.set_mortar(m3, ratio, spec, code); })) return;
  if (!r.done) {
    Text4->setFocus(Qt::OtherFocusReason);
    Text4->selectAll();
    // The box's own prompt would cover why the addition was refused.
    station_.status().set_text8(r.message);
    return;
  }
  closing_ = true;
  back_to_code_cell();
  close();
}

void hand_to_code_cell(Station& station, QWidget* console,
                       const std::function<void(int unit)>& code_entry) {
  // The unit is read now, not when the timer fires, so a later change of selection cannot send the
  // clerk to the other grid. The callback is copied because the dialog that owns it may be deleted
  // by then. With the console as timer context, nothing runs if the console has been destroyed.
  const int unit = selected_unit(station.state.unit_state);
  if (!code_entry || !console) return;
  // Once the dialog has gone, so the console's window takes the focus; what the dialog said in
  // the message line stays there.
  QTimer::singleShot(0, console, [&station, console, code_entry, unit] {
    const QString said = station.status().text8();
    console->activateWindow();
    code_entry(unit);
    station.status().set_text8(said);
  });
}

void MolDialog::back_to_code_cell() { hand_to_code_cell(station_, parentWidget(), code_entry_); }

// ------------------------------------------------------------------ hoy

HoyDialog::HoyDialog(Station& station, std::function<void(int unit)> code_entry, QWidget* parent)
    : QDialog(parent), station_(station), code_entry_(std::move(code_entry)), ops_(station) {
  setObjectName("hoy");
  setWindowTitle(q("회차 생산"));
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
  setAttribute(Qt::WA_DeleteOnClose);
  Text4 = quantity_box(this);
  Command1 = confirm_button(this);
  auto* g = new QGridLayout(this);
  g->addWidget(new QLabel(q("회 차 량"), this), 0, 0);
  g->addWidget(Text4, 0, 1);
  g->addWidget(Command1, 0, 2);
  connect(Command1, &QPushButton::clicked, this, [this] { confirm(); });
  station_.state.form_handles.mol_name = "hoy";
}

// Works as in MolDialog but with the quantity alone. This class does not override reject(), so Esc
// or the close box leaves without calling set_return().
void HoyDialog::confirm() {
  MortarOps::Result r;
  const xbase::Decimal m3 = quantity(Text4);
  if (!guarded(station_, "hoy", [&] { r = ops_.set_return(m3); })) return;
  if (!r.done) {
    Text4->setFocus(Qt::OtherFocusReason);
    Text4->selectAll();
    station_.status().set_text8(r.message);
    return;
  }
  hand_to_code_cell(station_, parentWidget(), code_entry_);
  close();
}

// ------------------------------------------------------------------ opening

void open_mol(Station& station, Pickers* pickers, records::Requesters& forms,
              std::function<void(int unit)> code_entry, QWidget* parent) {
  // A second request brings the open dialog forward with what was typed in it, and the arguments
  // of that request are dropped. Without a parent there is nothing to search, so a new dialog is
  // made.
  if (auto* open = parent ? parent->findChild<MolDialog*>("mol") : nullptr) {
    open->raise();
    open->activateWindow();
    return;
  }
  auto* d = new MolDialog(station, pickers, forms, std::move(code_entry), parent);
  d->show();
  d->raise();
  d->activateWindow();
  // The focus is set after the window is shown and activated, and the text is selected so that the
  // first key replaces "1.00".
  d->Text4->setFocus(Qt::OtherFocusReason);
  d->Text4->selectAll();
}

void open_hoy(Station& station, std::function<void(int unit)> code_entry, QWidget* parent) {
  if (auto* open = parent ? parent->findChild<HoyDialog*>("hoy") : nullptr) {
    open->raise();
    open->activateWindow();
    return;
  }
  auto* d = new HoyDialog(station, std::move(code_entry), parent);
  d->show();
  d->raise();
  d->activateWindow();
  d->Text4->setFocus(Qt::OtherFocusReason);
  d->Text4->selectAll();
}

}  // namespace keld::plantlink
