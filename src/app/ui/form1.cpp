/*
 * Builds a modal box with one button per caption, runs it and reports which button ended it. The
 * free function constructs the dialog, blocks in exec and then reads the number that the click
 * handler stored just before accepting. Closing it without a button leaves that number at 0.
 */
#include "app/ui/form1.h"

#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "records/master_helpers.h"
#include "xbase/codepage.h"

namespace keld {

Form1::Form1(const QString& message, const QString& title, int count, int width,
             const std::string& packed, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("form1");
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  title_label = new QLabel(title, this);
  title_label->setObjectName("Label1");
  QFont bold = title_label->font();
  bold.setBold(true);
  title_label->setFont(bold);
  title_label->setAlignment(Qt::AlignCenter);
  // CR LF pairs are replaced first, so "a\r\nb" gives one line break, not two.
  message_label = new QLabel(QString(message).replace("\r\n", "\n").replace('\r', '\n'), this);
  message_label->setObjectName("Label2");
  message_label->setAlignment(Qt::AlignCenter);
  message_label->setWordWrap(true);
  layout->addWidget(title_label);
  layout->addWidget(message_label);
  auto* row = new QHBoxLayout;
  const std::vector<std::string> captions = records::form1_captions(packed, count, width);
  for (std::size_t i = 0; i < captions.size(); ++i) {
    auto* b = new QPushButton(QString::fromStdString(xbase::utf8(captions[i])), this);
    b->setObjectName(QString("Command%1").arg(i + 1));
    // i is captured by value because the loop is long over when a click arrives; index 0 reports
    // 1.
    connect(b, &QPushButton::clicked, this, [this, i] {
      pressed_ = int(i) + 1;
      accept();
    });
    buttons.push_back(b);
    row->addWidget(b);
  }
  layout->addLayout(row);
  if (!buttons.empty()) buttons.front()->setDefault(true);
  // The size must be settled before the move below, which centres by rect().
  adjustSize();
  const QWidget* over = parent ? parent->window() : nullptr;
  const QRect area = over ? over->geometry()
                          : (QGuiApplication::primaryScreen()
                                 ? QGuiApplication::primaryScreen()->availableGeometry()
                                 : QRect(0, 0, 1024, 768));
  move(area.center() - rect().center());
}

int form1(const QString& message, const QString& title, int count, int width,
          const std::string& packed, QWidget* parent) {
  Form1 f(message, title, count, width, packed, parent);
  f.exec();
  return f.pressed();
}

}  // namespace keld
