/*
 * Splits the connect-to list into trimmed entries and creates the one trust store that every copy
 * of the settings shares.
 */
#include "http/transport_settings.h"

#include "http/trust_store.h"
#include "text/text_ops.h"

namespace velmo {

TransportSettings::TransportSettings() : TransportSettings("", "") {}

TransportSettings::TransportSettings(std::string_view connectTo, std::string caFile)
    : trust_(std::make_shared<const TrustStore>(std::move(caFile))) {
    for (const auto entry : splitText(connectTo, ",")) {
        // Blank entries, such as those from "a,,b" or a trailing comma, are dropped.
        if (!trimSpaces(entry).empty()) connectTo_.emplace_back(trimSpaces(entry));
    }
}

const std::string& TransportSettings::caFile() const { return trust_->caFile(); }

}  // namespace velmo
