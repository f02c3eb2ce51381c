#pragma once
// What the station's logic asks of the world around it. The forms implement these with Qt
// widgets; tests script them. Nothing here includes a widget header.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace xbase {
class Table;
}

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
  // An OK message box whose details part (a driver's report, say) the reader opens when wanted.
  virtual void ok_details(const QString& title, const QString& text, const QString& details,
                          Icon icon) {
    ok(title, details.isEmpty() ? text : text + "\r\r" + details, icon);
  }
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

// The tables a report layout reads: `main` feeds the detail band, `others` are read by alias.
struct LayoutSources {
  xbase::Table* main = nullptr;
  std::map<std::string, xbase::Table*> others;
  // false: the detail band prints main's current record once (a ticket's buffer record);
  // true: every visible row of main in physical order (a list).
  bool all_records = false;
  // Report variables (UTF-8 names and texts) that var and approval items print.
  std::map<std::string, std::string> variables;
};

// Ticket output. The caller prepares what is printed (the layout and its tables, or the text
// page's bytes); the printer only puts it on paper, so it needs nothing of the ticket's rules.
class TicketPrinter {
 public:
  virtual ~TicketPrinter() = default;
  // A layout file over its sources, to the printer or (preview) into the print preview,
  // returning when the preview closes.
  virtual void print_layout(const std::filesystem::path& layout_file, const LayoutSources& sources,
                            bool preview) = 0;
  // The text ticket page, byte for byte, to the station's raw printer port.
  virtual void print_raw(std::string_view bytes) = 0;
  // Whether the installation asks for text tickets on this printer.
  virtual bool text_tickets() const { return false; }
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
