# Sources of the plug-in's own code: every unit under src/core and src/editor.
file(GLOB CORVANEL_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/../src/core/*.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../src/editor/*.cpp)
