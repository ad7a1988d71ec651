# The program's code in the order its start runs it. The kernel maps the whole
# 64 KiB window of file pages around every page a process touches, so code
# that start-up, the first paint, a search and the list's fill run here and
# there makes all of the program's text resident. Laid together at the front
# of the text, it fills a few windows, and the code only commands run (the
# other pages, their dialogs, the operations) is not mapped until it is used.
# The same script lays the skins' pixels after the other read-only data.
#
# cmake/CodeOrder.txt names those functions, one mangled name a line;
# scripts/code-order writes it from a run of the program. Each function has a
# section of its own (-ffunction-sections), and a linker script inserted into
# the linker's default one gathers the listed sections, in the list's order,
# into one output section before the rest of the text. A name the build lacks
# matches nothing and a function the list lacks keeps its usual place, so a
# stale list costs speed, never a wrong link or a warning.
#
# Release builds without sanitizers only, and only where the linker reads the
# script (GNU ld, lld); elsewhere the link is the plain one.

set(FW_CODE_ORDER_LIST ${CMAKE_SOURCE_DIR}/cmake/CodeOrder.txt)
option(FW_ORDER_CODE "Release: lay the functions of cmake/CodeOrder.txt first (off: the plain link, to compare)" ON)

# Sets FW_CODE_ORDER (on or off) and, when on, FW_CODE_ORDER_SCRIPT.
function(_fw_code_order_setup)
  set(FW_CODE_ORDER OFF PARENT_SCOPE)
  if(NOT FW_ORDER_CODE OR FW_SANITIZE OR FW_TSAN OR FW_FUZZ OR NOT CMAKE_BUILD_TYPE STREQUAL "Release")
    return()
  endif()
  if(NOT EXISTS ${FW_CODE_ORDER_LIST})
    message(STATUS "Code order: no ${FW_CODE_ORDER_LIST}; plain link")
    return()
  endif()

  # Can the linker insert an output section into its default script?
  set(check_script ${CMAKE_BINARY_DIR}/CMakeFiles/fw_code_order_check.ld)
  file(WRITE ${check_script} "SECTIONS { .text.fw_startup : { *(.text.main .text.startup.main) } }\nINSERT BEFORE .text;\n")
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:-T,${check_script}" FW_HAVE_LINKER_INSERT_SCRIPT)
  if(NOT FW_HAVE_LINKER_INSERT_SCRIPT)
    message(STATUS "Code order: the linker does not take an inserted script; plain link")
    return()
  endif()

  file(STRINGS ${FW_CODE_ORDER_LIST} names REGEX "^[A-Za-z_.$][A-Za-z0-9_.$]*$")
  # A function's section is .text.<name>; the compiler puts static
  # constructors and main in .text.startup.<name>. A complete object
  # constructor or destructor (C1, D1) shares the section of its base object
  # twin (C2, D2), and a this-adjusting thunk that of the function it calls.
  # The cold part of a function, and a function the compiler deems rarely
  # run, are in .text.unlikely.<name>: gathered after all the others, so the
  # parts that do not run lie at the end.
  set(body "    *crt1.o(.text .text.*)\n    *crtbegin?.o(.text .text.*)\n")
  set(unlikely "")
  foreach(name IN LISTS names)
    set(sections ".text.${name} .text.startup.${name}")
    if(name MATCHES "[CD]1E")
      string(REGEX REPLACE "([CD])1E" "\\12E" twin "${name}")
      string(APPEND sections " .text.${twin}")
    endif()
    if(name MATCHES "^_ZT[hv]")
      string(REGEX REPLACE "^_ZT(h|vn?[0-9]+_)n?[0-9]+_" "_Z" target "${name}")
      string(APPEND sections " .text.${target}")
    endif()
    string(APPEND body "    *(${sections})\n")
    string(REGEX REPLACE "\\.cold$" "" whole "${name}")
    string(APPEND unlikely "    *(.text.unlikely.${whole})\n")
  endforeach()
  set(script ${CMAKE_BINARY_DIR}/generated/CodeOrder.ld)
  # The skins' pixels go after all other read-only data: the array starts
  # with what the first paint shows, and the small constants of the code
  # that runs then lie together in front of it, not behind its cold end.
  set(content "/* Generated from cmake/CodeOrder.txt by cmake/CodeOrder.cmake. */
SECTIONS
{
  .text.fw_startup :
  {
${body}${unlikely}  }
}
INSERT BEFORE .text;
SECTIONS
{
  .rodata.fw_skins : { *libfw_skins.a:SkinImages.cpp.o(.rodata .rodata.*) }
}
INSERT AFTER .rodata;
")
  # Written only when it changes, so that a new configure run relinks nothing.
  set(old "")
  if(EXISTS ${script})
    file(READ ${script} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${script} "${content}")
  endif()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${FW_CODE_ORDER_LIST})
  list(LENGTH names count)
  message(STATUS "Code order: ${count} functions laid first (cmake/CodeOrder.txt)")
  set(FW_CODE_ORDER ON PARENT_SCOPE)
  set(FW_CODE_ORDER_SCRIPT ${script} PARENT_SCOPE)
endfunction()

_fw_code_order_setup()
if(FW_CODE_ORDER)
  add_compile_options(-ffunction-sections)
endif()

# Links target with the listed functions first (nothing where the order is off).
function(fw_order_code target)
  if(FW_CODE_ORDER)
    target_link_options(${target} PRIVATE "LINKER:-T,${FW_CODE_ORDER_SCRIPT}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${FW_CODE_ORDER_SCRIPT})
  endif()
endfunction()
