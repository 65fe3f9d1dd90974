// Temporary bodies so that callers link while the screen model is being built.
#include "platform/screen/screen.h"

namespace gw {

class ScreenSystem {};
class Window {};
class MenuBarState {};

ScreenSession::ScreenSession(Backend&) : system_(std::make_unique<ScreenSystem>()) {}
ScreenSession::~ScreenSession() = default;
ScreenHandle::ScreenHandle() = default;
ScreenHandle::ScreenHandle(std::unique_ptr<Window> window) : window_(std::move(window)) {}
ScreenHandle::ScreenHandle(ScreenHandle&&) noexcept = default;
ScreenHandle& ScreenHandle::operator=(ScreenHandle&&) noexcept = default;
ScreenHandle::~ScreenHandle() = default;
MenuHandle::MenuHandle() = default;
MenuHandle::MenuHandle(std::unique_ptr<MenuBarState> menu) : menu_(std::move(menu)) {}
MenuHandle::MenuHandle(MenuHandle&&) noexcept = default;
MenuHandle& MenuHandle::operator=(MenuHandle&&) noexcept = default;
MenuHandle::~MenuHandle() = default;

ScreenHandle CreateScreen(const layout::Screen&) {
  return ScreenHandle(std::make_unique<Window>());
}
void BindVariables(ScreenHandle&, std::span<const BoundVariable>) {}
void OpenScreen(ScreenHandle&) {}
void CloseScreen(ScreenHandle&) {}
void FreeScreen(ScreenHandle&) {}
void DisplayFields(int, int) {}
void EnableFields(int, int) {}
void DisableFields(int, int) {}
void SelectField(int) {}
int LastField() {
  return 0;
}
int NextField() {
  return 0;
}
void AcceptEvent() {}
int CurrentField() {
  return 0;
}
bool FieldChanged() {
  return false;
}
void SetEndKeys(std::initializer_list<KeyCode>) {}
KeyCode LastKey() {
  return 0;
}
void SetPendingKey(KeyCode) {}
void PressKey(KeyCode) {}
bool KeyWaiting() {
  return false;
}
KeyCode ReadKey() {
  return 0;
}
void SetIdleHook(std::function<void()>) {}
std::string FieldContents(int) {
  return {};
}
bool ChangeFieldValue(int, std::string_view) {
  return false;
}
int ListChoice(int) {
  return 0;
}
int ListBoxRows(int) {
  return 0;
}
void SetListChoice(int, int) {}
int ListTop(int) {
  return 0;
}
void SetListTop(int, int) {}
void WatchListBox(int, ListWatch) {}
int ListOverrun(int) {
  return 0;
}
int ScreenRows() {
  return 25;
}
int ScreenColumns() {
  return 80;
}
void SetScreenSize(int, int) {}
char DisplayCapability(int) {
  return ' ';
}
void SetTextAttribute(std::uint16_t) {}
void ShowText(int, int, std::string_view) {}
void BlankArea(int, int, int, int) {}
void LoadStyle(std::string_view) {}
std::string StyleName() {
  return {};
}
void RestoreStyle(std::string_view) {}
MenuHandle CreateMenu(const layout::MenuBar&) {
  return MenuHandle(std::make_unique<MenuBarState>());
}
void EnableMenu(MenuHandle&) {}
void DisableMenu(MenuHandle&) {}
const Canvas& ScreenCanvas() {
  static const Canvas canvas;
  return canvas;
}
void PresentScreen() {}

}  // namespace gw
