// How long the screen model takes on the headless back end: a full 80x25 redraw (the demo
// window drawn over the whole screen and presented), and one keystroke in an entry field
// handled by AcceptEvent through to the presented screen. Goal: under a millisecond each.
#include <benchmark/benchmark.h>

#include "demo/demo_layout.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"

namespace gw {
namespace {

constexpr layout::Element kFull[] = {
    layout::Attribute{0x1F},
    layout::Paint{.row = 1, .column = 1, .height = 25, .width = 80, .fill = 0xB0},
};

void BM_FullRedraw(benchmark::State& state) {
  HeadlessBackend backend;
  ScreenSession session(backend);
  demo::DemoVars vars;
  ScreenHandle full = CreateScreen({{.rows = 25, .columns = 80}, kFull});
  ScreenHandle demo = CreateScreen(demo::kDemoScreen);
  demo::BindDemo(demo, vars);
  OpenScreen(full);
  for (auto _ : state) {
    // Every cell of the screen changes twice: the demo window opens over the full-screen
    // pattern and closes again, each followed by a presentation.
    OpenScreen(demo);
    DisplayFields();
    PresentScreen();
    CloseScreen(demo);
    PresentScreen();
  }
  state.counters["cells/present"] =
      benchmark::Counter(static_cast<double>(backend.cellsSent()) / backend.presentCount());
}
BENCHMARK(BM_FullRedraw);

void BM_KeystrokeInEntryField(benchmark::State& state) {
  HeadlessBackend backend;
  ScreenSession session(backend);
  demo::DemoVars vars;
  ScreenHandle demo = CreateScreen(demo::kDemoScreen);
  demo::BindDemo(demo, vars);
  OpenScreen(demo);
  DisplayFields();
  SelectField(demo::kName);
  KeyCode k = 'a';
  for (auto _ : state) {
    // A waiting key is handled and AcceptEvent returns once the queue is empty.
    PressKey(k);
    AcceptEvent();
    PresentScreen();
    k = k == 'z' ? 'a' : static_cast<KeyCode>(k + 1);
    if (k == 'a') PressKey(key::Home);
  }
}
BENCHMARK(BM_KeystrokeInEntryField);

}  // namespace
}  // namespace gw

BENCHMARK_MAIN();
