// The text viewer: a text file shown as a scrolling list of its lines, printable to a port.
// PreviewReport shows a report's spool file, ViewTextFile the file chosen in the file picker;
// both read the file's name from TEXT_FILE_NAME and leave it as it was.
//
// What stays true:
//   - The lines are held compactly (a line costs its own length and a few bytes), and never
//     more than the viewer's memory ceiling: at the ceiling the lines read so far are shown
//     with a message, so a large file never gets the program killed. The ceiling is
//     GEARWICK_VIEW_MEMORY_MB mebibytes when that is set (at least 1), else a quarter of the
//     machine's memory, at most 1024 MiB.
//   - A line is counted in characters as shown (a UTF-8 box-drawing line is not refused for
//     its bytes); one of more than 250 refuses the whole file.
//   - The screen size the caller had is the one it gets back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gw {

void PreviewReport();
void ViewTextFile();

// What tells the two viewers apart.
struct ViewerKind {
  std::int32_t largeFileBytes;  // above this a warning is shown before loading
  std::uint8_t progressCharacter;
};
inline constexpr ViewerKind kPreviewViewer{358400, 0x07};
inline constexpr ViewerKind kFileViewer{256000, 0xB2};

void RunTextViewer(const ViewerKind& kind);

// The bytes the viewer may hold, as described above.
std::size_t ViewerMemoryCeiling();

}  // namespace gw
