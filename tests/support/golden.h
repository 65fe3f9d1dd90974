// Golden screens: a canvas written as text, one screen row a line with its characters (UTF-8)
// and, beside them, one letter per cell naming its attribute in the legend at the top.
// CompareGolden reads the file kept beside the test and returns a readable diff (empty when
// equal); with GEARWICK_UPDATE_GOLDENS=1 in the environment it writes the file instead. A test
// declared with gearwick_test(... GOLDENS dir) finds its folder in GOLDEN_DIR.
#pragma once

#include <string>
#include <string_view>

#include "platform/screen/backend.h"

namespace gw::testing {

std::string RenderGolden(const Canvas& canvas);
std::string CompareGolden(const Canvas& canvas, const std::string& path);

}  // namespace gw::testing
