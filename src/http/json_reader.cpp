#include "http/json_reader.h"

#include <simdjson.h>

#include "http/code_pages.h"
#include "http/strict_json.h"

namespace velmo {

namespace ondemand = simdjson::ondemand;

struct JsonReader::Parsed {
    std::string json;
    ondemand::parser parser;
    ondemand::document document;
};

namespace {

// A scalar's token may carry the whitespace that follows it.
std::string_view trimTrailingWhitespace(std::string_view token) {
    const auto last = token.find_last_not_of(" \t\r\n");
    return last == std::string_view::npos ? std::string_view() : token.substr(0, last + 1);
}

}  // namespace

// Builds the flat table in document order; false on any parse error.
class JsonTableBuilder {
public:
    JsonTableBuilder(std::vector<JsonReader::Node>& nodes, std::vector<std::uint32_t>& children)
        : nodes_(nodes), children_(children) {
        pending_.reserve(256);
    }

    bool add(ondemand::value value, std::string_view key) {
        const auto index = static_cast<std::uint32_t>(nodes_.size());
        nodes_.push_back({JsonReader::Kind::scalar, 0, 0, key, {}});
        // Children's indices wait on one shared stack until their container is complete.
        const std::size_t firstPending = pending_.size();
        ondemand::json_type type;
        if (value.type().get(type) != simdjson::SUCCESS) return false;
        if (type == ondemand::json_type::object) {
            nodes_[index].kind = JsonReader::Kind::object;
            ondemand::object object;
            if (value.get_object().get(object) != simdjson::SUCCESS) return false;
            for (auto field : object) {
                std::string_view name;
                ondemand::value member;
                if (field.unescaped_key().get(name) != simdjson::SUCCESS) return false;
                pending_.push_back(static_cast<std::uint32_t>(nodes_.size()));
                if (field.value().get(member) != simdjson::SUCCESS || !add(member, name)) return false;
            }
        } else if (type == ondemand::json_type::array) {
            nodes_[index].kind = JsonReader::Kind::array;
            ondemand::array array;
            if (value.get_array().get(array) != simdjson::SUCCESS) return false;
            for (auto element : array) {
                ondemand::value item;
                pending_.push_back(static_cast<std::uint32_t>(nodes_.size()));
                if (element.get(item) != simdjson::SUCCESS || !add(item, {})) return false;
            }
        } else {
            nodes_[index].raw = trimTrailingWhitespace(value.raw_json_token());
        }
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
    // The table is built only from complete, valid JSON no deeper than simdjson's
    // limit, which also bounds the builder's recursion.
    simdjson::dom::parser validator;
    if (!prepareStrictJson(parsed_->json, validator)) return;
    if (parsed_->parser.iterate(paddedJson(parsed_->json)).get(parsed_->document) != simdjson::SUCCESS) return;
    // The on-demand front end gives no value for a scalar document; it is one node.
    bool scalar = false;
    if (parsed_->document.is_scalar().get(scalar) != simdjson::SUCCESS) return;
    if (scalar) {
        std::string_view token;
        if (parsed_->document.raw_json_token().get(token) != simdjson::SUCCESS) return;
        nodes_.push_back({Kind::scalar, 0, 0, {}, trimTrailingWhitespace(token)});
        return;
    }
    ondemand::value root;
    if (parsed_->document.get_value().get(root) != simdjson::SUCCESS) return;
    nodes_.reserve(parsed_->json.size() / 16);
    children_.reserve(parsed_->json.size() / 16);
    if (!JsonTableBuilder(nodes_, children_).add(root, {})) {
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
    return isAscii(utf8) ? Text(utf8) : convertEncoding(utf8, "UTF-8", "GB18030");
}

std::string_view JsonNode::key() const { return reader_ == nullptr ? std::string_view() : reader_->nodes_[index_].key; }

JsonNode JsonNode::member(std::string_view name) const {
    if (!isObject()) return {};
    JsonNode found;
    forEachChild([&](JsonNode child) {
        if (!found.exists() && child.key() == name) found = child;
    });
    return found;
}

JsonNode JsonNode::operator[](std::string_view path) const {
    if (path.find('.') == std::string_view::npos) return member(path);
    JsonNode node = *this;
    for (const auto name : splitText(path, ".")) node = node.member(name);
    return node;
}

JsonNode JsonNode::at(std::size_t index) const {
    if (index >= size()) return {};
    return JsonNode(reader_, reader_->children_[reader_->nodes_[index_].firstSlot + index]);
}

std::size_t JsonNode::size() const { return reader_ == nullptr ? 0 : reader_->nodes_[index_].count; }

}  // namespace velmo
