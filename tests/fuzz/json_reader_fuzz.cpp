// The JSON reader against simdjson's strict DOM parser: both must agree on
// whether a reply is JSON, and on its shape, keys and scalar values. The reader
// takes each invalid UTF-8 byte as U+FFFD, so the DOM parser reads the reply so
// mended. Numbers it cannot hold (beyond 64 bits, 1e400) count as not JSON too.
#include <simdjson.h>

#include "fuzz/fuzz_check.h"
#include "text/gb18030_codec.h"
#include "text/json_reader.h"

namespace velmo {
namespace {

namespace dom = simdjson::dom;
using fuzz::check;

// A scalar's raw text, parsed on its own, is the value the DOM parser read in place.
void compareScalar(std::string_view raw, dom::element expected) {
    static dom::parser scalarParser;
    dom::element value;
    check(scalarParser.parse(raw.data(), raw.size()).get(value) == simdjson::SUCCESS, "a scalar's raw text is no JSON");
    check(value.type() == expected.type(), "a scalar's raw text has another type");
    switch (expected.type()) {
        case dom::element_type::STRING:
            check(value.get_string().value() == expected.get_string().value(), "a string reads differently");
            break;
        case dom::element_type::INT64:
            check(value.get_int64().value() == expected.get_int64().value(), "an integer reads differently");
            break;
        case dom::element_type::UINT64:
            check(value.get_uint64().value() == expected.get_uint64().value(), "an integer reads differently");
            break;
        case dom::element_type::DOUBLE:
            check(value.get_double().value() == expected.get_double().value(), "a number reads differently");
            break;
        case dom::element_type::BOOL:
            check(value.get_bool().value() == expected.get_bool().value(), "a boolean reads differently");
            break;
        case dom::element_type::NULL_VALUE:
        case dom::element_type::ARRAY:
        case dom::element_type::OBJECT: break;
    }
}

void compare(const JsonNode& node, dom::element expected) {
    switch (expected.type()) {
        case dom::element_type::ARRAY: {
            const dom::array array = expected.get_array().value();
            check(node.isArray(), "an array reads as something else");
            check(node.size() == array.size(), "an array has another length");
            std::size_t i = 0;
            for (const dom::element element : array) compare(node.at(i++), element);
            break;
        }
        case dom::element_type::OBJECT: {
            const dom::object object = expected.get_object().value();
            check(node.isObject(), "an object reads as something else");
            check(node.size() == object.size(), "an object has another member count");
            std::size_t i = 0;
            for (const dom::key_value_pair field : object) {
                const JsonNode member = node.at(i++);
                check(member.key() == field.key, "a member has another key");
                compare(member, field.value);
            }
            break;
        }
        default:
            check(!node.isArray() && !node.isObject(), "a scalar reads as a container");
            compareScalar(node.rawUtf8(), expected);
    }
}

}  // namespace
}  // namespace velmo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmo;
    const std::string_view reply = fuzz::bytesOf(data, size);
    const JsonReader reader = JsonReader::fromUtf8(reply);
    const std::string mended = replaceInvalidUtf8(reply);
    static dom::parser strict;
    dom::element root;
    if (strict.parse(mended).get(root) != simdjson::SUCCESS) {
        fuzz::check(!reader.valid(), "a reply the strict parser rejects reads as JSON");
        return 0;
    }
    fuzz::check(reader.valid(), "a reply the strict parser accepts reads as not JSON");
    compare(reader.root(), root);
    return 0;
}
