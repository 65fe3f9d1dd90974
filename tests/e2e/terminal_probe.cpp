// A test helper for the end-to-end terminal tests: shows the 16 x 16 colour grid and a set of
// code-page glyphs through TerminalBackend, and echoes every key code it receives, until the
// quit key (F10 unless --quit HEX says otherwise). The tests read the screen through tmux.
//
//   terminal_probe [--pid-file PATH] [--quit HEX]
//
// Screen: row 0 title with the colour mode; rows 2-17 the grid (row 2+bg, column 3+2*fg holds
// the hex digit of fg in attribute bg*16+fg); rows 2-7 from column 40 two boxes of glyphs;
// row 20 "Keys:" with the codes received so far in hex, row 21 "Last:" with the last one.
// Everything the probe prints to stdout must not appear on the screen.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>

#include "platform/screen/terminal_backend.h"

namespace {

using gw::Canvas;
using gw::InputEvent;
using gw::KeyCode;

void put(Canvas& c, int row, int column, std::string_view bytes, std::uint8_t attr) {
  for (std::size_t i = 0; i < bytes.size() && column + static_cast<int>(i) < c.columns(); ++i) {
    c.at(row, column + static_cast<int>(i)) = {static_cast<std::uint8_t>(bytes[i]), attr};
  }
}

std::string hex(unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%X", value);
  return buffer;
}

std::string describe(const InputEvent& e) {
  std::string s = hex(e.key);
  if (e.row >= 0) {
    s += '@';
    s += std::to_string(e.row);
    s += ',';
    s += std::to_string(e.column);
  }
  return s;
}

const char* modeName(gw::terminal::ColourMode mode) {
  switch (mode) {
    case gw::terminal::ColourMode::Sixteen:
      return "Sixteen";
    case gw::terminal::ColourMode::Eight:
      return "Eight";
    case gw::terminal::ColourMode::Mono:
      return "Mono";
  }
  return "?";
}

void draw(Canvas& c, const gw::TerminalBackend& t, const std::deque<std::string>& keys) {
  c.Resize(25, 80);
  std::string title = "Gearwick terminal probe  mode=" + std::string(modeName(t.colourMode())) +
                      " utf8=" + (t.unicodeGlyphs() ? "1" : "0") +
                      " size=" + std::to_string(t.Columns()) + "x" + std::to_string(t.Rows());
  put(c, 0, 0, std::string(80, ' '), 0x1F);
  put(c, 0, 1, title, 0x1F);
  for (int bg = 0; bg < 16; ++bg) {
    put(c, 2 + bg, 1, hex(static_cast<unsigned>(bg)), 0x07);
    for (int fg = 0; fg < 16; ++fg) {
      const auto attr = static_cast<std::uint8_t>(bg * 16 + fg);
      put(c, 2 + bg, 3 + 2 * fg, hex(static_cast<unsigned>(fg)) + " ", attr);
    }
  }
  const std::string_view boxes[] = {
      "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
      "\xB3\xB0\xB1\xB2\xDB\xDC\xDF\xDD\xDE\xB3",
      "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9",
      "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
      std::string_view("\xBA\x01\x02\x03\x04\x7F\x82\x00\xFF\xBA", 10),
      "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
  };
  for (int i = 0; i < 6; ++i) put(c, 2 + i, 40, boxes[i], 0x07);

  std::string line = "Keys:";
  for (const auto& k : keys) line += " " + k;
  // The newest codes stay in view.
  if (line.size() > 80) line = line.substr(line.size() - 80);
  put(c, 20, 0, line, 0x07);
  put(c, 21, 0, "Last: " + (keys.empty() ? std::string("-") : keys.back()), 0x07);
}

}  // namespace

int main(int argc, char** argv) {
  KeyCode quit = gw::key::F10;
  const char* pidFile = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--pid-file") == 0) {
      pidFile = argv[i + 1];
    } else if (std::strcmp(argv[i], "--quit") == 0) {
      quit = static_cast<KeyCode>(std::strtoul(argv[i + 1], nullptr, 16));
    }
  }
  std::string whyNot;
  auto terminal = gw::TerminalBackend::Open(whyNot);
  if (!terminal) {
    std::fprintf(stderr, "terminal_probe: %s\n", whyNot.c_str());
    return 2;
  }
  std::printf("probe: started\n");
  std::fflush(stdout);

  Canvas canvas;
  std::deque<std::string> keys;
  const gw::Cursor cursor{21, 6, true, false};
  draw(canvas, *terminal, keys);
  terminal->Present(canvas, cursor);
  // Written once the screen is up, so a test that sees the file may send keys and signals.
  if (pidFile != nullptr) {
    if (std::FILE* f = std::fopen(pidFile, "w")) {
      std::fprintf(f, "%d\n", static_cast<int>(getpid()));
      std::fclose(f);
    }
  }
  for (;;) {
    auto event = terminal->NextEvent(-1);
    if (!event) continue;
    if (event->key == quit) break;
    keys.push_back(describe(*event));
    if (keys.size() > 40) keys.pop_front();
    std::printf("key %s\n", keys.back().c_str());
    std::fflush(stdout);
    draw(canvas, *terminal, keys);
    terminal->Present(canvas, cursor);
  }
  terminal->Shutdown();
  std::printf("probe: quit\n");
  return 0;
}
