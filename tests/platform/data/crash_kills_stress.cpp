// The crash test as the stress program runs it (not part of the suite): many more kills.
namespace gw {
extern const int kCrashKills;
const int kCrashKills = 5000;
}  // namespace gw
