#include "app/demo_setup.h"

#include <cstdlib>
#include <filesystem>

#include "core/run_settings.h"
#include "text/code_pages.h"
#include "text/text_files.h"
#include "screening/mass_messages.h"

namespace velmo {
namespace {

// Five times faster than real: 300 friends at the default interval take about a minute.
constexpr const char* kDemoTimeScale = "0.2";

constexpr const char* kDemoTexts =
    "你好，最近怎么样？\r\n"
    "在吗？|周末有空一起吃饭吗\r\n"
    "好久不见\\最近忙什么呢";

}  // namespace

void prepareDemo() {
    ::setenv("VELMO_TIME_SCALE", kDemoTimeScale, 0);  // a scale set by hand wins
    const auto file = massMessageFile(RunSettings::fromEnvironment().runDir);
    if (!std::filesystem::exists(file)) writeTextFile(file, fromUtf8(kDemoTexts));
}

}  // namespace velmo
