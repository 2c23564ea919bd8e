# Helpers shared by the plug-in, tests, tools and benchmark.

# Turns on warnings for our own source files only, leaving the JUCE module
# sources compiled into the same target alone.
function (zq2_enable_warnings target)
    get_target_property (sources ${target} SOURCES)
    get_target_property (sourceDir ${target} SOURCE_DIR)
    foreach (src IN LISTS sources)
        if (NOT IS_ABSOLUTE "${src}")
            set (src "${sourceDir}/${src}")
        endif()
        string (FIND "${src}" "${CMAKE_SOURCE_DIR}/" pos)
        string (FIND "${src}" "${CMAKE_BINARY_DIR}/" posBinary)
        if (pos EQUAL 0 AND NOT posBinary EQUAL 0)
            set_property (SOURCE "${src}" DIRECTORY "${sourceDir}" APPEND PROPERTY COMPILE_OPTIONS -Wall -Wextra)
        endif()
    endforeach()
endfunction()

# Links a static library that compiled the JUCE modules itself (the plug-in's
# shared code, or the hosting library) and takes over its include paths and
# JUCE configuration macros, so the consumer sees the same JUCE headers
# without compiling the modules a second time.
function (zq2_use_juce_library consumer lib)
    target_link_libraries (${consumer} PRIVATE ${lib})
    target_include_directories (${consumer} PRIVATE $<TARGET_PROPERTY:${lib},INCLUDE_DIRECTORIES>)
    target_compile_definitions (${consumer} PRIVATE $<TARGET_PROPERTY:${lib},COMPILE_DEFINITIONS>)
endfunction()

