// The Motif hints written for a window: only the buttons its flags ask for, never "all".
#include <gtest/gtest.h>

#include <cstdint>

#include "core/ui/title_buttons.h"

namespace {

using keld::ui::motif_hints;

// Checks the function and decoration bits that motif_hints derives from a window's Qt flags. The
// two masks number their bits separately, so a value means different things in each: 8 is minimise
// among the functions but the title among the decorations, and 32 is close in one and minimise in
// the other.
constexpr std::uint32_t kAll = 1, kMinimize = 8, kMaximize = 16, kClose = 32;
constexpr std::uint32_t kMove = 4, kResize = 2, kTitle = 8;
constexpr std::uint32_t kDecorMinimize = 32, kDecorMaximize = 64;

TEST(TitleButtons, OnlyTheAskedButtonsAreOffered) {
  // CustomizeWindowHint keeps Qt from adding its default buttons, so each case gets just what it
  // adds to this base.
  const Qt::WindowFlags base = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  struct Case {
    const char* form;
    Qt::WindowFlags flags;
    bool minimise, maximise, close;
  };
  const Case cases[] = {
      {"master form", base | Qt::WindowStaysOnTopHint, false, false, false},
      {"mix-design form", base | Qt::WindowStaysOnTopHint | Qt::WindowMaximizeButtonHint, false,
       true, false},
      {"past-days review", base | Qt::WindowMinimizeButtonHint, true, false, false},
      {"with its close box", base | Qt::WindowCloseButtonHint, false, false, true},
  };
  for (const Case& c : cases) {
    const keld::ui::MotifHints h = motif_hints(c.flags);
    EXPECT_EQ(h.flags, 3u) << c.form;  // functions and decorations both given
    // In Motif the "all" bit turns the other bits into exclusions.
    EXPECT_FALSE(h.functions & kAll) << c.form;
    EXPECT_TRUE((h.functions & kMove) && (h.functions & kResize)) << c.form;
    EXPECT_TRUE(h.decorations & kTitle) << c.form;
    EXPECT_EQ(static_cast<bool>(h.functions & kMinimize), c.minimise) << c.form;
    EXPECT_EQ(static_cast<bool>(h.decorations & kDecorMinimize), c.minimise) << c.form;
    EXPECT_EQ(static_cast<bool>(h.functions & kMaximize), c.maximise) << c.form;
    EXPECT_EQ(static_cast<bool>(h.decorations & kDecorMaximize), c.maximise) << c.form;
    // Close is checked among the functions only; Motif has no decoration bit for it.
    EXPECT_EQ(static_cast<bool>(h.functions & kClose), c.close) << c.form;
  }
}

}  // namespace
