// The failures the simulated service can be told to answer with, and how each
// becomes a reply. Some stand in for the endpoint's work (the request changes
// nothing); the others let the request take effect and damage its reply on
// the way out, as a broken proxy or a hostile network would.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "sim/sim_message.h"

namespace velmo {

// Where a redirect to plain HTTP points, on the host that was asked.
inline constexpr std::string_view simPlainLandingPath = "/plain-landing";

struct SimFailure {
    enum class Kind {
        emptyBody,        // 200 with nothing in the body
        errorRet,         // the endpoint's error reply with `ret`
        notJson,          // 200 with an HTML error page
        shortBody,        // 200 with the first few bytes of a reply
        nullBody,         // 200 with "null"
        closeConnection,  // no reply at all
        deepNesting,      // 200 with arrays nested `size` deep (in a JSON object on the JSON endpoints)
        redirectToPlainHttp,  // 302 to simPlainLandingPath on the same host over plain HTTP
        // The request takes effect, and then:
        dropMidBody,   // the reply breaks off halfway
        delay,         // the reply comes `wait` later
        trickle,       // the body comes `size` bytes every `wait`
        stallMidBody,  // half the body, then silence until the client hangs up
        oversize,      // the reply is padded with blanks to `size` bytes, sent as they are made
        oversizeUnannounced,  // the same without a Content-Length: only the end of the stream ends it
        invalidUtf8,   // every NickName of a JSON reply starts with the byte 0xFF
        repeatedSeq,   // a contact page names the Seq it was asked for as the next page again
        repeatedPage,  // a contact page asked for by its Seq is answered with the first page again
        keptNothing,   // Ret 0, and nothing changes: a remark the service says it set and never keeps
        hugeCookie,    // the reply also sets a cookie whose line is `size` bytes long
    };
    Kind kind = Kind::emptyBody;
    int ret = 0;
    std::chrono::milliseconds wait{0};
    std::size_t size = 0;

    static SimFailure emptyBody() { return {Kind::emptyBody}; }
    static SimFailure errorRet(int ret) { return {Kind::errorRet, ret}; }
    static SimFailure notJson() { return {Kind::notJson}; }
    static SimFailure shortBody() { return {Kind::shortBody}; }
    static SimFailure nullBody() { return {Kind::nullBody}; }
    static SimFailure closeConnection() { return {Kind::closeConnection}; }
    static SimFailure deepNesting(std::size_t depth) { return {Kind::deepNesting, 0, {}, depth}; }
    static SimFailure redirectToPlainHttp() { return {Kind::redirectToPlainHttp}; }
    static SimFailure dropMidBody() { return {Kind::dropMidBody}; }
    static SimFailure delay(std::chrono::milliseconds wait) { return {Kind::delay, 0, wait}; }
    static SimFailure trickle(std::size_t bytes, std::chrono::milliseconds every) {
        return {Kind::trickle, 0, every, bytes};
    }
    static SimFailure stallMidBody() { return {Kind::stallMidBody}; }
    static SimFailure oversize(std::size_t bytes) { return {Kind::oversize, 0, {}, bytes}; }
    static SimFailure oversizeUnannounced(std::size_t bytes) { return {Kind::oversizeUnannounced, 0, {}, bytes}; }
    static SimFailure invalidUtf8() { return {Kind::invalidUtf8}; }
    static SimFailure repeatedSeq() { return {Kind::repeatedSeq}; }
    static SimFailure repeatedPage() { return {Kind::repeatedPage}; }
    static SimFailure keptNothing() { return {Kind::keptNothing}; }
    static SimFailure hugeCookie(std::size_t bytes) { return {Kind::hugeCookie, 0, {}, bytes}; }
};

// The reply of a failure that stands in for the work of `request`'s endpoint;
// nullopt for a failure that lets the request take effect.
std::optional<SimResponse> simStandInReply(const SimRequest& request, const SimFailure& failure);

// What the endpoint is made to answer for `request` under `failure`: the same
// request, or for a repeated page the request of the first page.
SimRequest simRequestAnswered(const SimRequest& request, const SimFailure& failure);

// Damages `response`, the endpoint's own reply to `request`, as `failure` says.
void simDamageReply(const SimRequest& request, const SimFailure& failure, SimResponse& response);

}  // namespace velmo
