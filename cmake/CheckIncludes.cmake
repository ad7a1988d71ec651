# cmake -DROOT=<source tree> -P CheckIncludes.cmake
# Fails when a source file includes a header of a higher layer (the ranks of
# Layers.cmake). A quoted include names a header by its file name; the
# header's layer is that of the folder that holds a file of that name.
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

set(ranked sealword platform sdk res config devicesim ui discovery operations calculator app)
set(sources "")
foreach(top IN LISTS ranked)
  if(IS_DIRECTORY "${ROOT}/${top}")
    file(GLOB_RECURSE found "${ROOT}/${top}/*.h" "${ROOT}/${top}/*.cpp" "${ROOT}/${top}/*.h.in")
    list(APPEND sources ${found})
  endif()
endforeach()

# Header name -> the lowest layer that has a header of that name.
foreach(f IN LISTS sources)
  if(f MATCHES "\\.h(\\.in)?$")
    get_filename_component(name "${f}" NAME)
    string(REGEX REPLACE "\\.in$" "" name "${name}")
    fw_layer_rank(rank "${ROOT}" "${f}")
    if(NOT DEFINED HEADER_RANK_${name} OR rank LESS HEADER_RANK_${name})
      set(HEADER_RANK_${name} ${rank})
    endif()
  endif()
endforeach()

set(errors "")
foreach(f IN LISTS sources)
  fw_layer_rank(rank "${ROOT}" "${f}")
  file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
    get_filename_component(name "${header}" NAME)
    if(DEFINED HEADER_RANK_${name} AND HEADER_RANK_${name} GREATER rank)
      file(RELATIVE_PATH rel "${ROOT}" "${f}")
      string(APPEND errors "  ${rel} includes ${header}, a header of a higher layer\n")
    endif()
  endforeach()
endforeach()

if(errors)
  message(FATAL_ERROR "Includes against the layers:\n${errors}")
endif()
message(STATUS "Includes follow the layers")
