# What the Windows cross-build (cmake/mingw-w64-x86_64.cmake) finds differently:
# the header-only CLI11 and nlohmann-json come from the build machine's
# /usr/include, which must not reach the mingw compiler whole (its glibc
# headers would shadow mingw's), so only their own folders are staged; zlib is
# the static mingw one; GoogleTest is built from Debian's sources
# (libgtest-dev ships them in /usr/src/googletest).
set(MORVEX_STAGED_HEADERS ${CMAKE_BINARY_DIR}/staged-headers)
foreach(folder CLI nlohmann)
  if(NOT EXISTS ${MORVEX_STAGED_HEADERS}/${folder})
    file(COPY /usr/include/${folder} DESTINATION ${MORVEX_STAGED_HEADERS})
  endif()
endforeach()
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 INTERFACE ${MORVEX_STAGED_HEADERS})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${MORVEX_STAGED_HEADERS})
set(CLI11_FOUND TRUE)
set(nlohmann_json_FOUND TRUE)

set(ZLIB_USE_STATIC_LIBS ON)

if(MORVEX_TESTS)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)  # defines GTest::gtest
  set(GTest_FOUND TRUE)
endif()
# Windows headers: no min/max macros, the wide-character API by default.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE)
