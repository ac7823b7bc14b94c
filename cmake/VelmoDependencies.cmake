# Debian 12 packages; scripts/install-deps installs them.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Sql DBus Test)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(simdjson REQUIRED)
# Only the tests need GoogleTest: a build of the program alone (scripts/run, scripts/package) does without it.
find_package(GTest)
find_package(PkgConfig REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
set(CMAKE_AUTOMOC ON)
