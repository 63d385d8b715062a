# Sources of the plug-in's own code: the processor in src/core, the engine's units in
# src/core/dsp, parameters, presets and settings in src/core/state, and the editor.
file(GLOB CORVANEL_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/../src/core/*.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../src/core/dsp/*.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../src/core/state/*.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../src/editor/*.cpp)
