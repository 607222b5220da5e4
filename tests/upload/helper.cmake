# Windows only: the helper for the register maker's 32-bit library. The test program sits in a
# folder of its own with our test libraries (TestRexon64.dll, TestRexon32.dll) and a copy of the
# i686 helper, where the loader looks for them.
set(helper_dir ${CMAKE_CURRENT_BINARY_DIR}/helper)
set(testrexon_src ${CMAKE_CURRENT_SOURCE_DIR}/testrexon/TestRexon.cpp)

add_library(TestRexon64 SHARED ${testrexon_src})
set_target_properties(TestRexon64 PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${helper_dir}
    AUTOMOC OFF)
target_link_options(TestRexon64 PRIVATE -static -Wl,--kill-at)

set(testrexon32 ${helper_dir}/TestRexon32.dll)
add_custom_command(OUTPUT ${testrexon32}
  COMMAND ${PLU_I686_CXX_LAUNCHED} -std=c++17 -O2 -Wall -shared -static -Wl,--kill-at
          -o ${testrexon32} ${testrexon_src}
  DEPENDS ${testrexon_src}
  COMMENT "TestRexon32.dll for i686"
  VERBATIM)
add_custom_command(OUTPUT ${helper_dir}/rexon-helper.exe
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/bin/rexon-helper.exe ${helper_dir}/
  DEPENDS rexon-helper ${CMAKE_BINARY_DIR}/bin/rexon-helper.exe
  VERBATIM)
add_custom_target(upload_helper_files ALL DEPENDS ${testrexon32} ${helper_dir}/rexon-helper.exe)

add_executable(upload_helper_tests HelperTest.cpp)
set_target_properties(upload_helper_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${helper_dir})
target_link_libraries(upload_helper_tests PRIVATE plu_upload plu_testsupport Qt6::Test GTest::gtest)
target_compile_definitions(upload_helper_tests PRIVATE
  REXON_HELPER64_PATH="${PLU_TEST_DRIVE}$<TARGET_FILE:rexon-helper64>"
  REXON_HELPER32_PATH="${PLU_TEST_DRIVE}${CMAKE_BINARY_DIR}/bin/rexon-helper.exe")
add_dependencies(upload_helper_tests TestRexon64 rexon-helper64 upload_helper_files)
gtest_discover_tests(upload_helper_tests)

# The i686 builds cannot run here: checked as files (machine, imported DLLs, the export).
add_test(NAME upload_i686_files
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/check-i686.sh ${CMAKE_SOURCE_DIR}/tests/support/dll-exports.sh
          ${CMAKE_BINARY_DIR}/bin/rexon-helper.exe ${testrexon32})
set_tests_properties(upload_i686_files PROPERTIES PASS_REGULAR_EXPRESSION "i686 files: 2 checked")

# plutool.exe, then the window's Upload (where Xvfb and xdotool are at hand), through Wine's
# COM1 to the Linux register simulator; the screenshots stay in this folder.
set(PLU_LINUX_BUILD "${CMAKE_SOURCE_DIR}/build" CACHE PATH "The Linux build folder, for cross checks")
find_program(PLU_XVFB Xvfb)
find_program(PLU_XDOTOOL xdotool)
find_program(PLU_IMPORT import)
set(window_args "")
if(PLU_XVFB AND PLU_XDOTOOL AND PLU_IMPORT)
  set(window_args --window auto ${CMAKE_CURRENT_BINARY_DIR}/upload-wine.png)
endif()
add_test(NAME upload_wine_com1
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/upload-wine.sh ${PLU_LINUX_BUILD}/bin
          ${CMAKE_BINARY_DIR}/bin ${CMAKE_SOURCE_DIR}/scripts/wine-run.sh
          ${CMAKE_SOURCE_DIR}/data/minta-termekek.csv ${window_args})
set_tests_properties(upload_wine_com1 PROPERTIES TIMEOUT 300)
