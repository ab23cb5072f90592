# Build conventions shared by every target of the tree.
#
# Build time matters: all targets share one precompiled header of the Qt headers
# the code uses, which only works when every target compiles with the same
# definitions. That is why the per-module QT_*_LIB definitions Qt adds are
# replaced by one fixed set below, and the absolute QT_TESTCASE_BUILDDIR of
# Qt5::Test (which would also defeat ccache across checkouts) is removed.

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC OFF)   # resources go through vnt_add_resources()
set(CMAKE_AUTORCC_OPTIONS --format-version 2)
set(CMAKE_INCLUDE_CURRENT_DIR ON)

set(VNT_QT_COMPONENTS
    Core Gui Widgets Network Qml Quick QuickWidgets Sql Xml SerialPort Positioning Location
    Multimedia TextToSpeech Charts Svg Concurrent Test)
find_package(Qt5 5.15 REQUIRED COMPONENTS ${VNT_QT_COMPONENTS})
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# moc through a wrapper that leaves out the compiler's own include folders
# (see cmake/vnt-moc.sh.in): automoc is a large part of a cold build otherwise.
option(VNT_MOC_ALL_INCLUDES "Run moc with every include folder (slower, same output)" OFF)
get_target_property(VNT_QT_MOC Qt5::moc IMPORTED_LOCATION)
if(NOT VNT_MOC_ALL_INCLUDES AND UNIX AND CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    set(VNT_MOC_DROPPED_PATTERNS "")
    # The generated MAVLink headers too: C structures and thousands of macros,
    # no Qt class. moc expanded them for every source that reaches them
    # through VntMavlink.h (13 s of a 14 s moc run of a vehicle test).
    foreach(_d IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES ITEMS ${CMAKE_BINARY_DIR}/src/comm/mavlink/generated)
        string(APPEND VNT_MOC_DROPPED_PATTERNS "        '-I${_d}') ;;\n")
    endforeach()
    configure_file(${CMAKE_CURRENT_LIST_DIR}/vnt-moc.sh.in ${CMAKE_BINARY_DIR}/vnt-moc.sh @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set_target_properties(Qt5::moc PROPERTIES IMPORTED_LOCATION ${CMAKE_BINARY_DIR}/vnt-moc.sh)
endif()

foreach(_c ${VNT_QT_COMPONENTS})
    if(TARGET Qt5::${_c})
        get_target_property(_defs Qt5::${_c} INTERFACE_COMPILE_DEFINITIONS)
        if(_defs)
            list(FILTER _defs EXCLUDE REGEX "^QT_.*_LIB$|^QT_TESTCASE_BUILDDIR")
            set_target_properties(Qt5::${_c} PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_defs}")
        endif()
    endif()
endforeach()

# One definition set for everything. QT_MESSAGELOGCONTEXT keeps file and line in
# release builds: the console log prints them.
add_compile_definitions(
    QT_CORE_LIB QT_GUI_LIB QT_WIDGETS_LIB
    QT_MESSAGELOGCONTEXT
    QT_DEPRECATED_WARNINGS
    QT_NO_FOREACH
)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

set(VNT_PCH_HEADER ${CMAKE_SOURCE_DIR}/src/VntPch.h)

# The precompiled header is built once, by this small object library, and
# reused by every other target.
add_library(VntPch OBJECT ${CMAKE_SOURCE_DIR}/cmake/VntPch.cpp)
target_link_libraries(VntPch PRIVATE Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::Qml Qt5::Positioning)
target_precompile_headers(VntPch PRIVATE ${VNT_PCH_HEADER})

function(_vnt_use_pch target)
    target_precompile_headers(${target} REUSE_FROM VntPch)
endfunction()

# Test programs share a header of their own: the same Qt headers, the whole of
# Qt Test (its module header pulls in all of Qt Core, which every test source
# otherwise parsed again), and the suite's bounds for the QTRY_* waits
# (test/common/VntTestWaits.h), which thus reach every test source without an
# include of its own.
#
# Test code is compiled without optimisation: optimising it took a third of
# each test source's compile time, and the tests spend their time in the
# station's libraries (optimised as the build type says) or waiting for peers.
# The header is built with the same option, or the compiler would refuse it.
set(VNT_TEST_COMPILE_OPTIONS -O0 CACHE STRING "Compiler options of test sources (after the build type's)")
add_library(VntTestPch OBJECT ${CMAKE_SOURCE_DIR}/cmake/VntPch.cpp)
target_link_libraries(VntTestPch PRIVATE Qt5::Core Qt5::Gui Qt5::Widgets Qt5::Network Qt5::Qml Qt5::Positioning Qt5::Test)
target_precompile_headers(VntTestPch PRIVATE ${VNT_PCH_HEADER}
    <QtTest/QtTest> <QtTest/QSignalSpy> <QtCore/QTemporaryDir>
    ${CMAKE_SOURCE_DIR}/test/common/VntTestWaits.h)
target_compile_options(VntTestPch PRIVATE ${VNT_TEST_COMPILE_OPTIONS})
set_target_properties(VntTestPch PROPERTIES EXCLUDE_FROM_ALL ON)

# The header's Qt Test parts for widgets and windows reach every test source, so
# every test program links the libraries they call.
function(_vnt_use_test_pch target)
    target_precompile_headers(${target} REUSE_FROM VntTestPch)
    target_compile_options(${target} PRIVATE ${VNT_TEST_COMPILE_OPTIONS})
    target_link_libraries(${target} PRIVATE Qt5::Test Qt5::Widgets)
endfunction()

# vnt_add_resources(<target> <qrc files...>)
# Compiles .qrc files into the target. A resource compiled into a static library
# must be initialised with Q_INIT_RESOURCE(<qrc base name>) before use.
function(vnt_add_resources target)
    qt5_add_resources(_rcc_out ${ARGN} OPTIONS --format-version 2)
    set_source_files_properties(${_rcc_out} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_AUTOMOC ON SKIP_UNITY_BUILD_INCLUSION ON)
    target_sources(${target} PRIVATE ${_rcc_out})
endfunction()

# vnt_add_library(<name> [QRC files...] SOURCES ... LIBS ...)
# A static library of one area of the station.
option(VNT_UNITY_BUILD "Compile the station's libraries in batches of sources" ON)
set(VNT_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a unity build")
# vnt_compile_alone(<sources...>): sources of the current folder whose
# file-local names (anonymous namespace, static) repeat those of another source
# of the same library are compiled on their own instead of in a batch.
function(vnt_compile_alone)
    foreach(_s IN LISTS ARGN)
        set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${_s} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
endfunction()

function(vnt_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    if(VNT_UNITY_BUILD)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
            UNITY_BUILD_BATCH_SIZE ${VNT_UNITY_BATCH_SIZE})
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    _vnt_use_pch(${name})
endfunction()

set(VNT_TEST_HOMES ${CMAKE_BINARY_DIR}/test-homes)
# Each class's skips of its last run (listed by build.sh after a run).
set(VNT_TEST_SKIPS ${CMAKE_BINARY_DIR}/test-skips)
set(VNT_TEST_RUNNER ${CMAKE_CURRENT_LIST_DIR}/vnt-run-test.sh)

# Test programs
# -------------
# Every vnt_add_test() declares one CTest test per test class, but the classes
# of one test folder are built into one program, VntTests_<folder>: one link,
# one automoc pass and one moc compilation per folder instead of per class.
# This is what keeps the test build cheap as the number of test classes grows.
#
# How a class joins its folder's program, with no change to the test source:
# - the source holding the class's main() (QTEST_MAIN, QTEST_GUILESS_MAIN,
#   QTEST_APPLESS_MAIN, QUICK_TEST_MAIN..., a *_MAIN(...) macro of our own, or a
#   plain "int main(") is compiled through a small generated file that renames
#   that main() to vntTestMain_<test> and includes the source;
# - a generated main() (cmake/VntTestMain.cpp.in) picks the class from the
#   environment variable VNT_TEST_CLASS, which CTest sets per test, or from the
#   first argument;
# - at the end of the folder's CMakeLists.txt the classes' sources, libraries,
#   include folders and dependencies are merged into the folder's program.
# A class stays in a program of its own (still built and run the same way)
# when its folder has no other class, when no single main() is found, when
# AUTOMOC is switched off for it, or when its sources define a class, struct or
# function visible to the linker (not in an anonymous namespace, not static or
# inline) under a name that another test of the folder also defines
# (cmake/vnt_test_symbols.py finds them).
#
# The target <test> itself still exists (not built by default), so callers can
# keep customising it after vnt_add_test (target_link_libraries,
# target_include_directories, target_compile_definitions, add_dependencies,
# vnt_add_resources); those settings are carried over. The program that runs a
# test is $<TARGET_FILE:$<TARGET_PROPERTY:<test>,VNT_TEST_PROGRAM>>, with
# VNT_TEST_CLASS=<test> in its environment (as the test's ENVIRONMENT has it).

set(VNT_TEST_MAIN_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/VntTestMain.cpp.in)
set(VNT_TEST_SYMBOLS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/vnt_test_symbols.py)

# Lines that start a main(): "int main(" or a macro call "..._MAIN...(" at the
# start of a line.
set(_VNT_TEST_MAIN_REGEX "(^|\n)[ \t]*(int[ \t]+main[ \t]*\\(|[A-Z_]*_MAIN[A-Z_]*[ \t]*\\()")
# _vnt_test_main_file(<out-var> <test> <entries...>): writes the generated
# main() of a program holding the given tests; <entries> are "name=function".
function(_vnt_test_main_file out name)
    set(VNT_TEST_DECLARATIONS "")
    set(VNT_TEST_TABLE "")
    foreach(_e IN LISTS ARGN)
        string(REPLACE "=" ";" _e "${_e}")
        list(GET _e 0 _test)
        list(GET _e 1 _fn)
        string(APPEND VNT_TEST_DECLARATIONS "int ${_fn}(int, char**);\n")
        string(APPEND VNT_TEST_TABLE "    { \"${_test}\", &${_fn} },\n")
    endforeach()
    set(_file ${CMAKE_CURRENT_BINARY_DIR}/vnt_test_main/${name}_main.cpp)
    configure_file(${VNT_TEST_MAIN_TEMPLATE} ${_file} @ONLY)
    set_source_files_properties(${_file} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_AUTOMOC ON)
    set(${out} ${_file} PARENT_SCOPE)
endfunction()

# vnt_add_test(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [RESOURCE_LOCK lock])
# A Qt Test class run by CTest offscreen, with its own HOME and XDG folders
# so that settings and save folders never touch the user's own.
function(vnt_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})

    # The one source that holds main().
    set(_main "")
    set(_mains 0)
    foreach(_s IN LISTS ARG_SOURCES)
        get_filename_component(_abs ${_s} ABSOLUTE)
        if(_abs MATCHES "\\.(cpp|cc|cxx)$" AND EXISTS ${_abs})
            file(READ ${_abs} _text)
            if(_text MATCHES "${_VNT_TEST_MAIN_REGEX}")
                set(_main ${_abs})
                math(EXPR _mains "${_mains} + 1")
            endif()
        endif()
    endforeach()

    if(_mains EQUAL 1)
        # Compiled through the entry file below; listed (as header) for automoc.
        string(MAKE_C_IDENTIFIER "vntTestMain_${name}" _fn)
        set(_entry ${CMAKE_CURRENT_BINARY_DIR}/vnt_test_main/${name}_entry.cpp)
        # A relative path keeps the file the same in every checkout (ccache).
        file(RELATIVE_PATH _rel ${CMAKE_CURRENT_BINARY_DIR}/vnt_test_main ${_main})
        file(CONFIGURE OUTPUT ${_entry} CONTENT
"// Generated by vnt_add_test: ${name}'s main() under a name of its own, so that
// several test classes can share one program.
#define main ${_fn}
#include \"${_rel}\"
" @ONLY)
        set_source_files_properties(${_main} PROPERTIES HEADER_FILE_ONLY ON)
        _vnt_test_main_file(_dispatch ${name} "${name}=${_fn}")
        add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES} ${_entry} ${_dispatch})
        set_target_properties(${name} PROPERTIES VNT_TEST_ENTRY ${_fn} VNT_TEST_MAIN_SOURCE ${_main})
    else()
        add_executable(${name} ${ARG_SOURCES})
    endif()
    target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBS})
    _vnt_use_test_pch(${name})
    set_target_properties(${name} PROPERTIES VNT_TEST_PROGRAM ${name})
    # A benchmark's own code (its reference loops above all) is optimised like
    # the station's libraries, or the ratios it prints would flatter them. Its
    # sources leave the -O0 precompiled header aside and include its headers
    # as text instead.
    if("benchmark" IN_LIST ARG_LABELS)
        set(_optimised ${ARG_SOURCES})
        if(_mains EQUAL 1)
            list(APPEND _optimised ${_entry})
        endif()
        foreach(_s IN LISTS _optimised)
            get_filename_component(_abs ${_s} ABSOLUTE)
            if(_abs MATCHES "\\.(cpp|cc|cxx)$")
                set_source_files_properties(${_abs} PROPERTIES SKIP_PRECOMPILE_HEADERS ON
                    COMPILE_OPTIONS "-include;${VNT_PCH_HEADER};-include;QtTest/QtTest;-include;QtTest/QSignalSpy;-include;QtCore/QTemporaryDir;-include;${CMAKE_SOURCE_DIR}/test/common/VntTestWaits.h")
            endif()
        endforeach()
        # After the test options' -O0, on the class's sources in its folder's program too.
        target_compile_options(${name} PRIVATE -O2)
    endif()

    # Home, XDG and temporary folders are set by the runner: its own for every
    # run of the class (see cmake/vnt-run-test.sh).
    add_test(NAME ${name} COMMAND ${VNT_TEST_RUNNER} ${VNT_TEST_HOMES} ${VNT_TEST_SKIPS} ${name}
        $<TARGET_FILE:$<TARGET_PROPERTY:${name},VNT_TEST_PROGRAM>>)
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(VNT_SANITIZE)
        # Sanitized programs run a few times slower (every allocation's whole
        # stack is unwound), and tests that start the station as a process
        # start sanitized stations.
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4")
    endif()
    set(_env "VNT_TEST_CLASS=${name};QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
    if("benchmark" IN_LIST ARG_LABELS)
        # One function of a benchmark may take most of the benchmark's time:
        # Qt Test's own watchdog (300 s) would end it first.
        math(EXPR _watchdog "${ARG_TIMEOUT} * 1000")
        string(APPEND _env ";QTEST_FUNCTION_TIMEOUT=${_watchdog}")
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "${_env}")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ARG_RESOURCE_LOCK)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()

    # The folder's program is put together once the folder's CMakeLists.txt is done.
    set_property(DIRECTORY APPEND PROPERTY VNT_TESTS ${name})
    get_property(_scheduled DIRECTORY PROPERTY VNT_TESTS_SCHEDULED)
    if(NOT _scheduled)
        set_property(DIRECTORY PROPERTY VNT_TESTS_SCHEDULED ON)
        cmake_language(DEFER CALL _vnt_build_test_programs)
    endif()
