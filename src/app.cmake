# VntApp: the application object, toolbox, core plugin, console message handler
# and start-up helpers, which tie the areas together; and the Aerodesk executable.
vnt_add_library(VntApp
    SOURCES
        VntApplication.cpp VntApplication.h
        VntToolbox.cpp VntToolbox.h
        VntCorePlugin.cpp VntCorePlugin.h
        VntOptions.cpp VntOptions.h
        ConsoleMessageHandler.cpp ConsoleMessageHandler.h
        RunGuard.cpp RunGuard.h
        CmdLineOptParser.cpp CmdLineOptParser.h
    LIBS VntCore Qt5::Widgets Qt5::Qml Qt5::Quick Qt5::Network Qt5::SerialPort
)
# Queued-signal compression works on the framework's posted-event list.
target_include_directories(VntApp PRIVATE ${Qt5Core_PRIVATE_INCLUDE_DIRS})
vnt_add_resources(VntApp qml/VntQml.qrc resources/VntResources.qrc)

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
_vnt_use_pch(Aerodesk)
