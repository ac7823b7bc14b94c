#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/demo_service_process.h"
#include "http/request_engine.h"

namespace velmo {
namespace {

// "--demo" runs the simulated service as a program of its own: Velmo takes its settings,
// reaches it over HTTPS with them, and when Velmo lets go the service ends and removes
// the certificate authority it made.
TEST(DemoServiceProcess, PointsVelmoAtTheServiceUntilItLetsGo) {
    std::filesystem::path caFile;
    {
        const DemoServiceProcess demo(VELMO_DEMO_SERVICE);
        const char* ca = std::getenv("VELMO_CA_FILE");
        const char* loginHost = std::getenv("VELMO_LOGIN_HOST");
        ASSERT_NE(ca, nullptr);
        ASSERT_NE(loginHost, nullptr);
        caFile = ca;
        EXPECT_TRUE(std::filesystem::exists(caFile));
        const HttpReply reply =
            HttpRequestEngine({.url = std::string("https://") + loginHost + "/jslogin?appid=wx782c26e4c19acffb&fun=new"});
        EXPECT_EQ(reply.failure.kind, RequestFailureKind::none);
        EXPECT_TRUE(reply.body.starts_with("window.QRLogin.code = 200;")) << reply.body;
    }
    EXPECT_FALSE(std::filesystem::exists(caFile.parent_path()));
    for (const char* name : {"VELMO_CA_FILE", "VELMO_CONNECT_TO", "VELMO_LOGIN_HOST"}) unsetenv(name);
}

}  // namespace
}  // namespace velmo
