// How the run's requests reach their hosts: read once at start and handed to
// whatever makes requests. Copies share one trust store, so every connection
// made under one settings value uses certificates parsed once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

class TrustStore;

class TransportSettings {
public:
    // Straight to each host, trusting the system's certificate authorities alone.
    TransportSettings();
    // `connectTo`: comma-separated "HOST:PORT:CONNECT_HOST:CONNECT_PORT" entries, as curl's
    // --connect-to takes them; `caFile`: a PEM bundle trusted besides the system's ("": none).
    TransportSettings(std::string_view connectTo, std::string caFile);

    const std::vector<std::string>& connectTo() const { return connectTo_; }
    const std::string& caFile() const;
    const std::shared_ptr<const TrustStore>& trust() const { return trust_; }

private:
    std::vector<std::string> connectTo_;
    std::shared_ptr<const TrustStore> trust_;
};

}  // namespace velmo