endfunction()

# Screenshots for review (not compared): the class <target> run again, as
# <name>, under a virtual X server with the real fonts and scene graph of a
# window, its further arguments after the program's. Like every test class, a
# screenshot run has home and temporary folders of its own (the runner's): a
# station started in a shared temporary folder takes the telemetry logs of
# stations running at the same time for logs lost by a crash, and its own
# log's save then fails with a modal message over the window that later
# clicks cannot pass. It is registered whether or not xvfb-run is installed
# when the build is configured: cmake/vnt-xvfb-run.sh looks for it when the
# test runs, skips with the reason without it, and fails under CI=true.
set(VNT_TEST_ARTEFACTS ${CMAKE_BINARY_DIR}/test-artefacts)
set(VNT_XVFB_RUNNER ${CMAKE_CURRENT_LIST_DIR}/vnt-xvfb-run.sh)
function(vnt_add_screenshot_test name target)
    get_test_property(${target} ENVIRONMENT _env)
    # The screenshot run is the class's run under an X server: its time-out
    # (longer in the sanitizer build) holds for it too.
    get_test_property(${target} TIMEOUT _timeout)
    list(FILTER _env EXCLUDE REGEX "^QT_QPA_PLATFORM=|^QT_QUICK_BACKEND=")
    list(APPEND _env ${VNT_SCREENSHOT_TEST_ENV})   # set by the sanitizer build
    get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    add_test(NAME ${name} COMMAND ${VNT_TEST_RUNNER} ${VNT_TEST_HOMES} ${VNT_TEST_SKIPS} ${name}
        ${VNT_XVFB_RUNNER} ${name} -a -s "-screen 0 1600x1000x24"
        $<TARGET_FILE:$<TARGET_PROPERTY:${target},VNT_TEST_PROGRAM>> ${ARGN})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${_env};QT_QPA_PLATFORM=xcb;VNT_TEST_ARTEFACTS=${VNT_TEST_ARTEFACTS}"
        LABELS "${_folder};screenshot" TIMEOUT ${_timeout} FIXTURES_REQUIRED vnt_test_homes RESOURCE_LOCK ${target}Home)
    set_tests_properties(${target} PROPERTIES RESOURCE_LOCK ${target}Home)
