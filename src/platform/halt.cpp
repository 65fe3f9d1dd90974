/*
 * Keeps cleanup hooks in the order they were added and runs them from the back before the process
 * exits.
 */
#include "platform/halt.h"

#include <cstdlib>
#include <utility>
#include <vector>

namespace gw {
namespace {
struct Hook {
  int id;
  std::function<void()> run;
};
std::vector<Hook>& hooks() {
  static std::vector<Hook> h;
  return h;
}
int nextId = 1;
}  // namespace

int AddHaltHook(std::function<void()> hook) {
  hooks().push_back({nextId, std::move(hook)});
  return nextId++;
}

void RemoveHaltHook(int id) {
  auto& h = hooks();
  for (auto it = h.begin(); it != h.end(); ++it)
    if (it->id == id) {
      h.erase(it);
      return;
    }
}

void HaltProgram(int exitCode) {
  // Taken out first, so a hook that calls HaltProgram finds an empty list.
  auto h = std::move(hooks());
  for (auto it = h.rbegin(); it != h.rend(); ++it) it->run();
  std::exit(exitCode);
}

}  // namespace gw
