# VntApp: the application object, toolbox and core plugin, which tie the areas
# together, with App/Startup/ (command line, options, run guard, quit signals)
# and App/Console/ (console message handler, buffered console); and the
# Aerodesk executable.
vnt_add_library(VntApp
    SOURCES
        VntApplication.cpp VntApplication.h
        VntToolbox.cpp VntToolbox.h
        VntCorePlugin.cpp VntCorePlugin.h
        App/Startup/VntOptions.cpp App/Startup/VntOptions.h
        App/Console/ConsoleMessageHandler.cpp App/Console/ConsoleMessageHandler.h
        App/Console/VntBufferedConsole.cpp App/Console/VntBufferedConsole.h
        App/Startup/VntQuitSignalHandler.cpp App/Startup/VntQuitSignalHandler.h
        App/Startup/RunGuard.cpp App/Startup/RunGuard.h
        App/Startup/CmdLineOptParser.cpp App/Startup/CmdLineOptParser.h
    LIBS VntCore Qt5::Widgets Qt5::Qml Qt5::Quick Qt5::Network Qt5::SerialPort
)
# Queued-signal compression works on the framework's posted-event list.
target_include_directories(VntApp PRIVATE ${Qt5Core_PRIVATE_INCLUDE_DIRS})
vnt_add_resources(VntApp qml/VntQml.qrc resources/VntResources.qrc)

# The application fonts are compiled in from Debian's font packages. The big-resource
# form writes the data straight into an object file, which keeps the build fast.
find_path(VNT_OPEN_SANS_DIR OpenSans-Regular.ttf PATHS /usr/share/fonts/truetype/open-sans REQUIRED NO_DEFAULT_PATH)
find_path(VNT_NANUM_DIR NanumGothic.ttf PATHS /usr/share/fonts/truetype/nanum REQUIRED NO_DEFAULT_PATH)
configure_file(resources/VntFonts.qrc.in ${CMAKE_CURRENT_BINARY_DIR}/VntFonts.qrc @ONLY)
qt5_add_big_resources(_vnt_font_objects ${CMAKE_CURRENT_BINARY_DIR}/VntFonts.qrc)
target_sources(VntApp PRIVATE ${_vnt_font_objects})

# Every area library that exists. The areas are static libraries; those that
# call back into the application link VntApp too, which CMake resolves.
foreach(_area IN LISTS VNT_AREAS)
    # Library of area "comm" is VntComm, of "GPS" VntGPS, and so on.
    string(SUBSTRING ${_area} 0 1 _first)
    string(SUBSTRING ${_area} 1 -1 _rest)
    string(TOUPPER ${_first} _first)
    set(_lib Vnt${_first}${_rest})
    if(TARGET ${_lib})
        target_link_libraries(VntApp PUBLIC ${_lib})
    endif()
endforeach()

add_executable(Aerodesk main.cpp)
target_link_libraries(Aerodesk PRIVATE VntApp)
# The video module is loaded by the program at run time, from next to it, and
# takes the symbols of the list from the program.
if(TARGET VntFFmpegVideo)
    add_dependencies(Aerodesk VntFFmpegVideo)
    vnt_export_for_video_module(Aerodesk)
endif()
_vnt_use_pch(Aerodesk)
