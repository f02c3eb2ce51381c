#pragma once
// The office station's run: the plant's folder checked and its tables opened, a mix-design send
// that a crash interrupted finished, then the office console until the quit.
namespace keld {

class StationShell;

class OfficeStation {
 public:
  // Shows the window, checks that the plant's folder is there and opens its tables. Without the
  // folder every table behind it would fail on its own: one message names the folder and the
  // settings that lead there, and the run ends (QuitNow).
  explicit OfficeStation(StationShell& shell);

  // A mix-design send that a crash interrupted is finished before the clerk works.
  void recover_interrupted_work();
  // The office console with its pickers, until the quit.
  void run();

 private:
  StationShell& shell_;
  int EXT_CNT = 3;
};

}  // namespace keld
