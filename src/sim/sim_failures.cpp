/*
 * Turns a SimFailure into behaviour at three points of handling a request. simStandInReply answers
 * in the endpoint's stead for failures that change nothing. simRequestAnswered rewrites a repeated
 * page's request before the endpoint sees it. simDamageReply alters the endpoint's own reply for
 * the other failures. shapeOf derives each endpoint's reply format from its path, so injected
 * bodies carry that endpoint's usual content type and error form. The two switches list every
 * Kind; repeatedPage does nothing in either and acts only through simRequestAnswered.
 */
#include "sim/sim_failures.h"

#include <string>

#include "text/text_ops.h"
#include "sim/sim_service_formats.h"

namespace velmo {
namespace {

// Matched byte for byte, including the single space after the colon, so a reply written otherwise
// is left unchanged.
constexpr std::string_view nickNameMember = "\"NickName\": \"";
constexpr std::string_view seqMember = "\"Seq\": ";

// With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is kept.
// "/cgi-bin/mmwebwx-bin/synccheck" gives "synccheck".
std::string lastPathPart(std::string_view path) { return std::string(path.substr(path.rfind('/') + 1)); }

// How an endpoint's replies look, for the failures injected into it.
enum class Shape { jsLogin, loginPoll, syncCheck, loginPage, picture, json };

// Exact and prefix checks come before the last-part checks, and any path not matched counts as
// JSON.
Shape shapeOf(std::string_view path) {
    if (path == "/jslogin") return Shape::jsLogin;
    if (path.starts_with("/qrcode/")) return Shape::picture;
    const std::string name = lastPathPart(path);
    if (name == "login") return Shape::loginPoll;
    if (name == "synccheck") return Shape::syncCheck;
    if (name == "webwxnewloginpage") return Shape::loginPage;
    if (name == "webwxgeticon" || name == "webwxgetheadimg") return Shape::picture;
    return Shape::json;
}

SimResponse shaped(Shape shape, std::string body) {
    switch (shape) {
        case Shape::jsLogin:
        case Shape::loginPoll:
        case Shape::syncCheck: return simJavaScriptResponse(std::move(body));
        case Shape::loginPage: return simPlainResponse(std::move(body));
        case Shape::picture: return simJpegResponse(std::move(body));
        case Shape::json: break;
    }
    // JSON-shaped bodies get status 200 and only a plain-text UTF-8 content type.
    SimResponse response = simTextResponse(200, std::move(body));
    response.headers = {{"Content-Type", "text/plain; charset=UTF-8"}};
    return response;
}

std::string errorBody(Shape shape, std::string_view path, int ret) {
    switch (shape) {
        case Shape::jsLogin: return simJsLoginError(ret, "service busy");
        case Shape::loginPoll: return simLoginCodeReply(ret);
        case Shape::syncCheck: return simSyncCheckReply(std::to_string(ret), "0");
        case Shape::loginPage: return simLoginPageError(ret, "");
        // A failed picture is answered with an empty body.
        case Shape::picture: return {};
        case Shape::json: break;
    }
    return simJsonErrorReply(path, ret).write();
}

// Arrays nested `depth` deep and closed again. On a JSON endpoint they sit in
// an object that starts like a good reply, so a reader that gives up late
// has already seen a nickname.
std::string deeplyNested(Shape shape, std::size_t depth) {
    // Depth 3 gives "[[[]]]".
    std::string nest(depth, '[');
    nest.append(depth, ']');
    if (shape != Shape::json) return nest;
    return R"({"BaseResponse": {"Ret": 0, "ErrMsg": ""}, "User": {"NickName": "x"}, "Nest": )" + nest + "}\n";
}

SimResponse plainHttpRedirect(const SimRequest& request) {
    SimResponse response = simTextResponse(302, "");
    // Same host, plain http scheme, fixed landing path.
    response.headers = {{"Location", "http://" + request.host + std::string(simPlainLandingPath)}};
    return response;
}

// The same member with an 0xFF byte at the start of each value.
void breakNickNames(std::string& body) {
    // The search resumes after the member just handled, so each NickName gets exactly one 0xFF.
    // "NickName": "Ann" ends up with its value starting with 0xFF, then Ann.
    for (auto at = body.find(nickNameMember); at != std::string::npos; at = body.find(nickNameMember, at)) {
        at += nickNameMember.size();
        body.insert(at, 1, '\xFF');
    }
}

// The reply's last Seq member (the top-level one, written last) set to `seq`.
void replaceSeq(std::string& body, std::string_view seq) {
    // The last occurrence is taken, and the run of digits after it is replaced. "Seq": 42} with
    // seq "7" becomes "Seq": 7}. With no digits after the member, the value is inserted.
    const auto at = body.rfind(seqMember);
    if (at == std::string::npos) return;
    const auto digits = at + seqMember.size();
    const auto end = body.find_first_not_of("0123456789", digits);
    body.replace(digits, (end == std::string::npos ? body.size() : end) - digits, seq);
}

}  // namespace

std::optional<SimResponse> simStandInReply(const SimRequest& request, const SimFailure& failure) {
    const std::string_view path = request.path;
    const Shape shape = shapeOf(path);
    switch (failure.kind) {
        case SimFailure::Kind::emptyBody: return shaped(shape, "");
        case SimFailure::Kind::errorRet: return shaped(shape, errorBody(shape, path, failure.ret));
        case SimFailure::Kind::notJson: {
            SimResponse response =
                simTextResponse(200,
                                "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body bgcolor=\"white\">\r\n"
                                "<center><h1>502 Bad Gateway</h1></center>\r\n</body>\r\n</html>\r\n");
            response.headers = {{"Content-Type", "text/html"}};
            return response;
        }
        case SimFailure::Kind::shortBody: {
            std::string whole =
                shape == Shape::picture ? std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) : errorBody(shape, path, 0);
            return shaped(shape, whole.substr(0, 8));
        }
        case SimFailure::Kind::nullBody: return shaped(shape, "null");
        // The endpoint's reply with ret 0, while the request itself is never carried out.
        case SimFailure::Kind::keptNothing: return shaped(shape, errorBody(shape, path, 0));
        case SimFailure::Kind::closeConnection: {
            SimResponse response;
            // No body, only the instruction to close without replying.
            response.fault = Fault::closeWithoutReply;
            return response;
        }
        case SimFailure::Kind::deepNesting: return shaped(shape, deeplyNested(shape, failure.size));
        case SimFailure::Kind::redirectToPlainHttp: return plainHttpRedirect(request);
        case SimFailure::Kind::dropMidBody:
        case SimFailure::Kind::delay:
        case SimFailure::Kind::trickle:
        case SimFailure::Kind::stallMidBody:
        case SimFailure::Kind::oversize:
        case SimFailure::Kind::oversizeUnannounced:
        case SimFailure::Kind::invalidUtf8:
        case SimFailure::Kind::repeatedSeq:
        case SimFailure::Kind::repeatedPage:
        case SimFailure::Kind::hugeCookie: break;
    }
    return std::nullopt;
}

