#include "core/run_journal_port.h"

#include "core/contact_record.h"

namespace velmo {

FriendKey FriendKey::of(const ContactRecord& record, std::size_t listRow) {
    return {record.nickName, record.remarkName, record.sex, record.province, listRow};
}

}  // namespace velmo
