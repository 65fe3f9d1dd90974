// The file picker: walks drives and folders, chooses a text file by name and mask, and views it,
// as often as the user likes, until Cancel.
#pragma once

#include <functional>

namespace gw {

// Views the file named by TEXT_FILE_NAME (the text viewer).
using TextViewer = std::function<void()>;

void PickTextFileWith(const TextViewer& viewer);

}  // namespace gw