SimRequest simRequestAnswered(const SimRequest& request, const SimFailure& failure) {
    SimRequest answered = request;
    // Only repeatedPage changes the request; the others get an unchanged copy.
    if (failure.kind != SimFailure::Kind::repeatedPage) return answered;
    // The first page's Seq names the second page, which the client has asked for already.
    std::string query;
    // Every seq item becomes seq=0 and the others keep their order. "r=1&seq=55" becomes
    // "r=1&seq=0", and the target is rebuilt from the path.
    for (const auto item : splitText(request.query, "&")) {
        query += query.empty() ? "" : "&";
        query += item.starts_with("seq=") ? std::string("seq=0") : std::string(item);
    }
    answered.query = query;
    answered.target = request.path + "?" + query;
    return answered;
}

void simDamageReply(const SimRequest& request, const SimFailure& failure, SimResponse& response) {
    switch (failure.kind) {
        case SimFailure::Kind::dropMidBody: response.fault = Fault::dropMidBody; break;
        case SimFailure::Kind::delay: response.delayBeforeReply = failure.wait; break;
        case SimFailure::Kind::trickle:
            response.fault = Fault::trickle;
            response.trickleBytes = failure.size;
            response.trickleEvery = failure.wait;
            break;
        case SimFailure::Kind::stallMidBody: response.fault = Fault::stallMidBody; break;
        case SimFailure::Kind::oversize:
        case SimFailure::Kind::oversizeUnannounced:
            // The body is padded up to size bytes. A 300-byte body with size 1000 gets 700 blanks,
            // and a body already that long or longer gets none.
            response.trailingBlanks = failure.size > response.body.size() ? failure.size - response.body.size() : 0;
            // Only oversize announces the padded length.
            response.addContentLength = failure.kind == SimFailure::Kind::oversize;
            break;
        case SimFailure::Kind::invalidUtf8: breakNickNames(response.body); break;
        case SimFailure::Kind::repeatedSeq: {
            // A request without seq counts as "0" and leaves the reply alone. Otherwise the last
            // Seq becomes the asked value.
            const std::string asked = request.queryValue("seq").value_or("0");
            if (asked != "0") replaceSeq(response.body, asked);
            break;
        }
        case SimFailure::Kind::hugeCookie: {
            constexpr std::string_view name = "wxbulk=";
            constexpr std::string_view attributes = "; Path=/";
            // The overhead is 14 + 7 + 8 = 29 bytes. Size 100 gives a value of 71 'b's and a
            // 100-byte header line, and a size of 29 or less gives one 'b'.
            const std::size_t overhead = std::string_view("Set-Cookie: \r\n").size() + name.size() + attributes.size();
            const std::size_t value = failure.size > overhead ? failure.size - overhead : 1;
            response.headers.emplace_back("Set-Cookie", std::string(name) + std::string(value, 'b') + std::string(attributes));
            break;
        }
        case SimFailure::Kind::emptyBody:
        case SimFailure::Kind::errorRet:
        case SimFailure::Kind::notJson:
        case SimFailure::Kind::shortBody:
        case SimFailure::Kind::nullBody:
        case SimFailure::Kind::closeConnection:
        case SimFailure::Kind::deepNesting:
        case SimFailure::Kind::redirectToPlainHttp:
        case SimFailure::Kind::repeatedPage:
        case SimFailure::Kind::keptNothing: break;
    }
}

}  // namespace velmo
