# Build conventions shared by every target of the tree.
#
# Build time matters: all targets share one precompiled header of the Qt headers
# the code uses, which only works when every target compiles with the same
# definitions. That is why the per-module QT_*_LIB definitions Qt adds are
# replaced by one fixed set below, and the absolute QT_TESTCASE_BUILDDIR of
# Qt5::Test (which would also defeat ccache across checkouts) is removed.

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC OFF)   # resources go through vnt_add_resources()
set(CMAKE_AUTORCC_OPTIONS --format-version 1)
set(CMAKE_INCLUDE_CURRENT_DIR ON)

set(VNT_QT_COMPONENTS
    Core Gui Widgets Network Qml Quick QuickWidgets Sql Xml SerialPort Positioning Location
    Multimedia TextToSpeech Charts Svg Concurrent Test)
find_package(Qt5 5.15 REQUIRED COMPONENTS ${VNT_QT_COMPONENTS})
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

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

# vnt_add_resources(<target> <qrc files...>)
# Compiles .qrc files into the target. A resource compiled into a static library
# must be initialised with Q_INIT_RESOURCE(<qrc base name>) before use.
function(vnt_add_resources target)
    qt5_add_resources(_rcc_out ${ARGN} OPTIONS --format-version 1)
    set_source_files_properties(${_rcc_out} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_AUTOMOC ON)
    target_sources(${target} PRIVATE ${_rcc_out})
endfunction()

# vnt_add_library(<name> [QRC files...] SOURCES ... LIBS ...)
# A static library of one area of the station.
function(vnt_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    _vnt_use_pch(${name})
endfunction()

set(VNT_TEST_HOMES ${CMAKE_BINARY_DIR}/test-homes)

# vnt_add_test(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [RESOURCE_LOCK lock])
# A Qt Test executable run by CTest offscreen, with its own HOME and XDG folders
# so that settings and save folders never touch the user's own.
function(vnt_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt5::Test ${ARG_LIBS})
    _vnt_use_pch(${name})
    set(_home ${VNT_TEST_HOMES}/${name})
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;HOME=${_home};XDG_CONFIG_HOME=${_home}/.config;XDG_CACHE_HOME=${_home}/.cache;XDG_DATA_HOME=${_home}/.local/share;VNT_TEST_HOME=${_home}")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ARG_RESOURCE_LOCK)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
    endif()
    # A fresh home for every run: tests start from an empty settings file.
    set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED vnt_test_homes)
endfunction()

# Areas of src/ (and their mirrors in test/), each with its own library target.
set(VNT_AREAS
    FactSystem Settings comm GPS ADSB Vehicle FirmwarePlugin Joystick FollowMe PositionManager
    AutoPilotPlugins VehicleSetup QmlControls QtLocationPlugin Terrain MissionManager
    MorvikMissionControl Morvik Camera VideoManager VideoReceiver AnalyzeView Audio Airspace)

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
