# Qt Location's and Qt Positioning's private headers for the map plugin.
#
# The map plugin derives from Qt's tiled-map classes (QGeoTiledMappingManagerEngine,
# QGeoTileFetcher, QGeoTiledMapReply, QGeoFileTileCache, QGeoTiledMap, ...), whose
# headers Debian's -dev packages do not ship while libqt5location5 exports their
# symbols. tools/fetch-qtlocation-src.sh (run by tools/install-deps.sh) unpacks
# Debian's source package of exactly the installed version into a cache folder;
# here every private header of that tree gets a one-line forwarding header in the
# build folder, laid out as Qt installs them:
#     <build>/qt-private/QtLocation/private/qgeotiledmap_p.h
#     <build>/qt-private/QtPositioning/private/qdoublevector2d_p.h
# so code includes them as <QtLocation/private/...>. No Qt header enters the repository.
#
# Result: the interface target VntQtLocationPrivate.

set(VNT_QTLOCATION_SOURCE_DIR "" CACHE PATH
    "Unpacked Debian source of Qt Location (default: found in the dependency cache folder)")

if(NOT VNT_QTLOCATION_SOURCE_DIR)
    execute_process(COMMAND dpkg-query -W -f=\${source:Package} libqt5location5
                    OUTPUT_VARIABLE _vnt_qtloc_pkg RESULT_VARIABLE _rc1 ERROR_QUIET)
    execute_process(COMMAND dpkg-query -W -f=\${source:Version} libqt5location5
                    OUTPUT_VARIABLE _vnt_qtloc_ver RESULT_VARIABLE _rc2 ERROR_QUIET)
    if(NOT _rc1 EQUAL 0 OR NOT _rc2 EQUAL 0 OR NOT _vnt_qtloc_ver)
        message(FATAL_ERROR "libqt5location5 is not installed: run tools/install-deps.sh")
    endif()
    string(REPLACE ":" "_" _vnt_qtloc_ver "${_vnt_qtloc_ver}")
    if(DEFINED ENV{VNT_DEPS_CACHE})
        set(_vnt_cache "$ENV{VNT_DEPS_CACHE}")
    elseif(DEFINED ENV{XDG_CACHE_HOME})
        set(_vnt_cache "$ENV{XDG_CACHE_HOME}/aerodesk-deps")
    else()
        set(_vnt_cache "$ENV{HOME}/.cache/aerodesk-deps")
    endif()
    set(_vnt_qtloc_dir "${_vnt_cache}/${_vnt_qtloc_pkg}/${_vnt_qtloc_ver}")
else()
    set(_vnt_qtloc_dir "${VNT_QTLOCATION_SOURCE_DIR}")
endif()

if(NOT EXISTS "${_vnt_qtloc_dir}/.unpacked" OR NOT IS_DIRECTORY "${_vnt_qtloc_dir}/src/location")
    message(FATAL_ERROR
        "Qt Location's source (for its private headers) is not in ${_vnt_qtloc_dir}: "
        "run tools/install-deps.sh")
endif()

set(_vnt_qt_private_dir "${CMAKE_BINARY_DIR}/qt-private")

# Module folder of the source tree -> module name of the include path.
foreach(_pair "location;QtLocation" "positioning;QtPositioning")
    list(GET _pair 0 _srcdir)
    list(GET _pair 1 _module)
    file(GLOB_RECURSE _headers "${_vnt_qtloc_dir}/src/${_srcdir}/*_p.h")
    set(_seen "")
    foreach(_h IN LISTS _headers)
        get_filename_component(_name "${_h}" NAME)
        if(_name IN_LIST _seen)
            continue()
        endif()
        list(APPEND _seen "${_name}")
        set(_content "#include \"${_h}\"\n")
        set(_fwd "${_vnt_qt_private_dir}/${_module}/private/${_name}")
        # Rewritten only when it changes, so a reconfigure does not rebuild the plugin.
        if(EXISTS "${_fwd}")
            file(READ "${_fwd}" _old)
        else()
            set(_old "")
        endif()
        if(NOT _old STREQUAL _content)
            file(WRITE "${_fwd}" "${_content}")
        endif()
    endforeach()
endforeach()

add_library(VntQtLocationPrivate INTERFACE)
target_include_directories(VntQtLocationPrivate SYSTEM INTERFACE
    "${_vnt_qt_private_dir}"
    ${Qt5Core_PRIVATE_INCLUDE_DIRS}
    ${Qt5Gui_PRIVATE_INCLUDE_DIRS}
    ${Qt5Qml_PRIVATE_INCLUDE_DIRS}
    ${Qt5Quick_PRIVATE_INCLUDE_DIRS})
target_link_libraries(VntQtLocationPrivate INTERFACE
    Qt5::Location Qt5::Positioning Qt5::Quick Qt5::Network)
message(STATUS "Qt Location private headers from ${_vnt_qtloc_dir}")
