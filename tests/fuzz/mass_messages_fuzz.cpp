// The mass-message file on any bytes: its lines hold no line end, the messages
// of a line hold no character "|" or "\", and each message's webwxsendmsg body is
// valid JSON whose Content is the message in UTF-8. Lines written with CR LF
// (the editor's way) or LF alone read back as they were.
#include <fuzzer/FuzzedDataProvider.h>

#include <simdjson.h>

#include "core/program_state.h"
#include "fuzz/fuzz_check.h"
#include "text/code_pages.h"
#include "screening/mass_messages.h"
#include "screening/text_sender.h"

namespace velmo {
namespace {

using fuzz::check;

void checkSendBody(const Text& piece) {
    static const SessionState session = [] {
        SessionState s;
        s.uin = "2000000001";
        s.sid = "SidOf16Letters01";
        s.skey = "@crypt_3a5b_9f0c";
        s.selfUserName = "@self";
        return s;
    }();
    static simdjson::dom::parser parser;
    const std::string body = sendMessageBody(session, piece, "@friend");
    simdjson::dom::element json;
    check(parser.parse(body).get(json) == simdjson::SUCCESS, "a webwxsendmsg body is not JSON");
    std::string_view content;
    check(json["Msg"]["Content"].get(content) == simdjson::SUCCESS, "a webwxsendmsg body has no Content");
    check(content == convertEncoding(piece, "GB2312", "UTF-8"), "a webwxsendmsg body's Content is not the message");
}

void checkFileText(std::string_view fileText) {
    const std::vector<Text> lines = massMessageLinesOf(fileTextToGbk(fileText));
    for (const Text& line : lines) {
        check(!line.empty() && line.find('\n') == Text::npos, "a line is empty or holds a line end");
        for (const Text& piece : messagePieces(line)) {
            // A "|" or "\" may be the second byte of a character, never a character of its own.
            check(!piece.empty() && convertEncoding(piece, "GB2312", "UTF-8").find_first_of("|\\") == std::string::npos,
                  "a message is empty or holds | or \\");
            checkSendBody(piece);
        }
    }
    check(pickMassText(lines, 1) == (lines.empty() ? Text() : lines.front()), "the first friend gets another line");
}

void checkWrittenLines(FuzzedDataProvider& input) {
    std::vector<Text> lines;
    Text file;
    while (input.remaining_bytes() > 0) {
        Text line = input.ConsumeRandomLengthString(64);
        std::erase_if(line, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
        file += line + (input.ConsumeBool() ? "\r\n" : "\n");
        if (!line.empty()) lines.push_back(line);
    }
    check(massMessageLinesOf(file) == lines, "lines written with CR LF or LF read back otherwise");
}

}  // namespace
}  // namespace velmo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The program reads the file as text, up to its first zero byte.
    velmo::checkFileText(velmo::textFromBytes(velmo::fuzz::bytesOf(data, size)));
    FuzzedDataProvider input(data, size);
    velmo::checkWrittenLines(input);
    return 0;
}
