# Builds the host's Windows units with the MinGW-w64 cross compiler and,
# when Wine is installed, runs their checks.
find_program(MINGW_CXX x86_64-w64-mingw32-g++)
if(NOT MINGW_CXX)
  message("CROSS-COMPILER-MISSING: x86_64-w64-mingw32-g++ is not installed (scripts/setup installs it)")
  return()
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja
          -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/mingw_toolchain.cmake
          -DCMAKE_BUILD_TYPE=Release
          -DVALDORA_VERSION_NAME=${VALDORA_VERSION_NAME}
          -DVALDORA_BUILD_NUMBER=${VALDORA_BUILD_NUMBER}
  RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "configuring the Windows build failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "the Windows units do not compile")
endif()

find_program(WINE NAMES wine64 wine)
if(NOT WINE)
  message("Wine is not installed: the Windows checks were built, not run")
  return()
endif()
execute_process(COMMAND ${WINE} ${BINARY_DIR}/runner_checks.exe RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "the Windows checks failed under Wine")
endif()
