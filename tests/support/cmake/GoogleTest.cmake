# CMake's GoogleTest module, with every parameterised test named in ctest by its gtest name
# ("Engines/DemoTest.Case/SQLite"). Without NO_PRETTY_VALUES, CMake keeps gtest's listing comment
# ("  # GetParam() = ...") in the name of each test whose parameter is named, which lengthens every
# ctest line. Found first on CMAKE_MODULE_PATH (see ../CMakeLists.txt), so include(GoogleTest) in any
# test folder gives this one.
include(${CMAKE_ROOT}/Modules/GoogleTest.cmake)

function(gtest_discover_tests target)
    _gtest_discover_tests(${target} NO_PRETTY_VALUES ${ARGN})
endfunction()
