/*
 * Parses JSON text into a flat node table that JsonNode handles read by index. fromText converts
 * non-ASCII text from GB18030 to UTF-8 before parsing, and raw converts a node's text back. parse
 * hands the document to JsonTableBuilder, which appends each value to nodes_ in document order and
 * each container's child indices to one contiguous range of children_. Any parse error or trailing
 * content leaves both tables empty. A JsonNode holds the reader and an index, and each accessor
 * returns an empty result when the reader is null.
 */
#include "http/json_reader.h"

#include "http/code_pages.h"
#include "http/strict_json.h"

namespace velmo {

namespace ondemand = simdjson::ondemand;

// Kept on the heap behind parsed_, so moving a JsonReader leaves the text, parser and document in
// place for the string views the nodes hold.
struct JsonReader::Parsed {
    std::string json;
    ondemand::parser parser;
    ondemand::document document;
};

// Builds the flat table in document order; false on any parse error.
class JsonTableBuilder {
public:
    JsonTableBuilder(std::vector<JsonReader::Node>& nodes, std::vector<std::uint32_t>& children)
        : nodes_(nodes), children_(children) {
        pending_.reserve(256);
    }

    // Every value is read to the end (see strict_json.h), so a table is built only from valid JSON.
    bool add(ondemand::value& value, std::string_view key, std::size_t depth) {
        // The root comes in at depth 1, so kMaxJsonDepth counts the root's level too.
        if (depth > kMaxJsonDepth) return false;  // which also bounds this recursion
        const auto index = static_cast<std::uint32_t>(nodes_.size());
        nodes_.push_back({JsonReader::Kind::scalar, 0, 0, key, {}});
        // Children's indices wait on one shared stack until their container is complete.
        const std::size_t firstPending = pending_.size();
        const char opening = value.raw_json_token().front();
        if (opening == '{') {
            nodes_[index].kind = JsonReader::Kind::object;
            ondemand::object object;
            if (value.get_object().get(object) != simdjson::SUCCESS) return false;
            for (auto member : object) {
                std::string_view name;
                if (member.error() != simdjson::SUCCESS || !readStrictName(member.value_unsafe(), name)) return false;
                // The child's index is pushed before recursing because the recursive add appends
                // that child at exactly nodes_.size().
                pending_.push_back(static_cast<std::uint32_t>(nodes_.size()));
                if (!add(member.value_unsafe().value(), name, depth + 1)) return false;
            }
        } else if (opening == '[') {
            nodes_[index].kind = JsonReader::Kind::array;
            ondemand::array array;
            if (value.get_array().get(array) != simdjson::SUCCESS) return false;
            for (auto element : array) {
                pending_.push_back(static_cast<std::uint32_t>(nodes_.size()));
                if (element.error() != simdjson::SUCCESS || !add(element.value_unsafe(), {}, depth + 1)) return false;
            }
        } else {
            std::string_view text;
            scalarText(value, text);
            nodes_[index].raw = text;
            if (!isStrictValue(value, depth)) return false;
        }
        // Example `{"a":[1,2]}`: nodes are 0 object, 1 array "a", 2 and 3 scalars. The array moves
        // pending [2,3] to children_ (count 2, firstSlot 0), then the object moves [1] (count 1,
        // firstSlot 2), giving children_ [2,3,1].
        const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(firstPending);
        nodes_[index].count = static_cast<std::uint32_t>(pending_.end() - first);
        nodes_[index].firstSlot = static_cast<std::uint32_t>(children_.size());
        children_.insert(children_.end(), first, pending_.end());
        pending_.erase(first, pending_.end());
        return true;
    }

private:
    std::vector<JsonReader::Node>& nodes_;
    std::vector<std::uint32_t>& children_;
    std::vector<std::uint32_t> pending_;
};

JsonReader::JsonReader() : parsed_(std::make_unique<Parsed>()) {}
JsonReader::JsonReader(JsonReader&&) noexcept = default;
JsonReader& JsonReader::operator=(JsonReader&&) noexcept = default;
JsonReader::~JsonReader() = default;

JsonReader JsonReader::fromText(std::string_view text) {
    JsonReader reader;
    reader.parse(isAscii(text) ? std::string(text) : convertEncoding(text, "GB18030", "UTF-8"));
    return reader;
}

JsonReader JsonReader::fromUtf8(std::string_view utf8) {
    JsonReader reader;
    reader.parse(std::string(utf8));
    return reader;
}

void JsonReader::parse(std::string utf8) {
    parsed_->json = std::move(utf8);
    if (startStrictWalk(parsed_->parser, parsed_->json).get(parsed_->document) != simdjson::SUCCESS) return;
    // The on-demand front end gives no value for a scalar document; it is one node.
    bool scalar = false;
    if (parsed_->document.is_scalar().get(scalar) != simdjson::SUCCESS) return;
    if (scalar) {
        std::string_view text;
        // A scalar document becomes the single node 0 with no key and no children.
        if (readStrictScalarDocument(parsed_->document, parsed_->json, text)) nodes_.push_back({Kind::scalar, 0, 0, {}, text});
        return;
    }
    ondemand::value root;
    if (parsed_->document.get_value().get(root) != simdjson::SUCCESS) return;
    // Only a capacity guess: a 1,600-byte text reserves 100 entries in each table, and larger
    // documents simply grow them.
    nodes_.reserve(parsed_->json.size() / 16);
    children_.reserve(parsed_->json.size() / 16);
    if (!JsonTableBuilder(nodes_, children_).add(root, {}, 1) || !endsAfterRoot(parsed_->document)) {
        // A partly built table is dropped, so a failed parse leaves no node at all.
        nodes_.clear();
        children_.clear();
    }
}

bool JsonNode::isArray() const { return reader_ != nullptr && reader_->nodes_[index_].kind == JsonReader::Kind::array; }

bool JsonNode::isObject() const {
    return reader_ != nullptr && reader_->nodes_[index_].kind == JsonReader::Kind::object;
}

std::string_view JsonNode::rawUtf8() const { return reader_ == nullptr ? std::string_view() : reader_->nodes_[index_].raw; }

Text JsonNode::raw() const {
    const auto utf8 = rawUtf8();
    // ASCII text is the same in both encodings, so only non-ASCII text pays for a conversion.
    return isAscii(utf8) ? Text(utf8) : convertEncoding(utf8, "UTF-8", "GB18030");
}

std::string_view JsonNode::key() const { return reader_ == nullptr ? std::string_view() : reader_->nodes_[index_].key; }

JsonNode JsonNode::member(std::string_view name) const {
    if (!isObject()) return {};
    JsonNode found;
    forEachChild([&](JsonNode child) {
        // The scan is linear over all children, and with duplicate keys the first member in
        // document order wins.
        if (!found.exists() && child.key() == name) found = child;
    });
    return found;
}

JsonNode JsonNode::operator[](std::string_view path) const {
    if (path.find('.') == std::string_view::npos) return member(path);
    JsonNode node = *this;
    // A missing step gives an empty node; later steps stay empty because member returns {} for
    // anything but an object.
    for (const auto name : splitText(path, ".")) node = node.member(name);
    return node;
}

JsonNode JsonNode::at(std::size_t index) const {
    // This bound also covers a null reader and scalars, whose size is 0, before reader_ is
    // dereferenced.
    if (index >= size()) return {};
    return JsonNode(reader_, reader_->children_[reader_->nodes_[index_].firstSlot + index]);
}

std::size_t JsonNode::size() const { return reader_ == nullptr ? 0 : reader_->nodes_[index_].count; }

}  // namespace velmo
