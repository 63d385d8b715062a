# Fixes in the system's JUCE that the plug-in cannot do without, kept as patch files in
# cmake/patches (each says what it fixes). JUCE itself stays the system's: the one module a
# patch touches, juce_audio_processors, is copied into the build tree, patched there, and built
# from that copy instead of the system's. Every part of the module then comes from the copy -
# its unity sources, its headers, the VST3 and LV2 SDK headers it carries - for the plug-in
# code, the VST3 wrapper and the VST3 hosting in the same library alike, so no class is ever
# compiled from both the patched and the unpatched header.
#
# Include after find_package(JUCE); then corvanel_use_patched_juce(<target>) on each target
# that compiles JUCE code (the include path must find the copy before the system's modules).

set(CORVANEL_JUCE_PATCHES
    ${CMAKE_CURRENT_LIST_DIR}/patches/juce-7.0.5-vst3-input-mapping-by-reference.patch)
set(CORVANEL_PATCHED_JUCE_MODULES "${CMAKE_BINARY_DIR}/juce-patched")

set(_patched_module juce_audio_processors)
set(_system_module "${JUCE_MODULES_DIR}/${_patched_module}")

if(JUCE_VERSION VERSION_GREATER_EQUAL 8)
    # JUCE 8 has these fixes already.
    set(CORVANEL_JUCE_PATCHES)
endif()

if(CORVANEL_JUCE_PATCHES)
    find_program(CORVANEL_PATCH_EXECUTABLE patch)
    if(NOT CORVANEL_PATCH_EXECUTABLE)
        message(FATAL_ERROR "The build patches JUCE with 'patch', which is not installed (scripts/deps.sh installs it).")
    endif()

    # The files the patches change, relative to the modules folder ("+++ b/<path>").
    set(_patched_files)
    foreach(patch_file IN LISTS CORVANEL_JUCE_PATCHES)
        file(STRINGS "${patch_file}" targets REGEX "^\\+\\+\\+ b/")
        foreach(line IN LISTS targets)
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t ]+).*$" "\\1" path "${line}")
            list(APPEND _patched_files "${path}")
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES _patched_files)

    # Mirror the module, leaving out what the patches change. file(COPY) keeps timestamps and
    # skips files already there, so configuring again rebuilds nothing.
    set(_excluded)
    foreach(path IN LISTS _patched_files)
        string(REPLACE "." "\\." pattern "${path}")
        list(APPEND _excluded REGEX "/${pattern}$" EXCLUDE)
    endforeach()
    file(COPY "${_system_module}" DESTINATION "${CORVANEL_PATCHED_JUCE_MODULES}" ${_excluded})

    # Patch fresh copies of the changed files in a scratch folder: strictly (no fuzz, no
    # reversed or repeated patches) and loudly.
    set(_scratch "${CMAKE_BINARY_DIR}/juce-patched-scratch")
    file(REMOVE_RECURSE "${_scratch}")
    foreach(path IN LISTS _patched_files)
        configure_file("${JUCE_MODULES_DIR}/${path}" "${_scratch}/${path}" COPYONLY)
    endforeach()

    foreach(patch_file IN LISTS CORVANEL_JUCE_PATCHES)
        execute_process(
            COMMAND "${CORVANEL_PATCH_EXECUTABLE}" -p1 --forward --batch --fuzz=0
                    --no-backup-if-mismatch --reject-file=- -d "${_scratch}" -i "${patch_file}"
            RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${patch_file} does not apply to JUCE ${JUCE_VERSION} in "
                                "${JUCE_MODULES_DIR}:\n${output}")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
    endforeach()

    # Into place only where the content changed, so an unchanged file keeps its timestamp.
    foreach(path IN LISTS _patched_files)
        file(COPY_FILE "${_scratch}/${path}" "${CORVANEL_PATCHED_JUCE_MODULES}/${path}" ONLY_IF_DIFFERENT)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${JUCE_MODULES_DIR}/${path}")
    endforeach()
    file(REMOVE_RECURSE "${_scratch}")

    # The module's targets (made by JUCE's package) now name the copy wherever they named the
    # system's module: its sources and the SDK include folders it adds.
    foreach(target ${_patched_module} juce_vst3_headers juce_lilv_headers juce_ara_headers)
        foreach(property INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES
                         INTERFACE_JUCE_MODULE_SOURCES INTERFACE_JUCE_MODULE_HEADERS)
            get_target_property(value ${target} ${property})
            if(value)
                string(REPLACE "${_system_module}/" "${CORVANEL_PATCHED_JUCE_MODULES}/${_patched_module}/" value "${value}")
                set_property(TARGET ${target} PROPERTY ${property} "${value}")
            endif()
        endforeach()
    endforeach()

    message(STATUS "JUCE ${JUCE_VERSION}: ${_patched_module} built from the patched copy in ${CORVANEL_PATCHED_JUCE_MODULES}")
endif()

# The copy's folder goes before every other include folder of the target (and of whatever links
# it), so <juce_audio_processors/...> always finds the copy; the module's own sources find their
# neighbours in the copy by relative includes.
function(corvanel_use_patched_juce target)
    if(CORVANEL_JUCE_PATCHES)
        target_include_directories(${target} BEFORE PUBLIC "${CORVANEL_PATCHED_JUCE_MODULES}")
    endif()
endfunction()
