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


# Masks a text one byte per character (the feedback service's host and key
# are not stored in clear in the module) and returns the bytes as a C list.
# The mask of byte i is ((i * 151 + salt) ^ 0x5a) & 0xff, or 0xa5 where that
# is 0; FeedbackClient undoes it.
function (zq2_scramble text salt outVar)
    string (LENGTH "${text}" n)
    set (bytes "")
    if (n GREATER 0)
        math (EXPR last "${n} - 1")
        foreach (i RANGE 0 ${last})
            string (SUBSTRING "${text}" ${i} 1 ch)
            string (HEX "${ch}" hex)
            math (EXPR code "0x${hex}")
            math (EXPR mask "((${i} * 151 + ${salt}) ^ 0x5a) & 0xff")
            if (mask EQUAL 0)
                set (mask 165)
            endif()
            math (EXPR value "${code} ^ ${mask}" OUTPUT_FORMAT HEXADECIMAL)
            list (APPEND bytes "${value}")
        endforeach()
    endif()
    string (JOIN ", " joined ${bytes})
    set (${outVar} "${joined}" PARENT_SCOPE)
endfunction()
