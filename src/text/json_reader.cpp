/*
 * Parses a reply once into a flat node table. JsonTokens checks and tokenizes the UTF-8 text, and
 * JsonTableBuilder walks the tokens depth first, appending one Node per value in document order
 * with source slices as key and raw text. Each container's child indices gather on a shared
 * pending stack and move as one contiguous block into children_ when the container ends, so child
 * i is children_[firstSlot + i]. Parsed owns the text and any unescaped names behind a unique_ptr,
 * so the slices stay valid when the reader is moved.
 */
#include "text/json_reader.h"

#include <deque>

#include "text/code_pages.h"
#include "text/json_tokens.h"

namespace velmo {

struct JsonReader::Parsed {
    std::string json;
    JsonTokens tokens;
    std::deque<std::string> unescapedNames;  // names that held an escape, as keys point into them
};

// Builds the flat table in document order, from a reply the tokens found valid.
class JsonTableBuilder {
public:
    using Token = JsonTokens::Token;

    JsonTableBuilder(JsonReader::Parsed& parsed, std::vector<JsonReader::Node>& nodes, std::vector<std::uint32_t>& children)
        : parsed_(parsed), tokens_(parsed.tokens), nodes_(nodes), children_(children) {
        pending_.reserve(256);
    }

    // Adds the value at `value` and all it holds; gives the token past it. The parser
    // took nothing nested deeper than 1,024, which bounds this recursion.
    Token add(Token value, std::string_view key) {
        // The node is pushed before its children, so a container's index precedes its descendants'
        // and the root is node 0.
        const auto index = static_cast<std::uint32_t>(nodes_.size());
        nodes_.push_back({JsonReader::Kind::scalar, 0, 0, key, {}});
        // Children's indices wait on one shared stack until their container is complete.
        const std::size_t firstPending = pending_.size();
        Token next = value + 1;
        switch (tokens_.opening(value)) {
            case '{':
                nodes_[index].kind = JsonReader::Kind::object;
                next = tokens_.forEachMember(value, [&](Token name, Token member) {
                    // The index is recorded just before add pushes the child, so it equals the
                    // child's position.
                    pending_.push_back(static_cast<std::uint32_t>(nodes_.size()));
                    return add(member, nameOf(name));
                });
                break;
            case '[':
                nodes_[index].kind = JsonReader::Kind::array;
                next = tokens_.forEachElement(value, [&](Token element) {
                    pending_.push_back(static_cast<std::uint32_t>(nodes_.size()));
                    return add(element, {});
                });
                break;
            // A scalar keeps its token's source text; nothing is pending above firstPending, so
            // its count is 0.
            default: nodes_[index].raw = tokens_.scalarText(value);
        }
        // Everything above firstPending belongs to this container, because nested calls already
        // removed their own entries. For [1,[2]], the outer array keeps nodes 1 and 2, while the
        // inner array took node 3.
        const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(firstPending);
        nodes_[index].count = static_cast<std::uint32_t>(pending_.end() - first);
        nodes_[index].firstSlot = static_cast<std::uint32_t>(children_.size());
        children_.insert(children_.end(), first, pending_.end());
        // Erasing returns the stack to the caller's state, so the enclosing container sees only
        // its own children.
        pending_.erase(first, pending_.end());
        return next;
    }

private:
    std::string_view nameOf(Token name) {
        std::string unescaped;
        const std::string_view plain = tokens_.name(name, unescaped);
        // When name() leaves `unescaped` empty, the plain slice is used. Otherwise the copy goes
        // into the deque, which keeps earlier elements in place as it grows, so keys already
        // handed out stay valid.
        if (unescaped.empty()) return plain;
        return parsed_.unescapedNames.emplace_back(std::move(unescaped));
    }

    JsonReader::Parsed& parsed_;
    const JsonTokens& tokens_;
    std::vector<JsonReader::Node>& nodes_;
    std::vector<std::uint32_t>& children_;
    std::vector<std::uint32_t> pending_;
};

JsonReader::JsonReader() : parsed_(std::make_unique<Parsed>()) {}
// JsonNode keeps the reader's address, so nodes taken before a move still refer to the old object,
// whose tables the move emptied.
JsonReader::JsonReader(JsonReader&&) noexcept = default;
JsonReader& JsonReader::operator=(JsonReader&&) noexcept = default;
JsonReader::~JsonReader() = default;

JsonReader JsonReader::fromText(std::string_view text) {
    JsonReader reader;
    // ASCII reads the same in both encodings and is copied as is; otherwise bytes that are invalid
    // in GB18030 are dropped.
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
    // On failure nodes_ stays empty, and valid() reports false from that.
    if (!parsed_->tokens.parse(parsed_->json)) return;
    // Reserves one node per 16 bytes of JSON as an estimate; the vectors grow past it when needed.
    nodes_.reserve(parsed_->json.size() / 16);
    children_.reserve(parsed_->json.size() / 16);
    // Token 0 is the root value, and its node becomes index 0, which root() relies on.
    JsonTableBuilder(*parsed_, nodes_, children_).add(0, {});
}

bool JsonNode::isArray() const { return reader_ != nullptr && reader_->nodes_[index_].kind == JsonReader::Kind::array; }

bool JsonNode::isObject() const {
    return reader_ != nullptr && reader_->nodes_[index_].kind == JsonReader::Kind::object;
}

std::string_view JsonNode::rawUtf8() const { return reader_ == nullptr ? std::string_view() : reader_->nodes_[index_].raw; }

Text JsonNode::raw() const {
    const auto utf8 = rawUtf8();
    // The conversion passes no replacement, so invalid bytes and characters with no GB18030 code
    // are dropped.
    return isAscii(utf8) ? Text(utf8) : convertEncoding(utf8, "UTF-8", "GB18030");
}

std::string_view JsonNode::key() const { return reader_ == nullptr ? std::string_view() : reader_->nodes_[index_].key; }

JsonNode JsonNode::member(std::string_view name) const {
    if (!isObject()) return {};
    JsonNode found;
    forEachChild([&](JsonNode child) {
        // The walk visits every child but keeps only the first match.
        if (!found.exists() && child.key() == name) found = child;
    });
    return found;
}

JsonNode JsonNode::operator[](std::string_view path) const {
    // A name without a dot needs one lookup and no split.
    if (path.find('.') == std::string_view::npos) return member(path);
    JsonNode node = *this;
    // Once a step is missing, the node is empty and each later member() returns an empty node, so
    // a bad path ends empty.
    for (const auto name : splitText(path, ".")) node = node.member(name);
    return node;
}

JsonNode JsonNode::at(std::size_t index) const {
    // size() is 0 for an empty node, so this bound also guards the reader_ dereference.
    if (index >= size()) return {};
    return JsonNode(reader_, reader_->children_[reader_->nodes_[index_].firstSlot + index]);
}

// A scalar has count 0, so this is 0 for scalars.
std::size_t JsonNode::size() const { return reader_ == nullptr ? 0 : reader_->nodes_[index_].count; }

}  // namespace velmo
