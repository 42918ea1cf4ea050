// The program on compositors that offer no layer-shell (weston, cage), with no X display: it
// cannot draw on the desktop, nor in a window of its own without XWayland, and its one line
// says both before it exits with 2.
#include "program.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

TEST(WaylandFallback, WithoutLayerShellOrAnXDisplayTheLineSaysWhy) {
  const struct {
    const char* compositor;
    std::vector<std::string> args;
    std::vector<const char*> said;
  } cases[] = {
      {"weston", {"4"}, {"offers no layer-shell", "--window", "needs XWayland", "DISPLAY is not set"}},
      {"cage", {"4"}, {"offers no layer-shell", "--window", "needs XWayland", "DISPLAY is not set"}},
      // Asked for a window: only XWayland's lack is the reason.
      {"weston", {"--window", "4"}, {"--window needs XWayland", "DISPLAY is not set"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.compositor) + (c.args.size() > 1 ? " with --window" : ""));
    wltest::PlainCompositor compositor(c.compositor);
    ASSERT_TRUE(compositor.Running());
    wltest::Home home;
    std::vector<std::string> env = compositor.Env();
    for (const std::string& e : home.Env()) env.push_back(e);
    wltest::Program program(c.args, env);
    EXPECT_EQ(program.Wait(), 2);
    const std::string err = program.Stderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
    for (const char* part : c.said) EXPECT_NE(err.find(part), std::string::npos) << part << " in: " << err;
  }
}

}  // namespace
