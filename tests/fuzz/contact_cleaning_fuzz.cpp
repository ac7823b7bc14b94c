// Contact cleaning: any webwxgetcontact reply, and records with any field
// values, come out without the quotes each field loses, with one of the three
// sex texts; in a name of plain text and emoji elements, each element becomes
// "*" and the text around it stays.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>

#include "contacts/contact_page.h"
#include "core/contact_fields.h"
#include "core/emoji_markup.h"
#include "core/reply_values.h"
#include "fuzz/fuzz_check.h"
#include "text/code_pages.h"

namespace velmo {
namespace {

using fuzz::check;

void checkClean(const ContactRecord& record) {
    for (const Text* field : {&record.userName, &record.nickName, &record.alias, &record.sex, &record.province,
                              &record.signature, &record.remarkName, &record.pyInitial, &record.remarkPyInitial,
                              &record.encryChatRoomId}) {
        check(field->find('"') == Text::npos, "a cleaned field keeps a quote");
    }
    static const Text sexes[] = {sexText("1"), sexText("2"), sexText("0")};
    check(std::ranges::find(sexes, record.sex) != std::end(sexes), "a cleaned sex is none of the three texts");
}

// A record cleaned from any values sent for its fields.
ContactRecord recordFrom(FuzzedDataProvider& input) {
    std::array<std::string, kContactFieldCount> texts;
    ContactValues sent;
    for (std::size_t i = 0; i < kContactFieldCount; ++i) {
        texts[i] = input.ConsumeRandomLengthString(64);
        sent[i] = texts[i];
    }
    return cleanContactRecord(sent);
}

// Text between the elements holds neither "<" nor "\", so it cannot take part in one.
void checkEmojiName(FuzzedDataProvider& input) {
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string name;
    std::string expected;
    while (input.remaining_bytes() > 0) {
        std::string plain = input.ConsumeRandomLengthString(16);
        std::erase_if(plain, [](char c) { return c == '<' || c == '\\'; });
        std::string code(input.ConsumeIntegralInRange<std::size_t>(3, 6), '0');
        for (char& c : code) c = kHex[input.ConsumeIntegralInRange<std::size_t>(0, kHex.size() - 1)];
        const char* close = input.ConsumeBool() ? "</span>" : "<\\/span>";
        name += plain + "<span class=\\\"emoji emoji" + code + "\\\">" + close;
        expected += plain + "*";
    }
    check(replaceEmojiMarkup(name) == expected, "an emoji element is not one \"*\", or the text around it changed");
}

}  // namespace
}  // namespace velmo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmo;
    const ContactPage page = readContactPage(fuzz::bytesOf(data, size));
    for (const ContactRecord& record : page.friends) checkClean(record);
    for (const ContactRecord& record : page.groups) checkClean(record);
    FuzzedDataProvider input(data, size);
    checkClean(recordFrom(input));
    checkEmojiName(input);
    return 0;
}