endfunction()

# The sources of a test target as absolute paths.
function(_vnt_test_sources out target)
    get_target_property(_srcs ${target} SOURCES)
    set(_abs_srcs "")
    foreach(_s IN LISTS _srcs)
        get_filename_component(_a ${_s} ABSOLUTE)
        list(APPEND _abs_srcs ${_a})
    endforeach()
    set(${out} ${_abs_srcs} PARENT_SCOPE)
endfunction()

# Deferred to the end of a test folder: joins the folder's test classes into
# VntTests_<folder> (see "Test programs" above).
function(_vnt_build_test_programs)
    get_property(_tests DIRECTORY PROPERTY VNT_TESTS)
    get_property(_dir_includes DIRECTORY PROPERTY INCLUDE_DIRECTORIES)
    # The candidates, and the names their own sources make visible to the linker.
    set(_candidates "")
    set(_scan_args "")
    foreach(_t IN LISTS _tests)
        get_target_property(_fn ${_t} VNT_TEST_ENTRY)
        get_target_property(_automoc ${_t} AUTOMOC)
        if(NOT _fn OR NOT _automoc)
            continue()
        endif()
        list(APPEND _candidates ${_t})
        _vnt_test_sources(_srcs ${_t})
        list(FILTER _srcs INCLUDE REGEX "\\.(cpp|cc|cxx)$")
        list(FILTER _srcs EXCLUDE REGEX "/vnt_test_main/")
        list(APPEND _scan_args --test ${_t} ${_srcs})
    endforeach()
    set(_symbols "")
    if(_scan_args)
        execute_process(COMMAND ${Python3_EXECUTABLE} ${VNT_TEST_SYMBOLS_SCRIPT} ${_scan_args}
            OUTPUT_VARIABLE _symbols RESULT_VARIABLE _rc)
        if(NOT _rc EQUAL 0)
            set(_candidates "")
        endif()
        string(REPLACE "\n" ";" _symbols "${_symbols}")
    endif()

    # A class joins unless one of its names is taken by a class already in.
    set(_joined "")
    set(_taken "")
    foreach(_t IN LISTS _candidates)
        set(_own "")
        foreach(_line IN LISTS _symbols)
            if(_line MATCHES "^${_t} (.+)$")
                list(APPEND _own "${CMAKE_MATCH_1}")
            endif()
        endforeach()
        set(_clash "")
        foreach(_name IN LISTS _own)
            if(_name IN_LIST _taken)
                set(_clash "${_name}")
            endif()
        endforeach()
        if(_clash)
            message(STATUS "${_t}: another test of the folder also defines ${_clash}; it keeps a program of its own")
            continue()
        endif()
        list(APPEND _taken ${_own})
        list(APPEND _joined ${_t})
    endforeach()

    list(LENGTH _joined _count)
    if(_count LESS 2)
        set(_joined "")
    endif()
    foreach(_t IN LISTS _tests)
        if(NOT _t IN_LIST _joined)
            # A program of its own: the test's target, built by default.
            set_target_properties(${_t} PROPERTIES EXCLUDE_FROM_ALL OFF)
        endif()
    endforeach()
    if(NOT _joined)
        return()
    endif()

    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR}/test ${CMAKE_CURRENT_SOURCE_DIR})
    string(MAKE_C_IDENTIFIER "VntTests_${_rel}" _program)
    set(_entries "")
    set(_all_srcs "")
    set(_libs "")
    set(_includes "")
    set(_deps "")
    set(_link_options "")
    foreach(_t IN LISTS _joined)
        get_target_property(_fn ${_t} VNT_TEST_ENTRY)
        list(APPEND _entries "${_t}=${_fn}")
        _vnt_test_sources(_srcs ${_t})
        list(FILTER _srcs EXCLUDE REGEX "/vnt_test_main/${_t}_main\\.cpp$")
        list(APPEND _all_srcs ${_srcs})
        foreach(_prop IN ITEMS LINK_LIBRARIES INCLUDE_DIRECTORIES MANUALLY_ADDED_DEPENDENCIES LINK_OPTIONS)
            get_target_property(_v ${_t} ${_prop})
            if(NOT _v)
                set(_v "")
            endif()
            if(_prop STREQUAL "LINK_LIBRARIES")
                list(APPEND _libs ${_v})
            elseif(_prop STREQUAL "INCLUDE_DIRECTORIES")
                list(REMOVE_ITEM _v ${_dir_includes})
                list(APPEND _includes ${_v})
            elseif(_prop STREQUAL "MANUALLY_ADDED_DEPENDENCIES")
                list(APPEND _deps ${_v})
            else()
                list(APPEND _link_options ${_v})
            endif()
        endforeach()
        # Definitions and options of one class apply to its own sources only.
        get_target_property(_defs ${_t} COMPILE_DEFINITIONS)
        get_target_property(_opts ${_t} COMPILE_OPTIONS)
        foreach(_s IN LISTS _srcs)
            if(_s MATCHES "\\.(cpp|cc|cxx)$")
                if(_defs)
                    set_property(SOURCE ${_s} APPEND PROPERTY COMPILE_DEFINITIONS ${_defs})
                endif()
                if(_opts)
                    set_property(SOURCE ${_s} APPEND PROPERTY COMPILE_OPTIONS ${_opts})
                endif()
            endif()
        endforeach()
        set_target_properties(${_t} PROPERTIES VNT_TEST_PROGRAM ${_program})
    endforeach()
    foreach(_v IN ITEMS _all_srcs _libs _includes _deps _link_options)
        if(${_v})
            list(REMOVE_DUPLICATES ${_v})
        endif()
    endforeach()

    _vnt_test_main_file(_dispatch ${_program} ${_entries})
    add_executable(${_program} ${_all_srcs} ${_dispatch})
    target_link_libraries(${_program} PRIVATE ${_libs})
    if(_includes)
        target_include_directories(${_program} PRIVATE ${_includes})
    endif()
    if(_deps)
        add_dependencies(${_program} ${_deps})
    endif()
    if(_link_options)
        target_link_options(${_program} PRIVATE ${_link_options})
    endif()
    _vnt_use_test_pch(${_program})
