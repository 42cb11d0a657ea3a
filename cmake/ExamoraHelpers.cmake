# A static library of the listed sources, whose headers are included from src/ ("Data/Model/Testing.h").
function(examora_add_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# Registers every tst_*.cpp of the calling folder as one test: an executable named after its
# source, linked to LIBS, run headless by CTest. DEFINITIONS and DEPENDS go to every test of
# the folder; a single test takes more by its target name after the call.
function(examora_add_tests)
  cmake_parse_arguments(ARG "" "" "LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    if(ARG_DEFINITIONS)
      target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
    endif()
    if(ARG_DEPENDS)
      add_dependencies(${name} ${ARG_DEPENDS})
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;EXAMORA_LIBRARY_MESSAGES=1;EXAMORA_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures"
      TIMEOUT 600)
  endforeach()
endfunction()

# Stamps the project's version into an executable's file, where ReadFileVersion finds it.
function(examora_stamp_version target)
  set(stamp ${PROJECT_BINARY_DIR}/VersionStamp.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/VersionStamp.cpp.in ${stamp} @ONLY)
  target_sources(${target} PRIVATE ${stamp})
endfunction()
