/*
 * Wraps a Session so that a test can derive from it and change one step of opening a connection.
 * The connections it returns come straight from the wrapped session, so the requests later made on
 * them do not pass through this class.
 */
#pragma once
// A session that hands every call to a real one; a test overrides the call it changes.
#include <memory>
#include <string>
#include <string_view>

#include "engine/internet.h"

namespace session_test {

class ForwardingSession : public engine::inet::Session {
public:
    explicit ForwardingSession(std::unique_ptr<engine::inet::Session> real)
        : real_(std::move(real)) {}
    bool Http11Capable() const override { return real_->Http11Capable(); }
    const std::string& agent() const override { return real_->agent(); }
    std::unique_ptr<engine::inet::HttpConnection> ConnectHttp(
        engine::inet::Service service, std::string_view host, uint16_t port, std::string_view user,
        std::string_view password, const platform::Event* cancel, platform::Error* error) override {
        return real_->ConnectHttp(service, host, port, user, password, cancel, error);
    }
    std::unique_ptr<engine::inet::FtpConnection> ConnectFtp(std::string_view host, uint16_t port,
                                                            const platform::Event* cancel,
                                                            platform::Error* error) override {
        return real_->ConnectFtp(host, port, cancel, error);
    }

private:
    // Owned here and dereferenced by each method without a check, so the constructor must be given
    // a real session.
    std::unique_ptr<engine::inet::Session> real_;
};

}  // namespace session_test
