// How long Velmo takes to take in a 5,000-friend contact reply (convert, parse,
// clean, sort, fill the friend rows) next to simdjson's own parse of the same
// bytes, and how much memory the loaded friends keep.
#include <malloc.h>
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "bench/no_window.h"
#include "contacts/contact_retrieval.h"
#include "contacts/friend_list_view.h"
#include "core/program_state.h"
#include "http/code_pages.h"
#include "sim/sim_scenario.h"
#include "sim/sim_service_formats.h"

namespace {

using namespace velmo;

constexpr std::size_t kFriends = 5000;
constexpr int kRounds = 20;

std::string contactReply() {
    const SimScenario scenario = SimScenario::demo(kFriends);
    SimJson members = SimJson::array();
    for (const auto& contact : scenario.contacts) {
        members.push(simContactJson(contact, {.skey = "@crypt_0_0", .selfUin = scenario.self.uin}));
    }
    SimJson reply = SimJson::object();
    reply.add("BaseResponse", simBaseResponse(0));
    reply.add("MemberCount", static_cast<std::int64_t>(members.size()));
    reply.add("MemberList", std::move(members));
    reply.add("Seq", 0);
    return reply.write();
}

// The best of several rounds, in milliseconds.
double bestOf(const std::function<void()>& run) {
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

}  // namespace

int main() {
    const std::string utf8 = contactReply();
    bench::NoWindow view;
    std::size_t friendsLoaded = 0;

    const double velmo = bestOf([&] {
        // As the reply arrives: the text for its checks and trace, the UTF-8 bytes for the parse.
        const Text text = textFromBytes(convertEncoding(utf8, "UTF-8", "GB18030"));
        ContactPage page = readContactPage(utf8);
        ProgramState state{RunSettings{}};
        friendsLoaded = page.friends.size();
        state.contacts().replace(std::move(page.friends), std::move(page.groups));
        fillFriendListView(state, view);
    });

    const simdjson::padded_string padded(utf8);
    simdjson::dom::parser parser;
    const double raw = bestOf([&] {
        simdjson::dom::element root;
        if (parser.parse(padded).get(root) != simdjson::SUCCESS) std::abort();
    });

    const std::size_t before = heapInUse();
    auto state = std::make_unique<ProgramState>(RunSettings{});
    {
        ContactPage page = readContactPage(utf8);
        state->contacts().replace(std::move(page.friends), std::move(page.groups));
        fillFriendListView(*state, view);
    }
    malloc_trim(0);
    const double megabytes = static_cast<double>(heapInUse() - before) / (1024.0 * 1024.0);

    std::printf("reply: %zu bytes, %zu friends\n", utf8.size(), friendsLoaded);
    std::printf("velmo path (convert, parse, clean, sort, fill): %.2f ms\n", velmo);
    std::printf("simdjson parse of the same bytes:               %.2f ms\n", raw);
    std::printf("ratio: %.2f\n", velmo / raw);
    std::printf("memory kept: %.2f MB, %.2f MB per 1,000 friends\n", megabytes,
                megabytes * 1000.0 / static_cast<double>(friendsLoaded));
    return 0;
}
