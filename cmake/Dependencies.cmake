# System packages, grouped by the lowest component that needs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Boost REQUIRED)
find_package(TBB REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(ZLIB REQUIRED)
find_package(Freetype REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(OpenGL REQUIRED)
find_package(glfw3 REQUIRED)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(NOTIFY REQUIRED IMPORTED_TARGET libnotify)
pkg_check_modules(SECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(RSVG REQUIRED IMPORTED_TARGET librsvg-2.0)

# Howard Hinnant's date/tz against the system's tzdata.
find_path(DATE_INCLUDE_DIR date/tz.h REQUIRED)
find_library(DATE_TZ_LIBRARY NAMES date-tz REQUIRED)

add_library(orv_deps_base INTERFACE)
# libbacktrace (shipped with GCC) names stack frames from the debug tables.
target_link_libraries(orv_deps_base INTERFACE fmt::fmt Threads::Threads
  ICU::uc ICU::i18n ICU::data ${DATE_TZ_LIBRARY} ${CMAKE_DL_LIBS} backtrace)
target_include_directories(orv_deps_base INTERFACE ${DATE_INCLUDE_DIR})
target_compile_definitions(orv_deps_base INTERFACE USE_OS_TZDB=1 HAS_REMOTE_API=0)

add_library(orv_deps_core INTERFACE)
target_link_libraries(orv_deps_core INTERFACE SQLite::SQLite3 nlohmann_json::nlohmann_json
  PkgConfig::SECRET PkgConfig::LIBZIP PkgConfig::SODIUM OpenSSL::Crypto)

add_library(orv_deps_data INTERFACE)
target_link_libraries(orv_deps_data INTERFACE CURL::libcurl OpenSSL::SSL OpenSSL::Crypto
  ZLIB::ZLIB PkgConfig::RE2 TBB::tbb)
target_include_directories(orv_deps_data INTERFACE ${Boost_INCLUDE_DIRS})

add_library(orv_deps_script INTERFACE)
target_link_libraries(orv_deps_script INTERFACE PkgConfig::LUA orv_quickjs)

add_library(orv_deps_app INTERFACE)
target_link_libraries(orv_deps_app INTERFACE orv_imgui PkgConfig::NOTIFY PNG::PNG JPEG::JPEG)
# The SVG library is opened when the first logo is drawn (app/logos/logo_render.cpp):
# its headers only, so that a start of the program does not load it and its
# twenty-odd dependencies.
target_include_directories(orv_deps_app SYSTEM INTERFACE ${RSVG_INCLUDE_DIRS})
