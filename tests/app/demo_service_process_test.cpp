#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/demo_service_process.h"
#include "core/run_settings.h"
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
            HttpRequestEngine({.url = std::string("https://") + loginHost + "/jslogin?appid=wx782c26e4c19acffb&fun=new"},
                              RunSettings::fromEnvironment().transport);
        EXPECT_EQ(reply.failure.kind, RequestFailureKind::none);
        EXPECT_TRUE(reply.body.starts_with("window.QRLogin.code = 200;")) << reply.body;
    }
    EXPECT_FALSE(std::filesystem::exists(caFile.parent_path()));
    for (const char* name : {"VELMO_CA_FILE", "VELMO_CONNECT_TO", "VELMO_LOGIN_HOST"}) unsetenv(name);
}

// Ctrl+C in a terminal reaches the service too, before Velmo's end closes its input: it still
// stops cleanly and removes its certificate authority.
TEST(DemoServiceProcess, TheServiceEndsCleanlyOnASignal) {
    int input[2];
    int output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    pid_t service = -1;
    char program[] = VELMO_DEMO_SERVICE;
    char* arguments[] = {program, nullptr};
    ASSERT_EQ(posix_spawn(&service, program, &actions, nullptr, arguments, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    std::string settings;
    char c = 0;
    while (!settings.ends_with("\n\n") && read(output[0], &c, 1) == 1) settings += c;
    close(output[0]);
    const std::size_t start = settings.find("VELMO_CA_FILE=");
    ASSERT_NE(start, std::string::npos) << settings;
    const std::size_t value = start + std::string_view("VELMO_CA_FILE=").size();
    const std::filesystem::path caFile = settings.substr(value, settings.find('\n', value) - value);
    EXPECT_TRUE(std::filesystem::exists(caFile));

    kill(service, SIGINT);
    int status = 0;
    waitpid(service, &status, 0);
    close(input[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(std::filesystem::exists(caFile.parent_path()));
}

}  // namespace
}  // namespace velmo
