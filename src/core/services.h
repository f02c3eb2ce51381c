#pragma once
// What the station's logic asks of the world around it. The forms implement these with Qt
// widgets; tests script them. Nothing here includes a widget header.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <string>

namespace keld {

class Dialogs {
 public:
  enum class Icon { None, Question, Exclamation, Information, Stop };
  virtual ~Dialogs() = default;
  // A Yes/No message box; true for Yes.
  virtual bool yes_no(const QString& title, const QString& text, Icon icon = Icon::Question) = 0;
  // An OK message box.
  virtual void ok(const QString& title, const QString& text, Icon icon = Icon::Information) = 0;
  // The modal message dialog of the system.
  virtual void form1(const QString& text) { ok(QString(), text, Icon::Information); }
};

// The console's one-line message box and production label, and the main window's caption.
class StatusLine {
 public:
  virtual ~StatusLine() = default;
  virtual void set_text8(const QString& text) = 0;
  virtual QString text8() const = 0;
  virtual void set_label27(const QString& text) = 0;
  virtual void set_caption(const QString& text) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;
};

class SystemClock : public Clock {
 public:
  QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// Ticket output: a report layout over record 1 of a print buffer, or the text ticket page.
class TicketPrinter {
 public:
  virtual ~TicketPrinter() = default;
  // layout: the stored name ("print\\SONG10"); buffer_area: 14, 17 or 18.
  virtual void print_layout(const std::string& layout, int buffer_area, bool preview) = 0;
  // The text ticket page of buffer "" (unit 1), "2" or "3".
  virtual void print_text(const std::string& which) = 0;
};

// Defaults for a station without forms (tools, tests that do not care): questions answer Yes,
// messages are kept so a caller can read them.
class SilentDialogs : public Dialogs {
 public:
  bool answer = true;
  QStringList shown;
  bool yes_no(const QString& title, const QString& text, Icon) override {
    shown << title + "|" + text;
    return answer;
  }
  void ok(const QString& title, const QString& text, Icon) override { shown << title + "|" + text; }
};

class MemoryStatusLine : public StatusLine {
 public:
  QString text8_, label27_, caption_;
  void set_text8(const QString& t) override { text8_ = t; }
  QString text8() const override { return text8_; }
  void set_label27(const QString& t) override { label27_ = t; }
  void set_caption(const QString& t) override { caption_ = t; }
};

}  // namespace keld