endfunction()

# Areas of src/ (and their mirrors in test/), each with its own library target.
set(VNT_AREAS
    FactSystem Settings comm GPS ADSB Vehicle FirmwarePlugin Joystick FollowMe PositionManager
    AutoPilotPlugins VehicleSetup QmlControls QtLocationPlugin Terrain MissionManager
    MorvikMissionControl Morvik MorvikMapCorrection Camera VideoManager VideoReceiver AnalyzeView Audio Airspace)

# vnt_add_area_library(<name> [LIBS ...] [SUBDIRS ...])
# The library of one area folder: every .cpp/.h of the folder (and of the given
# subfolders) and every .qrc, so that adding a class needs no build-file edit.
# EXCLUDE names files (without extension) of the folder that another target builds.
function(vnt_add_area_library name)
    cmake_parse_arguments(ARG "" "" "LIBS;SUBDIRS;EXCLUDE" ${ARGN})
    set(_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    set(_qrc_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    foreach(_d IN LISTS ARG_SUBDIRS)
        list(APPEND _globs ${CMAKE_CURRENT_SOURCE_DIR}/${_d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${_d}/*.h)
        list(APPEND _qrc_globs ${CMAKE_CURRENT_SOURCE_DIR}/${_d}/*.qrc)
    endforeach()
    file(GLOB _srcs CONFIGURE_DEPENDS ${_globs})
    foreach(_x IN LISTS ARG_EXCLUDE)
        list(FILTER _srcs EXCLUDE REGEX "/${_x}\\.(cpp|h)$")
    endforeach()
    file(GLOB _qrcs CONFIGURE_DEPENDS ${_qrc_globs})
    vnt_add_library(${name} SOURCES ${_srcs} LIBS ${ARG_LIBS})
    foreach(_d IN LISTS ARG_SUBDIRS)
        target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/${_d})
    endforeach()
    if(_qrcs)
        vnt_add_resources(${name} ${_qrcs})
    endif()
endfunction()

# Every area's headers are reachable by their plain names from every target;
# link dependencies stay explicit per library.
include_directories(${CMAKE_SOURCE_DIR}/src)
foreach(_area IN LISTS VNT_AREAS)
    include_directories(${CMAKE_SOURCE_DIR}/src/${_area})
endforeach()
# Folders of shared units and of areas split by sub-area.
foreach(_dir IN ITEMS Core Core/Files Core/Network Core/Geo Core/Logging App/Startup App/Console
        MissionManager/Transfer MissionManager/Commands MissionManager/PlanModel MissionManager/Patterns
        MissionManager/Shapes MissionManager/Files)
    include_directories(${CMAKE_SOURCE_DIR}/src/${_dir})
endforeach()
