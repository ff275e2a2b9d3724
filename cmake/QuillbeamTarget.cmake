# Shared compile settings for every target of the project.
function(quillbeam_target_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(QUILLBEAM_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(QUILLBEAM_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(QUILLBEAM_SANITIZE_THREAD)
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# A library made of every source below its folder; new files join it on the next build. Subfolders
# named in EXCLUDE belong to targets of their own.
function(quillbeam_module name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  foreach(folder ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
  endforeach()
  if(NOT sources)
    # A module whose folder holds no sources yet is an empty interface.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/Sources)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/Sources)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  quillbeam_target_settings(${name})
endfunction()

# One test program per module, made of every test source below its folder.
function(quillbeam_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.hpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gmock GTest::gtest_main)
  quillbeam_target_settings(${name})
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${name} ENVIRONMENT "QUILLBEAM_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/${name}/Fixtures")
endfunction()

# The app's resource bundle, copied beside a program that draws the screens (the app, its tests, the
# screenshots), so the lookup beside the executable finds it in the build tree too.
set(QUILLBEAM_APP_BUNDLE_NAME QuillbeamWispCore_QuillbeamWispApp.bundle)
set(QUILLBEAM_APP_BUNDLE_DIR ${CMAKE_CURRENT_LIST_DIR}/../Sources/QuillbeamWispApp/Resources/${QUILLBEAM_APP_BUNDLE_NAME})
function(quillbeam_copy_app_bundle target)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${QUILLBEAM_APP_BUNDLE_DIR}/*)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_bundle.stamp)
  set(destination $<TARGET_FILE_DIR:${target}>/${QUILLBEAM_APP_BUNDLE_NAME})
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${destination}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${QUILLBEAM_APP_BUNDLE_DIR} ${destination}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${files}
    COMMENT "Copying the resource bundle beside ${target}"
    VERBATIM)
  add_custom_target(${target}_bundle DEPENDS ${stamp})
  add_dependencies(${target} ${target}_bundle)
endfunction()
