# lr_glob_sources(<var> [dir]) : the .cpp/.h files of a folder (not recursive), re-globbed at build time.
function(lr_glob_sources var)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARGC GREATER 1)
    set(dir ${ARGV1})
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  set(${var} ${_srcs} PARENT_SCOPE)
endfunction()

# lr_add_gtest(<name> LIBS ... [QT] [TIMEOUT s] [COST c]) : one test program of all *_test.cpp of the current folder.
# QT tests get a main that creates a QApplication; every test runs with the offscreen platform.
# Every test runs beside the others (ctest -j): tests against real-time waits wait for
# conditions with generous time-outs, and each program test runs its own copy of the program.
# COST starts the program's tests among the first of a parallel run that has no times of an
# earlier one (a fresh build), so that tests of several minutes do not start last.
function(lr_add_gtest name)
  cmake_parse_arguments(A "QT" "TIMEOUT;COST" "LIBS;SOURCES" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${name} ${_srcs} ${A_SOURCES})
  if(A_QT)
    target_link_libraries(${name} PRIVATE ${A_LIBS} lr_testmain_qt GTest::gtest GTest::gmock Qt6::Test)
  else()
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  # The tests' own code is optimised lightly: it builds in half the time, and what
  # it tests (the libraries) keeps the build type's optimisation.
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE -O1)
  endif()
  # The source folder is built in, so tests find their data (tests/data) without any environment.
  target_compile_definitions(${name} PRIVATE LR_SOURCE_DIR_BUILTIN="${PROJECT_SOURCE_DIR}")
  # What a test makes for itself beyond its temporary folders (a locale the system lacks) stays in the build folder.
  target_compile_definitions(${name} PRIVATE LR_BUILD_DIR_BUILTIN="${PROJECT_BINARY_DIR}")
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  set(_cost)
  if(A_COST)
    set(_cost COST ${A_COST})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${A_TIMEOUT}
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ${_cost})
endfunction()

# lr_add_library(<name> [DIRS d...] LIBS ...) : a static library of the folder's sources
# (an interface library while the folder has none yet).
function(lr_add_library name)
  cmake_parse_arguments(A "" "" "LIBS;DIRS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(d ${A_DIRS})
    file(GLOB _more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
    list(APPEND _srcs ${_more})
  endforeach()
  list(FILTER _srcs EXCLUDE REGEX ".*/main\\.cpp$")
  set(_has_cpp FALSE)
  foreach(f ${_srcs})
    if(f MATCHES "\\.cpp$")
      set(_has_cpp TRUE)
    endif()
  endforeach()
  if(_has_cpp)
    add_library(${name} STATIC ${_srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_LIBS})
  endif()
endfunction()

# lr_add_test_subdirs([QT]) : adds every sub-folder of the current folder that has a
# CMakeLists.txt (one test program each); with QT, only when Qt is built.
function(lr_add_test_subdirs)
  cmake_parse_arguments(A "QT" "" "" ${ARGN})
  if(A_QT AND LR_CORE_ONLY)
    return()
  endif()
  file(GLOB _dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(d ${_dirs})
    if(IS_DIRECTORY ${d} AND EXISTS ${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()

# lr_program_in_bin(<target>...) : the three programs and the simulator are built into one folder,
# build/bin, so that each finds the others beside itself (Dovrel starts Palomir from there).
function(lr_program_in_bin)
  set_target_properties(${ARGN} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endfunction()
