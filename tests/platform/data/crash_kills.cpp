// The crash test as the suite runs it: quick.
namespace gw {
extern const int kCrashKills;
const int kCrashKills = 300;
}  // namespace gw
