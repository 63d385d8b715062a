# Sources of the plug-in's own code, listed explicitly so that a half-written file never
# slips into a build.
set(CORVANEL_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/../src/core/PluginProcessor.cpp
)
