// The checker's fixture (never built): each way the sources read the environment.
#include <cstdlib>
#include <string>
#include <string_view>

// A missing variable and one set to nothing both come back as an empty string, so callers cannot
// tell them apart.
std::string GetEnvironment(std::string_view name);

std::string GetEnvironment(std::string_view name) {
  // getenv needs a terminating zero, which a view may lack, hence the string copy.
  const char* value = std::getenv(std::string(name).c_str());
  return value != nullptr ? value : "";
}

void Reads(char letter, const char* given) {
  std::getenv("SHOP_NAMED");
  GetEnvironment("SHOP_MISSING");
  std::string drive = std::string("SHOP_DRIVE_") + letter;
  std::getenv(drive.c_str());
  std::string port = "SHOP_PORT_" + std::string(1, letter);
  std::getenv(port.c_str());
  for (const char* name : {"SHOP_FIRST", "SHOP_SECOND"}) std::getenv(name);
  std::getenv(given);
}
