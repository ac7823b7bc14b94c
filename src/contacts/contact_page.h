// Reading webwxgetcontact replies: each member of "MemberList" that is a friend
// or a group chat becomes a record, straight from the reply's bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/contact_record.h"
#include "core/packed_contacts.h"

namespace velmo {

struct ContactPage {
    PackedContacts friends;
    std::vector<ContactRecord> groups;
    Text seq;  // raw; fewer than 2 characters ends the paging
    std::string ret;  // BaseResponse.Ret as sent; "" when the reply has none
};

// Reads the pages of one contact list; its parsers serve every page.
class ContactPageReader {
public:
    ContactPageReader();
    ContactPageReader(const ContactPageReader&) = delete;
    ContactPageReader& operator=(const ContactPageReader&) = delete;
    ~ContactPageReader();

    // Adds the friends and group chats of one reply (the service's UTF-8 bytes,
    // made ready for the parser where they lie) to `page`, and sets its Seq and Ret.
    // False when the reply is not wholly valid JSON: it adds nothing and has no Seq.
    bool read(std::string& utf8Reply, ContactPage& page);

private:
    struct Parsers;
    std::unique_ptr<Parsers> parsers_;
};

// One reply on its own.
ContactPage readContactPage(std::string_view utf8Reply);

}  // namespace velmo
