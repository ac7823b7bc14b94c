// webwxbatchgetcontact: the details of contacts the program names, asked for
// in batches of 50. The group chats' members and the zombies' remarks are read so.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/program_state.h"
#include "text/json_reader.h"

namespace velmo {

// At most this many items go into one request.
inline constexpr std::size_t kBatchSize = 50;

// The batch body for items the program built itself.
std::string batchContactBody(const SessionState& session, const std::vector<std::string>& items);
std::string batchContactUrl(const SessionState& session);
// One item: a contact or chat by its user name, in the chat of `room` when one is given.
std::string batchContactItem(const Text& userName, const Text& room);

// Posts the items in batches of 50 to the batch URL followed by `urlSuffix`;
// `readElement` gets each parsed reply's ContactList elements, as many as its
// Count says. Each batch is traced as `traceName` and its number. False when stopped first.
template <class BeforeBatch, class ReadElement>
bool askInBatches(ProgramState& state, const WebClient& web, const std::vector<std::string>& items,
                  const std::string& urlSuffix, const std::string& traceName, BeforeBatch&& beforeBatch,
                  ReadElement&& readElement) {
    const SessionState session = state.session();
    for (std::size_t first = 0, batch = 1; first < items.size(); first += kBatchSize, ++batch) {
        const std::size_t last = std::min(items.size(), first + kBatchSize);
        beforeBatch(last, items.size());
        const std::string url = batchContactUrl(session) + urlSuffix;
        const std::string body =
            batchContactBody(session, {items.begin() + static_cast<std::ptrdiff_t>(first),
                                       items.begin() + static_cast<std::ptrdiff_t>(last)});
        const std::string reply = web.httpPostUtf8(url, body);
        if (web.stopToken().stop_requested()) return false;
        state.writeTrace(traceName + std::to_string(batch),
                         [&] { return url + "\r\n\r\n" + body + "\r\n\r\n" + WebClient::replyText(reply); });
        const auto json = JsonReader::fromUtf8(reply);
        const JsonNode list = json["ContactList"];
        const auto count = static_cast<std::size_t>(std::max(0, leadingNumber(json["Count"].rawUtf8())));
        for (std::size_t i = 0; i < std::min(count, list.size()); ++i) readElement(list.at(i));
    }
    return true;
}

}  // namespace velmo
