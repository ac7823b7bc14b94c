// Reads the service's JSON replies the way the program needs them: a member's
// value as its raw source text (a string keeps its quotes and escapes, a number
// is its digits), converted to the program's code page when taken. The reply is
// parsed once into a flat table of source slices; lookups never parse again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_ops.h"

namespace velmo {

class JsonReader;

// A handle to one value of a parsed reply; a missing value is an empty node.
class JsonNode {
public:
    JsonNode() = default;

    bool exists() const { return reader_ != nullptr; }
    bool isArray() const;
    bool isObject() const;
    // The raw source text of a scalar, in the program's code page; "" for containers and missing values.
    Text raw() const;
    // The raw text as it stands in the UTF-8 reply.
    std::string_view rawUtf8() const;

    // The first member of that name; a dotted path ("User.NickName") walks down.
    JsonNode operator[](std::string_view path) const;
    // Array elements (or object members) by position, from 0.
    JsonNode at(std::size_t index) const;
    std::size_t size() const;

    // Visits the members of an object (or elements of an array) in order.
    template <class Visit>
    void forEachChild(Visit&& visit) const;
    std::string_view key() const;

private:
    friend class JsonReader;
    JsonNode(const JsonReader* reader, std::uint32_t index) : reader_(reader), index_(index) {}
    JsonNode member(std::string_view key) const;

    const JsonReader* reader_ = nullptr;
    std::uint32_t index_ = 0;
};

class JsonReader {
public:
    // `text` is a reply in the program's code page; it is read as UTF-8 again.
    static JsonReader fromText(std::string_view text);
    static JsonReader fromUtf8(std::string_view utf8);

    JsonReader(JsonReader&&) noexcept;
    JsonReader& operator=(JsonReader&&) noexcept;
    ~JsonReader();

    // False when the reply is not JSON; every lookup then gives empty nodes.
    bool valid() const { return !nodes_.empty(); }
    JsonNode root() const { return valid() ? JsonNode(this, 0) : JsonNode(); }
    JsonNode operator[](std::string_view path) const { return root()[path]; }

private:
    friend class JsonNode;
    friend class JsonTableBuilder;
    enum class Kind : std::uint8_t { scalar, object, array };
    struct Node {
        Kind kind;
        std::uint32_t count;      // direct children
        std::uint32_t firstSlot;  // where the children's indices start in `children_`
        std::string_view key;
        std::string_view raw;
    };
    struct Parsed;

    JsonReader();
    void parse(std::string utf8);

    std::unique_ptr<Parsed> parsed_;  // owns the buffers the slices point into
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> children_;  // each container's children, contiguous
};

template <class Visit>
void JsonNode::forEachChild(Visit&& visit) const {
    for (std::size_t i = 0; i < size(); ++i) visit(at(i));
}

}  // namespace velmo
