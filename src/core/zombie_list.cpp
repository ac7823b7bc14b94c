/*
 * Keeps the zombie table together with a map from each judged friend's user name to its row index
 * and kind, plus running counts of deleted and blocked friends. One mutex guards all of them, so a
 * worker adding from notices and readers elsewhere can share the list. add appends a row or
 * upgrades one, followRemark and rename keep the map in step with the service, and keepOnly
 * rebuilds the rows and the map together. Rows loaded by replaceWithImported have no map entry, so
 * no method reaches them by user name and keepOnly always keeps them.
 */
#include "core/zombie_list.h"

#include "core/zombie_count.h"
#include "text/code_pages.h"

namespace velmo {

Text zombieKindText(ZombieKind kind) {
    static const Text deleted = fromUtf8("删除");
    static const Text blocked = fromUtf8("拉黑");
    // Any kind other than unknown and blocked reads as 删除.
    if (kind == ZombieKind::unknown) return {};
    return kind == ZombieKind::blocked ? blocked : deleted;
}

bool ZombieList::contains(const Text& userName) const {
    std::lock_guard lock(mutex_);
    return listed_.contains(userName);
}

Text ZombieList::kindTextOf(const Text& userName) const {
    std::lock_guard lock(mutex_);
    const auto found = listed_.find(userName);
    return found == listed_.end() ? Text() : zombieKindText(found->second.kind);
}

void ZombieList::add(const Text& userName, const Text& nickName, const Text& remark, ZombieKind kind) {
    std::lock_guard lock(mutex_);
    // try_emplace inserts a default entry only for a new user name, so a friend never gets a
    // second row.
    const auto [entry, added] = listed_.try_emplace(userName);
    Listed& listed = entry->second;
    if (added) {
        // The row index is taken as one less than what appendNumberedRow returns.
        listed.row = rows_.appendNumberedRow({nickName, remark, zombieKindText(kind)}, false) - 1;
    } else if (listed.kind != ZombieKind::blocked && kind == ZombieKind::blocked) {
        // Example: a friend listed as deleted and then blocked moves deleted_ from 1 to 0 here and
        // blocked_ from 0 to 1 below; an unknown friend only gains blocked.
        if (listed.kind == ZombieKind::deleted) --deleted_;
        rows_.setCell(listed.row, kKindColumn, zombieKindText(kind));
    } else {
        return;
    }
    listed.kind = kind;
    // Unknown friends take a row but count towards neither total.
    if (kind != ZombieKind::unknown) ++(kind == ZombieKind::blocked ? blocked_ : deleted_);
}

void ZombieList::followRemark(const Text& userName, const Text& remark) {
    std::lock_guard lock(mutex_);
    const auto found = listed_.find(userName);
    // Friends who are not listed are ignored.
    if (found != listed_.end()) rows_.setCell(found->second.row, kRemarkColumn, remark);
}

void ZombieList::rename(const Text& oldUserName, const Text& newUserName) {
    std::lock_guard lock(mutex_);
    // The extracted node keeps its Listed value, so the row and kind move to the new name
    // unchanged.
    auto entry = listed_.extract(oldUserName);
    if (entry.empty() || listed_.contains(newUserName)) return;
    entry.key() = newUserName;
    listed_.insert(std::move(entry));
}

void ZombieList::keepOnly(const std::function<bool(const Text& userName)>& keep) {
    std::lock_guard lock(mutex_);
    std::unordered_map<int, const Text*> friendOfRow;
    // These pointers to the map's keys stay valid because listed_ is not changed until the final
    // move.
    for (const auto& [userName, listed] : listed_) friendOfRow.emplace(listed.row, &userName);
    std::vector<std::vector<Text>> rows;
    std::unordered_map<Text, Listed> kept;
    deleted_ = blocked_ = 0;
    bool dropped = false;
    // Rows are walked in table order so that survivors keep their order: with rows 0, 1 and 2 and
    // the friend of row 1 dropped, row 2 becomes row 1, numbered "2".
    for (int row = 0; row < rows_.rowCount(); ++row) {
        const auto owner = friendOfRow.find(row);
        // Rows read from a name list stand for nobody the run judged: they stay.
        if (owner != friendOfRow.end()) {
            if (!keep(*owner->second)) {
                dropped = true;
                continue;
            }
            Listed listed = listed_.at(*owner->second);
            listed.row = static_cast<int>(rows.size());
            // The counts are rebuilt from the kept friends alone.
            if (listed.kind != ZombieKind::unknown) ++(listed.kind == ZombieKind::blocked ? blocked_ : deleted_);
            kept.emplace(*owner->second, listed);
        }
        // Column 0 is renumbered, and columns 1 to 3 are copied as they are.
        rows.push_back({std::to_string(rows.size() + 1), rows_.cell(row, 1), rows_.cell(row, kRemarkColumn),
                        rows_.cell(row, kKindColumn)});
    }
    // When nothing was dropped, the table and map stay as they were, and the recount equals the
    // old counts.
    if (!dropped) return;
    listed_ = std::move(kept);
    rows_.resetRows(std::move(rows), false);
}

void ZombieList::replaceWithImported(std::vector<std::vector<Text>> rows) {
    std::lock_guard lock(mutex_);
    // Clearing the map leaves the new rows without owners, so the counts start at zero and only
    // add can list friends again.
    listed_.clear();
    deleted_ = blocked_ = 0;
    rows_.resetRows(std::move(rows), false);
}

void ZombieList::clear() { replaceWithImported({}); }

ZombieCounts ZombieList::counts() const {
    std::lock_guard lock(mutex_);
    return {deleted_, blocked_};
}

Text ZombieList::countCaption() const {
    std::lock_guard lock(mutex_);
    // The count covers all rows, imported ones included, and the breakdown appears only once some
    // deleted or blocked friend is counted.
    const int count = rows_.rowCount();
    return deleted_ + blocked_ > 0 ? zombieCountCaption(count, deleted_, blocked_) : zombieCountCaption(count);
}

}  // namespace velmo
