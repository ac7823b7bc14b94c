// How long Velmo takes to take in a 5,000-friend contact reply (parse, clean,
// sort, fill the friend rows) next to simdjson's DOM parse of the same bytes:
// the best of repeated loads on a warm heap, and the first load of a fresh
// process; and how much memory the loaded friends keep.
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/no_window.h"
#include "contacts/contact_page.h"
#include "contacts/friend_list_view.h"
#include "core/program_state.h"
#include "text/code_pages.h"
#include "text/json_tokens.h"
#include "sim/sim_scenario.h"
#include "sim/sim_service_formats.h"

extern char** environ;

namespace {

using namespace velmo;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFriends = 5000;
constexpr int kRounds = 100;
constexpr int kFreshProcesses = 5;

std::string contactReply() {
    const SimScenario scenario = SimScenario::demo(kFriends);
    return simContactPageJson(scenario.contacts, {.skey = "@crypt_0_0", .selfUin = scenario.self.uin}, 0).write();
}

// The reply as the engine hands it over: with room for the parser's padding.
std::string arrivedReply(const std::string& utf8) {
    std::string reply;
    reply.reserve(utf8.size() + kJsonPadding);
    reply = utf8;
    return reply;
}

// What Velmo does with one contact reply's bytes once they are in. `reader`
// serves every page of a load, so from the second page on its parsers are warm.
void velmoLoad(ContactPageReader& reader, std::string& reply, ProgramState& state, MainView& view) {
    ContactPage page;
    reader.read(reply, page);
    page.friends.shrinkToFit();
    state.contacts().replace(std::move(page.friends), std::move(page.groups));
    fillFriendListView(state, view);
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The best of several rounds of each, in milliseconds, taken in turn so that both
// see the same machine; `prepare` runs before the clock starts.
std::pair<double, double> bestOfEach(const std::function<void()>& prepare, const std::function<void()>& first,
                                     const std::function<void()>& second) {
    std::pair<double, double> best{1e9, 1e9};
    for (int round = 0; round < kRounds; ++round) {
        prepare();
        auto start = Clock::now();
        first();
        best.first = std::min(best.first, millisecondsSince(start));
        start = Clock::now();
        second();
        best.second = std::min(best.second, millisecondsSince(start));
    }
    return best;
}

// Every byte the heap has handed out, large blocks (which malloc maps on their own) included.
std::size_t heapInUse() {
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// In a fresh process: one load, its milliseconds on stdout. The code-page
// tables and simdjson's choice of kernel are made before the clock starts:
// the program has them long before its first contact reply.
int firstLoad(const char* what, const char* path) {
    std::string reply = arrivedReply(readFile(path));
    fromUtf8("\xE5\x88\x9D");
    simdjson::get_active_implementation();
    double elapsed = 0;
    if (std::strcmp(what, "velmo") == 0) {
        bench::NoWindow view;
        const auto start = Clock::now();
        ProgramState state{RunSettings{}};
        ContactPageReader reader;
        velmoLoad(reader, reply, state, view);
        elapsed = millisecondsSince(start);
    } else {
        const simdjson::padded_string padded(reply);
        const auto start = Clock::now();
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(padded).get(root) != simdjson::SUCCESS) return 1;
        elapsed = millisecondsSince(start);
    }
    std::printf("%.3f\n", elapsed);
    return 0;
}

// The median of the first loads of several fresh processes.
double medianFirstLoad(const char* self, const char* what, const std::filesystem::path& reply) {
    std::vector<double> times;
    for (int i = 0; i < kFreshProcesses; ++i) {
        int out[2];
        if (pipe(out) != 0) std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string path = reply.string();
        char* argv[] = {const_cast<char*>(self), const_cast<char*>("--first-load"), const_cast<char*>(what),
                        const_cast<char*>(path.c_str()), nullptr};
        pid_t child = 0;
        if (posix_spawn(&child, self, &actions, nullptr, argv, environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        char buffer[64] = {};
        const ssize_t length = read(out[0], buffer, sizeof buffer - 1);
        close(out[0]);
        waitpid(child, nullptr, 0);
        if (length <= 0) std::abort();
        times.push_back(std::atof(buffer));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--first-load") == 0) return firstLoad(argv[2], argv[3]);

    const std::string utf8 = contactReply();
    const std::filesystem::path replyFile =
        std::filesystem::temp_directory_path() / ("velmo-contact-reply-" + std::to_string(getpid()) + ".json");
    std::ofstream(replyFile, std::ios::binary) << utf8;
    const double velmoFirst = medianFirstLoad(argv[0], "velmo", replyFile);
    const double domFirst = medianFirstLoad(argv[0], "dom", replyFile);
    std::filesystem::remove(replyFile);

    bench::NoWindow view;
    std::size_t friendsLoaded = 0;
    std::string reply;
    ContactPageReader reader;
    const simdjson::padded_string padded(utf8);
    simdjson::dom::parser parser;
    const auto [velmo, dom] = bestOfEach(
        [&] { reply = arrivedReply(utf8); },
        [&] {
            ProgramState state{RunSettings{}};
            velmoLoad(reader, reply, state, view);
            friendsLoaded = state.contacts().friendCount();
        },
        [&] {
            simdjson::dom::element root;
            if (parser.parse(padded).get(root) != simdjson::SUCCESS) std::abort();
        });

    // The walk alone, without cleaning, sorting and filling the rows: where the rest of the time goes.
    const auto [walk, domAgain] = bestOfEach(
        [&] { reply = arrivedReply(utf8); },
        [&] {
            ContactPage page;
            reader.read(reply, page);
        },
        [&] {
            simdjson::dom::element root;
            if (parser.parse(padded).get(root) != simdjson::SUCCESS) std::abort();
        });

    // Finding and checking the tokens, before any record is made.
    JsonTokens tokens;
    const auto [check, domOnceMore] = bestOfEach(
        [&] { reply = arrivedReply(utf8); },
        [&] {
            if (!tokens.parse(reply)) std::abort();
        },
        [&] {
            simdjson::dom::element root;
            if (parser.parse(padded).get(root) != simdjson::SUCCESS) std::abort();
        });

    reply = arrivedReply(utf8);
    malloc_trim(0);
    const std::size_t before = heapInUse();
    auto state = std::make_unique<ProgramState>(RunSettings{});
    {
        ContactPageReader once;
        velmoLoad(once, reply, *state, view);
    }
    malloc_trim(0);
    const double megabytes = static_cast<double>(heapInUse() - before) / (1024.0 * 1024.0);

    std::printf("reply: %zu bytes, %zu friends\n", utf8.size(), friendsLoaded);
    // Both index the reply, check its UTF-8 and unescape strings with the kernel simdjson picks at run time.
    std::printf("simdjson kernel: %s (the DOM parse, and Velmo's token index and unescaping)\n",
                simdjson::get_active_implementation()->name().c_str());
    std::printf("warm heap, best of %d loads (Velmo's parsers kept, as for the pages of one load):\n", kRounds);
    std::printf("  velmo (parse, clean, sort, fill): %6.2f ms\n", velmo);
    std::printf("  simdjson DOM parse, same bytes:   %6.2f ms\n", dom);
    std::printf("  ratio %.2f (goal <= 2)\n", velmo / dom);
    std::printf("  of which reading the records: %.2f ms, %.2f beside the DOM parse\n", walk, walk / domAgain);
    std::printf("    of which finding and checking the tokens: %.2f ms, %.2f beside the DOM parse\n", check,
                check / domOnceMore);
    std::printf("first load of a fresh process, median of %d:\n", kFreshProcesses);
    std::printf("  velmo:              %6.2f ms\n", velmoFirst);
    std::printf("  simdjson DOM parse: %6.2f ms\n", domFirst);
    std::printf("  ratio %.2f\n", velmoFirst / domFirst);
    std::printf("memory kept: %.2f MB, %.2f MB per 1,000 friends (goal <= 0.5)\n", megabytes,
                megabytes * 1000.0 / static_cast<double>(friendsLoaded));
    return 0;
}
