# One settings target that every Velmo target links: warnings and Qt strictness.
add_library(velmo_settings INTERFACE)
target_compile_options(velmo_settings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough
    # designated initialisers name only the members that differ from their defaults
    -Wno-missing-field-initializers)
target_compile_definitions(velmo_settings INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH
    QT_NO_KEYWORDS
    QT_USE_QSTRINGBUILDER
    QT_DISABLE_DEPRECATED_BEFORE=0x060400)
target_include_directories(velmo_settings INTERFACE ${PROJECT_SOURCE_DIR}/src)

if(VELMO_TSAN)
    target_compile_options(velmo_settings INTERFACE -fsanitize=thread -g -O1)
    target_link_options(velmo_settings INTERFACE -fsanitize=thread)
endif()

if(VELMO_ASAN)
    target_compile_options(velmo_settings INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1
        # gcc's flow analysis misreads the instrumented std::regex and std::function
        $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
    target_link_options(velmo_settings INTERFACE -fsanitize=address,undefined)
endif()

if(VELMO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VELMO_FUZZ needs clang for libFuzzer: configure with -DCMAKE_CXX_COMPILER=clang++")
    endif()
    # Every library carries the coverage the fuzzer steers by; only the harnesses link its main.
    target_compile_options(velmo_settings INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1)
    target_link_options(velmo_settings INTERFACE -fsanitize=address,undefined)
endif()
